// The registry of the current user, kept as one REGEDIT4 text file per user:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\NQX Software\Ostrel]
//   "Config"=hex:01,02,...
//   "Preset"=dword:00000000
//   "Name"="text"
//
// Key paths are given without the root ("Software\NQX Software\Ostrel"). Key and
// value names match without regard to ASCII letter case and keep the spelling they
// were created with; values keep their creation order. Nothing is held open:
// every operation takes an advisory lock, reads the file, and a write replaces the
// file atomically, so a crash or a second instance never leaves a torn file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The program's key and the module list below it.
inline constexpr const char* OSTREL_KEY = "Software\\NQX Software\\Ostrel";
inline constexpr const char* PLUGINS_KEY = "Software\\NQX Software\\Ostrel\\Plugins";

enum class TRegDataType { None, String, Integer, Binary };

enum class TRegStatus {
  Ok,
  NotFound,   // no such key or value
  WrongType,  // the value exists with another type
  TooLong,    // the value is longer than the caller's buffer
  Failed,     // the file could not be read or written
};

// What the store did on its own that the user is to hear of. The sentence is
// made by whoever listens.
struct TRegistryEvent {
  enum TKind {
    DamagedFileSetAside,   // unreadable as a registry file: moved aside, the store starts empty
    MalformedLineSkipped,  // one line (a value, or a key line with its values) left out, the rest kept
  };
  TKind Kind;
  std::string SetAsideAs;  // the file name it was moved to, without its folder
  std::string FileName;    // the store's file name, without its folder
  size_t Line = 0;         // the skipped line's number in the file, from 1
  std::string ValueName;   // the skipped value's name when it could be read; never its data
};
using TRegistryReporter = std::function<void(const TRegistryEvent& Event)>;

class TRegistryStore {
 public:
  // Reporter hears of every event; it may be given later with SetReporter
  // (events found before are passed on then).
  explicit TRegistryStore(std::string Path, TRegistryReporter Reporter = {});

  // $XDG_CONFIG_HOME/ostrel/user.reg, ~/.config/ostrel/user.reg when unset.
  static std::string DefaultPath();

  const std::string& Path() const { return FPath; }
  void SetReporter(TRegistryReporter Reporter);

  // Opens a key: true when it exists (a key exists when it or a key below it
  // does); with Create it is made when missing.
  bool OpenKey(const std::string& Key, bool Create);

  // Reads a binary value into Buffer (at most Max bytes); Size gets its length.
  // A shorter value fills only the leading bytes.
  TRegStatus ReadBinary(const std::string& Key, const std::string& Name, void* Buffer, size_t Max,
                        size_t* Size = nullptr);
  TRegStatus ReadInteger(const std::string& Key, const std::string& Name, int32_t& Value);
  TRegStatus ReadString(const std::string& Key, const std::string& Name, std::string& Value);
  TRegDataType GetDataType(const std::string& Key, const std::string& Name);

  // Writing creates the key when missing and replaces a value of any type. A
  // key path holding a CR or LF is refused (false), here and by OpenKey with
  // Create: it could not be read back.
  bool WriteBinary(const std::string& Key, const std::string& Name, const void* Data, size_t Size);
  bool WriteInteger(const std::string& Key, const std::string& Name, int32_t Value);
  bool WriteString(const std::string& Key, const std::string& Name, const std::string& Value);

  // NotFound when there was no such value.
  TRegStatus DeleteValue(const std::string& Key, const std::string& Name);
  // The value names in creation order; NotFound when the key does not exist.
  TRegStatus GetValueNames(const std::string& Key, std::vector<std::string>& Names);

 private:
  struct TContent;
  template <typename F>
  TRegStatus Transact(bool Write, F&& Op);
  bool Load(TContent& Content);
  bool Save(const TContent& Content);
  TRegStatus Read(const std::string& Key, const std::string& Name, TRegDataType Type,
                  std::vector<uint8_t>& Data);
  bool Write(const std::string& Key, const std::string& Name, TRegDataType Type, const void* Data,
             size_t Size);
  bool SetAside();
  void Report(TRegistryEvent Event);

  std::string FPath;
  TRegistryReporter FReporter;
  std::vector<TRegistryEvent> FUnreported;
  std::vector<size_t> FSkippedLines;  // told of already
};

// The read-only HKEY_LOCAL_MACHINE facts of the update identifier.
// "ProductId": the machine id; NotFound when /etc/machine-id cannot be read.
TRegStatus ReadProductId(std::string& Value);
// "Hostname": the host name.
TRegStatus ReadHostname(std::string& Value);
// The size in bytes of the file system holding "/", -1 when it cannot be queried.
int64_t SystemDriveSize();
