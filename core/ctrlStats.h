// The statistics record: 167 bytes, stored byte for byte as the value "Stats".
// Every counter is an unsigned 32-bit little-endian number that wraps.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/tools/ctrlPacked.h"
#include "core/tools/ctrlShortString.h"

#pragma pack(push, 1)

struct TServerStats {
  uint8_t Reserved0[8];
  TUInt32 TotalTime;
  TUInt32 SessionTime;
  TUInt32 MaxSessionTime;
  TUInt32 Connections;
  TUInt32 MaxConnections;
  TShortString<30> LastConnection;
  TUInt32 SessionSent;
  TUInt32 SessionReceived;
  TUInt32 PrevSent;
  TUInt32 PrevReceived;
  TUInt32 SendRate;
  TUInt32 ReceiveRate;
  TUInt32 PrevSendDelta;
  TUInt32 PrevReceiveDelta;
  TUInt32 AvgSendRate;
  TUInt32 AvgReceiveRate;
  TUInt32 MaxSendRate;
  TUInt32 MaxReceiveRate;
  TUInt32 TotalSent;
  TUInt32 TotalReceived;
  TUInt32 ResponsesStarted;
  uint8_t Reserved1[4];
  TUInt32 Requests;
  TUInt32 GetRequests;
  TUInt32 PostRequests;
  TUInt32 HeadRequests;
  TUInt32 OtherRequests;
  TUInt32 Errors;
  TUInt32 Errors401;
  TUInt32 Errors403;
  TUInt32 Errors404;
  TUInt32 Errors500;
  TUInt32 Errors501;
};

#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the stored record is little-endian");

// Fails with the real figure in the message.
template <size_t Actual, size_t Expected>
struct TCheckSize {
  static_assert(Actual == Expected, "TServerStats has the wrong size");
  static constexpr bool Ok = true;
};
static_assert(TCheckSize<sizeof(TServerStats), 167>::Ok);

#define OSTREL_CHECK_STATS(F, OFF) static_assert(offsetof(TServerStats, F) == (OFF), "TServerStats::" #F)
OSTREL_CHECK_STATS(Reserved0, 0);
OSTREL_CHECK_STATS(TotalTime, 8);
OSTREL_CHECK_STATS(SessionTime, 12);
OSTREL_CHECK_STATS(MaxSessionTime, 16);
OSTREL_CHECK_STATS(Connections, 20);
OSTREL_CHECK_STATS(MaxConnections, 24);
OSTREL_CHECK_STATS(LastConnection, 28);
OSTREL_CHECK_STATS(SessionSent, 59);
OSTREL_CHECK_STATS(SessionReceived, 63);
OSTREL_CHECK_STATS(PrevSent, 67);
OSTREL_CHECK_STATS(PrevReceived, 71);
OSTREL_CHECK_STATS(SendRate, 75);
OSTREL_CHECK_STATS(ReceiveRate, 79);
OSTREL_CHECK_STATS(PrevSendDelta, 83);
OSTREL_CHECK_STATS(PrevReceiveDelta, 87);
OSTREL_CHECK_STATS(AvgSendRate, 91);
OSTREL_CHECK_STATS(AvgReceiveRate, 95);
OSTREL_CHECK_STATS(MaxSendRate, 99);
OSTREL_CHECK_STATS(MaxReceiveRate, 103);
OSTREL_CHECK_STATS(TotalSent, 107);
OSTREL_CHECK_STATS(TotalReceived, 111);
OSTREL_CHECK_STATS(ResponsesStarted, 115);
OSTREL_CHECK_STATS(Reserved1, 119);
OSTREL_CHECK_STATS(Requests, 123);
OSTREL_CHECK_STATS(GetRequests, 127);
OSTREL_CHECK_STATS(PostRequests, 131);
OSTREL_CHECK_STATS(HeadRequests, 135);
OSTREL_CHECK_STATS(OtherRequests, 139);
OSTREL_CHECK_STATS(Errors, 143);
OSTREL_CHECK_STATS(Errors401, 147);
OSTREL_CHECK_STATS(Errors403, 151);
OSTREL_CHECK_STATS(Errors404, 155);
OSTREL_CHECK_STATS(Errors500, 159);
OSTREL_CHECK_STATS(Errors501, 163);
#undef OSTREL_CHECK_STATS
