// The weekly question to the maker's update server, without its window: when a
// check is due, what is asked, how the answer reads and what is kept of it in
// the registry. TUpdateCheck runs one check on Qt's loop; the window that
// announces a new version is the caller's (OnAnnounce).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/ctrlDateTime.h"

class TRegistryStore;
class TUpdateRequest;

// Versions are major * 10 + minor: 21 is 2.1.
int RunningVersion();

// The settings beside the program's own: the address up to and including
// update.php, and the prefix in front of the download file's name.
std::string UpdateUrlSetting(TRegistryStore& Store);
std::string DownloadUrlSetting(TRegistryStore& Store);
inline constexpr char DEFAULT_UPDATE_URL[] = "https://ostrel.nqx.pl/update.php";
inline constexpr char DEFAULT_DOWNLOAD_URL[] = "https://ostrel.nqx.pl/download/";

// The 16 digest bytes as 32 upper-case hexadecimal digits.
std::string Md4Hex(std::string_view Text);

// What the identifier is made of; a fact that is missing is left out.
struct TMachineFacts {
  std::optional<std::string> ProductId;
  std::optional<std::string> Hostname;
  int64_t DriveSize = -1;  // -1 when it cannot be queried
};
TMachineFacts ReadMachineFacts();
// "Ostrel", the product identifier, the host name and the drive size in decimal.
std::string IdentityText(const TMachineFacts& Facts);
std::string MachineUid(const TMachineFacts& Facts);
// The update address followed by "?uid=" and the identifier.
std::string UpdateRequestUrl(const std::string& UpdateUrl, const std::string& Uid);

// From the eighth calendar day after the last check on; never checked (0) is due.
bool UpdateDue(TDateTime LastCheck, TDateTime Now);

struct TUpdateAnswer {
  uint8_t NewVersion = 0;  // held in one byte: 300 is 44
  bool Available = false;  // above the running version
  std::string Changes;     // one line per "{CR}", lines ended with CR LF
};
// The body of the server's answer: "21|first{CR}second".
TUpdateAnswer ParseUpdateAnswer(std::string_view Body);

// The download prefix followed by "ostrel<version>.tar.gz".
std::string DownloadAddress(const std::string& Prefix, uint8_t Version);

// The two values kept between runs.
struct TUpdateState {
  TDateTime LastVersionCheck = 0;
  int32_t LastVersion = 0;
};
// A value of another type or size: the check ends and writes nothing.
class TUpdateRegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Missing key or values read as 0; throws TUpdateRegistryError.
TUpdateState ReadUpdateState(TRegistryStore& Store);
// Creates the key when missing; throws TUpdateRegistryError.
void WriteUpdateState(TRegistryStore& Store, const TUpdateState& State);

struct TUpdateOptions {
  std::function<TDateTime()> Clock = NowLocal;
  int TimeoutMs = 30000;
  // Facts of the identifier; read from the machine when empty.
  std::optional<TMachineFacts> Facts;
};

// One check per call of CheckForUpdate: it reads the two values, asks the
// server when due and writes the values back. The request runs on Qt's loop
// (the server and the tray go on meanwhile) and its answer arrives from that
// loop, never inside a reactor round, so OnAnnounce may open a window.
class TUpdateCheck {
 public:
  explicit TUpdateCheck(TRegistryStore& Store, TUpdateOptions Options = {});
  ~TUpdateCheck();
  TUpdateCheck(const TUpdateCheck&) = delete;
  TUpdateCheck& operator=(const TUpdateCheck&) = delete;

  // Throws TUpdateRegistryError when the values cannot be read or written
  // (nothing is written then). Nothing while a check is running.
  void CheckForUpdate();
  bool Running() const;

  // A version above the running one and above the last one announced. The
  // values are written before it is called.
  std::function<void(const TUpdateAnswer& Answer, const std::string& DownloadUrl)> OnAnnounce;
  // Every check that asked the server ends here, answered or not.
  std::function<void()> OnFinished;

 private:
  void Answered(const std::optional<std::string>& Body, TUpdateState State);

  TRegistryStore& FStore;
  TUpdateOptions FOptions;
  std::unique_ptr<TUpdateRequest> FRequest;
};
