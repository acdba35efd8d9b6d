/*
 * Decides whether an update check is due, asks the server and judges the answer against the
 * running version and the last one stored. CheckForUpdate reads the stored state, builds the
 * request address from the settings and a hash of the machine's facts, and hands it to FRequest.
 * The reply comes back later through Answered, which stores the new state before it calls
 * OnAnnounce and then OnFinished. Registry errors reach the caller of CheckForUpdate, but not the
 * loop that delivers the answer.
 */
#include "update/ctrlUpdateCheck.h"

#include <nettle/md4.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "interfaces/ctrlVersion.h"
#include "panel/ctrlText.h"
#include "platform/ctrlRegistry.h"
#include "tools/ctrlAsciiText.h"
#include "update/ctrlUpdateRequest.h"

// The minor number must stay below 10, or versions would collide: 1.10 and 2.0 would both be 20.
int RunningVersion() { return PROGRAM_VERSION_MAJOR * 10 + PROGRAM_VERSION_MINOR; }

namespace {

// A value that is missing, unreadable or blank gives the default, so a setting can be switched off
// by emptying it.
std::string StringSetting(TRegistryStore& Store, const char* Name, const char* Default) {
  std::string value;
  if (Store.ReadString(OSTREL_KEY, Name, value) != TRegStatus::Ok || Trim(value).empty()) return Default;
  return Trim(value);
}

}  // namespace

std::string UpdateUrlSetting(TRegistryStore& Store) {
  return StringSetting(Store, "UpdateUrl", DEFAULT_UPDATE_URL);
}

std::string DownloadUrlSetting(TRegistryStore& Store) {
  return StringSetting(Store, "DownloadUrl", DEFAULT_DOWNLOAD_URL);
}

