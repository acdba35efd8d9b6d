#include "eventlog/Events.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/ctrlFiles.h"
#include "tools/ctrlCipher.h"
#include "tools/ctrlFileSystem.h"

namespace {

constexpr std::size_t kRecordSize = sizeof(TEventRecord);
// A burst longer than this is written without waiting for the gathering task.
constexpr std::size_t kMaxKept = 128 * kRecordSize;

// Another instance may log to the same file. Whole records go out in one write
// on a descriptor opened for appending, so records of two writers never overlap;
// the lock makes cutting a partial record at the end and appending one step,
// so a writer never cuts a record that another has just appended.
bool AppendRecords(int Fd, std::string_view Records) {
  if (flock(Fd, LOCK_EX) != 0) return false;
  struct stat st;
  bool ok = fstat(Fd, &st) == 0;
  off_t whole = ok ? st.st_size / off_t(kRecordSize) * off_t(kRecordSize) : 0;
  if (ok && whole != st.st_size) ok = ftruncate(Fd, whole) == 0;
  ok = ok && WriteAll(Fd, Records);
  flock(Fd, LOCK_UN);
  return ok;
}

std::size_t ReadAll(int Fd, void* Data, std::size_t Size) {
  auto* p = static_cast<char*>(Data);
  std::size_t done = 0;
  while (done < Size) {
    ssize_t n = read(Fd, p + done, Size - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}

}  // namespace

uint16_t EventChecksum(const TEventRecord& Record) {
  auto* p = reinterpret_cast<const uint8_t*>(&Record);
  unsigned sum = 0;
  for (std::size_t i = 0; i < offsetof(TEventRecord, Checksum); ++i) sum += p[i];
  return uint16_t(sum);
}

TEventRecord MakeEventRecord(uint8_t Level, TDateTime Time, std::string_view Source, std::string_view Text) {
  TEventRecord r;
  std::memset(&r, 0, sizeof r);
  r.Level = Level;
  r.Time = Time;
  SetShort(r.Source, Source.empty() ? std::string_view("Ostrel") : Source);
  SetShort(r.Text, Text);
  r.Checksum = EventChecksum(r);
  return r;
}

TEventLog::TEventLog(const std::string& Folder, std::string_view Passphrase)
    : FLogPath(IncludeBackslash(Folder) + "events.log"),
      FKept(kMaxKept, [this](const std::string& Records) { return WriteRecords(Records); }) {
  PassphraseKeystream(Passphrase, FKeystream, sizeof FKeystream);
}

TEventLog::~TEventLog() {
  Flush();
  CloseLog();
  explicit_bzero(FKeystream, sizeof FKeystream);
}

void TEventLog::Crypt(const void* In, void* Out) const {
  // The same bytes as running the cipher from its keyed state for each record,
  // without paying for that on every event (bench/README.md).
  ApplyKeystream(FKeystream, In, Out, kRecordSize);
}

int TEventLog::LogEvent(uint8_t Level, std::string_view Source, std::string_view Text) {
  // A level above 4 would make the whole file read as damaged.
  if (Level > MAX_EVENT_LEVEL) return 1;
  TEventRecord plain = MakeEventRecord(Level, Clock(), Source, Text);
  char stored[kRecordSize];
  Crypt(&plain, stored);
  return FKept.Add(std::string_view(stored, kRecordSize), Later) ? 0 : 1;
}

bool TEventLog::Flush() { return FKept.Flush(); }

bool TEventLog::WriteRecords(const std::string& Records) {
  int fd = LogDescriptor();
  bool written = fd >= 0 && AppendRecords(fd, Records);
  if (!written) CloseLog();
  for (std::size_t at = 0; written && OnNewEvent && at < Records.size(); at += kRecordSize) {
    TEventRecord plain;
    Crypt(Records.data() + at, &plain);
    OnNewEvent(plain);
  }
  return written;
}

int TEventLog::LogDescriptor() {
  // Held between events, as opening and closing for each made logging costly
  // (bench/README.md); one stat tells whether the held descriptor is still the
  // file at the log path.
  struct stat st;
  if (FFd >= 0 && stat(FLogPath.c_str(), &st) == 0 && uint64_t(st.st_dev) == FDev &&
      uint64_t(st.st_ino) == FIno)
    return FFd;
  CloseLog();
  // Events name clients and what they asked for: for the owner's eyes only.
  int fd = open(FLogPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  FFd = fd;
  FDev = st.st_dev;
  FIno = st.st_ino;
  return fd;
}

void TEventLog::CloseLog() {
  if (FFd >= 0) close(FFd);
  FFd = -1;
}

int TEventLog::ClearEventLog() {
  Flush();
  int fd = open(FLogPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  return close(fd) == 0 ? 0 : -1;
}

int64_t TEventLog::EventLogSize() const { return GetFileSize(FLogPath); }

int64_t TEventLog::EventLogCount() const { return EventLogSize() / int64_t(kRecordSize); }

bool TEventLog::Exists() const { return access(FLogPath.c_str(), F_OK) == 0; }

TEventLogRead TEventLog::ReadEventLog(const std::string& FileName, std::vector<TEventRecord>& Records) const {
  Records.clear();
  int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return TEventLogRead::Unreadable;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return TEventLogRead::Unreadable;
  }
  std::vector<TEventRecord> records(std::size_t(st.st_size) / kRecordSize);
  std::size_t got = ReadAll(fd, records.data(), records.size() * kRecordSize);
  close(fd);
  records.resize(got / kRecordSize);
  for (auto& r : records) {
    Crypt(&r, &r);
    if (r.Level > MAX_EVENT_LEVEL) return TEventLogRead::Damaged;
  }
  Records = std::move(records);
  return TEventLogRead::Ok;
}

std::string TEventLog::ReportPath() const { return ChangeFileExt(FLogPath, "_invalid.txt"); }
