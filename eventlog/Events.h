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
#include "core/tools/ctrlTools.h"
#include "interfaces/ctrlUserInterface.h"

constexpr const char* DEFAULT_EVENT_LOG_PASSPHRASE = "%Kplmo7Txq2.5^&*?";
constexpr uint8_t MAX_EVENT_LEVEL = 4;

#pragma pack(push, 1)
struct TEventRecord {
  uint8_t Level;                // 0 traffic, 1 program, 2 error, 3 critical, 4 unused
  TPacked<double> Time;         // local date-time
  TShortString<20> Source;
  TShortString<100> Text;
  TPacked<uint16_t> Checksum;   // sum of bytes 0..130 of the plain record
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

class TEventLog {
 public:
  // Folder holds events.log (the program folder). UI shows the store's message
  // boxes; it must outlive the store.
  TEventLog(const std::string& Folder, std::string_view Passphrase, TUserInterface* UI);
  ~TEventLog();
  TEventLog(const TEventLog&) = delete;
  TEventLog& operator=(const TEventLog&) = delete;

  // Appends one event. 0 written, 1 not written (the event is lost silently).
  // The record is in the file when this returns; the descriptor stays open for
  // the next event (close-on-exec, no lock, no buffer), and is reopened when the
  // path no longer names its file, so deleting, moving or replacing events.log
  // from outside works as if it were opened for every event.
  int LogEvent(uint8_t Level, std::string_view Source, std::string_view Text);
  // Recreates the file empty. 0 done, -1 failed (the file is left as it was).
  int ClearEventLog();
  int64_t EventLogCount() const;
  int64_t EventLogSize() const;

  // The viewer's reading step: fills Loaded() with the file's records, oldest
  // first. A deciphered level above 4 shows the damaged-file message, leaves
  // Loaded() empty and returns false; an unreadable file also returns false.
  bool ReadEventLog(const std::string& FileName);
  // Lists the loaded records whose checksum is wrong in events_invalid.txt.
  void VerifyEventLog();
  // Without a log file: the empty-log message and false. Otherwise
  // OnShowViewer (the viewer shows itself and reads the log) and true.
  bool ShowEventLog();

  const std::string& LogPath() const { return FLogPath; }
  std::string ReportPath() const;
  // The viewer's records; it appends the ones NewEvent hands it and clears
  // them when it closes.
  std::vector<TEventRecord>& Loaded() { return FLoaded; }

  // Set by the viewer while it is visible: each written event, plain.
  std::function<void(const TEventRecord&)> OnNewEvent;
  std::function<void()> OnShowViewer;
  // Local time of new events; tests fix it.
  std::function<TDateTime()> Clock = NowLocal;

 private:
  // The plain record <-> the stored bytes.
  void Crypt(const void* In, void* Out) const;
  void ShowMessage(const std::string& Text, TMsgIcon Icon);
  // The descriptor of the file the log path names now, and that file's size;
  // -1 when it cannot be opened.
  int LogDescriptor(int64_t& Size);
  void CloseLog();

  std::string FLogPath;
  int FFd = -1;
  uint64_t FDev = 0, FIno = 0;
  TUserInterface* FUI;
  // The first 133 bytes of the freshly keyed cipher: what every record is
  // combined with, the cipher being returned to its keyed state each time.
  uint8_t FKeystream[sizeof(TEventRecord)];
  std::vector<TEventRecord> FLoaded;
};

// The plain record for an event, as LogEvent stores it.
TEventRecord MakeEventRecord(uint8_t Level, TDateTime Time, std::string_view Source,
                             std::string_view Text);
// The date and time as the user's locale writes them ("%x %X").
std::string EventTimeText(TDateTime Time);