std::string Md4Hex(std::string_view Text) {
  md4_ctx ctx;
  md4_init(&ctx);
  md4_update(&ctx, Text.size(), reinterpret_cast<const uint8_t*>(Text.data()));
  uint8_t digest[MD4_DIGEST_SIZE];
  md4_digest(&ctx, sizeof digest, digest);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // The high half of each byte comes first: 0x3C becomes "3C".
  for (uint8_t b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

TMachineFacts ReadMachineFacts() {
  TMachineFacts facts;
  std::string value;
  if (ReadProductId(value) == TRegStatus::Ok) facts.ProductId = value;
  if (ReadHostname(value) == TRegStatus::Ok) facts.Hostname = value;
  facts.DriveSize = SystemDriveSize();
  return facts;
}

// The parts are joined without separators, and a drive that cannot be queried adds "-1". A change
// to the order or form of the parts changes the identifier a machine sends.
std::string IdentityText(const TMachineFacts& Facts) {
  return std::string(PROGRAM_NAME) + Facts.ProductId.value_or("") + Facts.Hostname.value_or("") +
         std::to_string(Facts.DriveSize);
}

std::string MachineUid(const TMachineFacts& Facts) { return Md4Hex(IdentityText(Facts)); }

std::string UpdateRequestUrl(const std::string& UpdateUrl, const std::string& Uid) {
  // An address that already carries a query gets uid as one more parameter.
  return UpdateUrl + (UpdateUrl.find('?') == std::string::npos ? "?uid=" : "&uid=") + Uid;
}

// Whole days are compared, so the hour does not matter: after a check at 100.9 the limit is day
// 107, and the next one is due from 108.0 on.
bool UpdateDue(TDateTime LastCheck, TDateTime Now) { return std::trunc(Now) > std::trunc(LastCheck + 7.0); }

TUpdateAnswer ParseUpdateAnswer(std::string_view Body) {
  TUpdateAnswer answer;
  const std::string_view body = TrimView(Body);
  // Only the first bar divides; later ones stay in the text of the changes. Without a bar the
  // answer keeps version 0 and announces nothing.
  const size_t bar = body.find('|');
  if (bar == std::string_view::npos) return answer;
  answer.NewVersion = uint8_t(ReadDecimal(body.substr(0, bar), 0));
  answer.Available = answer.NewVersion > RunningVersion();
  answer.Changes = std::string(body.substr(bar + 1));
  StrReplaceAll(answer.Changes, "{CR}", "\r\n");
  return answer;
}

std::string DownloadAddress(const std::string& Prefix, uint8_t Version) {
  return Prefix + "ostrel" + std::to_string(Version) + ".tar.gz";
}

TUpdateState ReadUpdateState(TRegistryStore& Store) {
  TUpdateState state;
  uint8_t raw[sizeof(TDateTime)];
  size_t size = 0;
  switch (Store.ReadBinary(OSTREL_KEY, "LastVersionCheck", raw, sizeof raw, &size)) {
    case TRegStatus::Ok:
      // The bytes are copied straight into a TDateTime, so a value of another length must not get
      // through.
      if (size != sizeof raw) throw TUpdateRegistryError("LastVersionCheck: not a date-time");
      std::memcpy(&state.LastVersionCheck, raw, sizeof raw);
      break;
    case TRegStatus::NotFound:
      break;
    default:
      throw TUpdateRegistryError("LastVersionCheck: not a date-time");
  }
  switch (Store.ReadInteger(OSTREL_KEY, "LastVersion", state.LastVersion)) {
    case TRegStatus::Ok:
      break;
    case TRegStatus::NotFound:
      state.LastVersion = 0;
      break;
    default:
      throw TUpdateRegistryError("LastVersion: not an integer");
  }
  return state;
}

void WriteUpdateState(TRegistryStore& Store, const TUpdateState& State) {
  if (!Store.WriteBinary(OSTREL_KEY, "LastVersionCheck", &State.LastVersionCheck,
                         sizeof State.LastVersionCheck) ||
      !Store.WriteInteger(OSTREL_KEY, "LastVersion", State.LastVersion))
    throw TUpdateRegistryError("the update check's values could not be written");
}

// FRequest takes its time limit from FOptions because Options has been moved from by then. This
// relies on FOptions being declared before FRequest.
TUpdateCheck::TUpdateCheck(TRegistryStore& Store, TUpdateOptions Options)
    : FStore(Store),
      FOptions(std::move(Options)),
      FRequest(std::make_unique<TUpdateRequest>(FOptions.TimeoutMs)) {}

// Defined here and not in the header because the unique_ptr needs the complete TUpdateRequest to
// delete it.
TUpdateCheck::~TUpdateCheck() = default;

bool TUpdateCheck::Running() const { return FRequest->Running(); }

void TUpdateCheck::CheckForUpdate() {
  if (Running()) return;
  TUpdateState state = ReadUpdateState(FStore);
  if (!UpdateDue(state.LastVersionCheck, FOptions.Clock())) {
    // Writes back what was read, so a value that was missing is created and a failing write shows
    // even when no check is due.
    WriteUpdateState(FStore, state);
    return;
  }
  const TMachineFacts facts = FOptions.Facts ? *FOptions.Facts : ReadMachineFacts();
  const std::string url = UpdateRequestUrl(UpdateUrlSetting(FStore), MachineUid(facts));
  // The state travels by value, as the local one is gone when the answer arrives. The destructor
  // of FRequest drops the callback, so it cannot run on a destroyed TUpdateCheck.
  FRequest->Get(url, [this, state](std::optional<std::string> Body) { Answered(Body, state); });
}

void TUpdateCheck::Answered(const std::optional<std::string>& Body, TUpdateState State) {
  // No answer reads as an answer without a version: the check still counts.
  const TUpdateAnswer answer = Body ? ParseUpdateAnswer(*Body) : TUpdateAnswer{};
  // Compared with the state from before the write below. With 20 running and 20 stored, an answer
  // of 21 is announced; with 21 stored, the same answer is not.
  const bool announce = answer.Available && answer.NewVersion > State.LastVersion;
  try {
    WriteUpdateState(FStore, TUpdateState{FOptions.Clock(), answer.NewVersion});
  } catch (const TUpdateRegistryError&) {
    // Nobody is waiting for this error; the next run asks again.
  }
  if (announce && OnAnnounce)
    OnAnnounce(answer, DownloadAddress(DownloadUrlSetting(FStore), answer.NewVersion));
  if (OnFinished) OnFinished();
}
