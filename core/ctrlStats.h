// The statistics record: 167 bytes, stored byte for byte as the value "Stats".
// Every counter is an unsigned 32-bit little-endian number that wraps.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "interfaces/ctrlPacked.h"
#include "interfaces/ctrlShortString.h"

#pragma pack(push, 1)

// Lays the server's counters out as one packed block, so that the memory image is also the stored
// form. The numbers are byte-aligned wrappers, which lets them sit at odd offsets and still be
// read, assigned and incremented like plain integers. Field order, widths and the reserved gaps
// are therefore part of the format: moving or resizing one makes records already stored read
// wrongly. The checks after the struct pin the total size and the place of each field.
struct TServerStats {
  uint8_t Reserved0[8];
  TUInt32 TotalTime;
  TUInt32 SessionTime;
  TUInt32 MaxSessionTime;
  TUInt32 Connections;
  TUInt32 MaxConnections;
  // Takes 31 bytes, from 28 up to 59, which puts the numbers after it at odd offsets.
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
  // Holds bytes 119 to 122; without it Requests and all that follows would move down by four.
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

// The wrappers copy a number's bytes in the machine's own order, so 1 is stored as 01 00 00 00
// only on a little-endian one.
static_assert(std::endian::native == std::endian::little, "the stored record is little-endian");

// The sum is 8 + 5*4 + 31 + 15*4 + 4 + 11*4 = 167. Swapping two counters would leave it unchanged,
// which is why the offsets are listed too.
OSTREL_CHECK_SIZE(TServerStats, 167);
OSTREL_CHECK_FIELD(TServerStats, Reserved0, 0);
OSTREL_CHECK_FIELD(TServerStats, TotalTime, 8);
OSTREL_CHECK_FIELD(TServerStats, SessionTime, 12);
OSTREL_CHECK_FIELD(TServerStats, MaxSessionTime, 16);
OSTREL_CHECK_FIELD(TServerStats, Connections, 20);
OSTREL_CHECK_FIELD(TServerStats, MaxConnections, 24);
OSTREL_CHECK_FIELD(TServerStats, LastConnection, 28);
OSTREL_CHECK_FIELD(TServerStats, SessionSent, 59);
OSTREL_CHECK_FIELD(TServerStats, SessionReceived, 63);
OSTREL_CHECK_FIELD(TServerStats, PrevSent, 67);
OSTREL_CHECK_FIELD(TServerStats, PrevReceived, 71);
OSTREL_CHECK_FIELD(TServerStats, SendRate, 75);
OSTREL_CHECK_FIELD(TServerStats, ReceiveRate, 79);
OSTREL_CHECK_FIELD(TServerStats, PrevSendDelta, 83);
OSTREL_CHECK_FIELD(TServerStats, PrevReceiveDelta, 87);
OSTREL_CHECK_FIELD(TServerStats, AvgSendRate, 91);
OSTREL_CHECK_FIELD(TServerStats, AvgReceiveRate, 95);
OSTREL_CHECK_FIELD(TServerStats, MaxSendRate, 99);
OSTREL_CHECK_FIELD(TServerStats, MaxReceiveRate, 103);
OSTREL_CHECK_FIELD(TServerStats, TotalSent, 107);
OSTREL_CHECK_FIELD(TServerStats, TotalReceived, 111);
OSTREL_CHECK_FIELD(TServerStats, ResponsesStarted, 115);
OSTREL_CHECK_FIELD(TServerStats, Reserved1, 119);
OSTREL_CHECK_FIELD(TServerStats, Requests, 123);
OSTREL_CHECK_FIELD(TServerStats, GetRequests, 127);
OSTREL_CHECK_FIELD(TServerStats, PostRequests, 131);
OSTREL_CHECK_FIELD(TServerStats, HeadRequests, 135);
OSTREL_CHECK_FIELD(TServerStats, OtherRequests, 139);
OSTREL_CHECK_FIELD(TServerStats, Errors, 143);
OSTREL_CHECK_FIELD(TServerStats, Errors401, 147);
OSTREL_CHECK_FIELD(TServerStats, Errors403, 151);
OSTREL_CHECK_FIELD(TServerStats, Errors404, 155);
OSTREL_CHECK_FIELD(TServerStats, Errors500, 159);
OSTREL_CHECK_FIELD(TServerStats, Errors501, 163);
#undef OSTREL_CHECK_STATS
