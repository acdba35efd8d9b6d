// The event log: events.log in the program folder, one enciphered 133-byte record
// per event, no header. Every record is the plain record XOR the same first 133
// bytes of an RC4 keystream keyed with the SHA-1 digest of the passphrase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/ctrlPacked.h"
#include "interfaces/ctrlShortString.h"
#include "platform/ctrlGathered.h"
#include "tools/ctrlDateTime.h"

constexpr const char* DEFAULT_EVENT_LOG_PASSPHRASE = "%Kplmo7Txq2.5^&*?";
constexpr uint8_t MAX_EVENT_LEVEL = 4;

#pragma pack(push, 1)
struct TEventRecord {
  uint8_t Level;         // 0 traffic, 1 program, 2 error, 3 critical, 4 unused
  TPacked<double> Time;  // local date-time
  TShortString<20> Source;
  TShortString<100> Text;
  TPacked<uint16_t> Checksum;  // sum of bytes 0..130 of the plain record
};
#pragma pack(pop)

OSTREL_CHECK_SIZE(TEventRecord, 133);
OSTREL_CHECK_FIELD(TEventRecord, Level, 0);
OSTREL_CHECK_FIELD(TEventRecord, Time, 1);
OSTREL_CHECK_FIELD(TEventRecord, Source, 9);
OSTREL_CHECK_FIELD(TEventRecord, Text, 30);
OSTREL_CHECK_FIELD(TEventRecord, Checksum, 131);

// Sum of bytes 0..130 modulo 65536.
uint16_t EventChecksum(const TEventRecord& Record);

// What reading the log found.
enum class TEventLogRead {
  Ok,
  Unreadable,  // no file, or not one that can be read
  Damaged,     // a level above 4 after deciphering (or another passphrase)
};

class TEventLog {
 public:
  // Folder holds events.log (the program folder).
  TEventLog(const std::string& Folder, std::string_view Passphrase);
  ~TEventLog();
  TEventLog(const TEventLog&) = delete;
  TEventLog& operator=(const TEventLog&) = delete;

  // Appends one event. 0 written (or kept for Later's write), 1 not written (the
  // event is lost silently). The descriptor stays open for the next event
  // (close-on-exec), and is reopened when the path no longer names its file, so
  // deleting, moving or replacing events.log from outside works as if it were
  // opened for every event.
  int LogEvent(uint8_t Level, std::string_view Source, std::string_view Text);
  // Writes the kept records now; false when they could not be written (they
  // are lost, as a failed LogEvent's).
  bool Flush();
  // Recreates the file empty, with the records kept so far. 0 done, -1 failed
  // (the file is left as it was).
  int ClearEventLog();
  int64_t EventLogCount() const;
  int64_t EventLogSize() const;
  // Whether events.log exists (an empty file is a log).
  bool Exists() const;

  // The viewer's reading step: Records gets the file's plain records, oldest
  // first, a partial last record left out. Anything but Ok leaves it empty; the
  // checksums are not tested here.
  TEventLogRead ReadEventLog(const std::string& FileName, std::vector<TEventRecord>& Records) const;

  const std::string& LogPath() const { return FLogPath; }
  // events_invalid.txt beside the log: the check's report.
  std::string ReportPath() const;

  // Each written event, plain. The event viewer's model sets it while the
  // viewer is visible; it is its only listener.
  std::function<void(const TEventRecord&)> OnNewEvent;
  // Local time of new events; tests fix it.
  std::function<TDateTime()> Clock = NowLocal;
  // Records kept for one locked append, as TGatheredWrites tells; the panel
  // gathers the events of a round of the loop. Unset or declining: each record
  // is in the file before LogEvent returns.
  TGatheredWrites::TLater Later;

 private:
  // The plain record <-> the stored bytes.
  void Crypt(const void* In, void* Out) const;
  // The descriptor of the file the log path names now, open for appending; -1
  // when it cannot be opened.
  int LogDescriptor();
  void CloseLog();
  // Appends whole enciphered records and tells the listener; false when they
  // could not be written.
  bool WriteRecords(const std::string& Records);

  std::string FLogPath;
  int FFd = -1;
  uint64_t FDev = 0, FIno = 0;
  // Enciphered records waiting for the task given to Later.
  TGatheredWrites FKept;
  // The first 133 bytes of the freshly keyed cipher: what every record is
  // combined with, the cipher being returned to its keyed state each time.
  uint8_t FKeystream[sizeof(TEventRecord)];
};

// The plain record for an event, as LogEvent stores it.
TEventRecord MakeEventRecord(uint8_t Level, TDateTime Time, std::string_view Source, std::string_view Text);
