/*
 * Tests the event log from the bytes on disk up to its behaviour when files go missing, change or
 * are shared. Records are 133 bytes long and enciphered with a keystream that starts afresh for
 * each one; helpers build the same bytes by hand, so the format is checked without relying on
 * TEventRecord. Most tests write through the fixture's Log at the time held in Now, then read the
 * file raw or through ReadEventLog. Others open a second TEventLog on the same folder, in this
 * process or a forked one. Setting Later delays writing until a task runs; without it an event is
 * in the file when LogEvent returns.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <functional>

#include "tests/eventlog/fixture.h"

namespace {

// Only the time depends on the machine's byte order, as PlainBytes copies the double straight from
// memory; the checksum bytes are placed one by one.
static_assert(std::endian::native == std::endian::little, "the plain records below are built LE");

// RC4 keyed with SHA-1("%Kplmo7Txq2.5^&*?"), first 133 bytes (an independent
// implementation produced them).
const char* kKeystreamHex =
    "72417a4938c3769f43fabdb3650e0e10da7ad59bb671ab39dcbb63385719c1a11b8fdd37edc56cd2"
    "dd7eac46c6e74881c328d8eff5ae9902fa47e825bbd8f29028286fa967646be345156c60349df8ff"
    "af0f6de6fc8051ac86d3ff9342b8c97c32d674e89028243bfbc86cf35618ada7c79ea8f67e817fda"
    "30ca84d2e14390373fea9d73a8";

std::string FromHex(const char* Hex) {
  std::string out;
  // Takes two digits at a time, "72" giving the byte 0x72. Testing p[1] as well stops before the
  // terminator, so a single digit left over would be dropped.
  for (const char* p = Hex; p[0] && p[1]; p += 2) out += char(std::stoi(std::string(p, 2), nullptr, 16));
  return out;
}

// The plain record byte by byte, without TEventRecord.
std::string PlainBytes(uint8_t Level, double Time, const std::string& Source, const std::string& Text) {
  // Layout: level at 0, time at 1 to 8, source length at 9 and source at 10 to 29, text length at
  // 30 and text at 31 to 130, checksum at 131 and 132. Unused bytes are zero. Nothing is cut here,
  // so callers must keep Source within 20 bytes and Text within 100.
  std::string b(133, '\0');
  b[0] = char(Level);
  std::memcpy(&b[1], &Time, 8);
  b[9] = char(Source.size());
  Source.copy(&b[10], Source.size());
  b[30] = char(Text.size());
  Text.copy(&b[31], Text.size());
  unsigned sum = 0;
  // The cast keeps bytes above 127 from being added as negative numbers. The sum covers everything
  // before the checksum, at most 131 * 255 = 33405, which fits its two bytes.
  for (int i = 0; i < 131; ++i) sum += uint8_t(b[i]);
  b[131] = char(sum & 0xFF);
  b[132] = char(sum >> 8 & 0xFF);
  return b;
}

// B must be at least as long as A, since the loop runs over the length of A.
std::string Xor(const std::string& A, const std::string& B) {
  std::string out(A.size(), '\0');
  for (size_t i = 0; i < A.size(); ++i) out[i] = char(A[i] ^ B[i]);
  return out;
}

}  // namespace

TEST_F(EventLogTest, FirstEventIsOneRecordOfTheDefaultKeystream) {
  ASSERT_EQ(Log.LogEvent(2, "127.0.0.1", "GET / HTTP/1.1"), 0);
  std::string stored = ReadFile("events.log");
  ASSERT_EQ(stored.size(), 133u);
  // XORing the stored record with its plain form leaves the bare keystream, so one comparison
  // checks the layout, the checksum and the cipher together. The size was asserted first so that
  // both strings have equal length.
  EXPECT_EQ(Xor(stored, PlainBytes(2, Now, "127.0.0.1", "GET / HTTP/1.1")), FromHex(kKeystreamHex));
  EXPECT_EQ(Log.EventLogCount(), 1);
  EXPECT_EQ(Log.EventLogSize(), 133);
}

TEST_F(EventLogTest, FieldsAreStoredCutAndReadBack) {
  const std::string a150(150, 'a'), b25(25, 'b');
  // Cutting at 20 bytes would keep half of the two-byte letter, so the whole letter goes and 19
  // bytes remain.
  const std::string s19 = std::string(19, 's') + "ą";  // 21 bytes, the cut falls inside "ą"
  struct Case {
    uint8_t level;
    std::string source, text, wantSource, wantText;
  } cases[] = {
      {0, "", "start", "Ostrel", "start"},
      {1, b25, a150, b25.substr(0, 20), a150.substr(0, 100)},
      {3, s19, "żółć", std::string(19, 's'), "żółć"},
      {4, "x", "", "x", ""},
  };
  // An empty source is replaced by "Ostrel", but an empty text stays empty.
  for (const auto& c : cases) ASSERT_EQ(Log.LogEvent(c.level, c.source, c.text), 0);

  std::vector<TEventRecord> loaded;
  ASSERT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Ok);
  ASSERT_EQ(loaded.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TEventRecord& r = loaded[i];
    const Case& c = cases[i];
    EXPECT_EQ(r.Level, c.level);
    EXPECT_EQ(double(r.Time), Now);
    EXPECT_EQ(GetShort(r.Source), c.wantSource);
    EXPECT_EQ(GetShort(r.Text), c.wantText);
    EXPECT_EQ(uint16_t(r.Checksum), EventChecksum(r));
    // Nothing but zeros after the texts.
    EXPECT_EQ(std::string(r.Source.Chars + r.Source.Len, 20 - r.Source.Len),
              std::string(20 - r.Source.Len, '\0'));
    EXPECT_EQ(std::string(r.Text.Chars + r.Text.Len, 100 - r.Text.Len), std::string(100 - r.Text.Len, '\0'));
  }
}

TEST_F(EventLogTest, EventsDifferingInTimeDifferOnlyInTimeAndChecksum) {
  Log.LogEvent(0, "10.0.0.1", "GET /a HTTP/1.0");
  // Now counts days, so this adds one second.
  Now += 1.0 / 86400;
  Log.LogEvent(0, "10.0.0.1", "GET /a HTTP/1.0");
  std::string f = ReadFile("events.log");
  ASSERT_EQ(f.size(), 266u);
  std::vector<size_t> differing;
  for (size_t i = 0; i < 133; ++i)
    if (f[i] != f[133 + i]) differing.push_back(i);
  ASSERT_FALSE(differing.empty());
  // Bytes 1 to 8 are the time and 131 and 132 the checksum. The other bytes can only match because
  // both records are enciphered from the start of the same keystream.
  for (size_t i : differing) EXPECT_TRUE((i >= 1 && i <= 8) || i >= 131) << "byte " << i;
}

TEST_F(EventLogTest, PartialTailIsSkippedAndOverwritten) {
  for (int i = 0; i < 3; ++i) Log.LogEvent(1, "", "event " + std::to_string(i));
  // A lone byte after three records, as a write broken off would leave: 3 * 133 + 1 = 400 bytes,
  // and 400 / 133 still counts three.
  WriteFile("events.log", ReadFile("events.log") + "X");
  EXPECT_EQ(Log.EventLogSize(), 400);
  EXPECT_EQ(Log.EventLogCount(), 3);
  std::vector<TEventRecord> loaded;
  ASSERT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Ok);
  EXPECT_EQ(loaded.size(), 3u);

  ASSERT_EQ(Log.LogEvent(1, "", "event 3"), 0);
  // The new record starts at byte 399, over the stray one. Added after it instead, it would be out
  // of step with the 133-byte grid and unreadable.
  EXPECT_EQ(Log.EventLogSize(), 4 * 133);
  ASSERT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Ok);
  ASSERT_EQ(loaded.size(), 4u);
  EXPECT_EQ(GetShort(loaded[3].Text), "event 3");
}

// Two instances logging to one file at once lose no record and tear none,
// whether one writes its events one by one or gathers them (bursts of 7).
TEST_F(EventLogTest, TwoProcessesAppendingLoseNothing) {
  constexpr int kEach = 4000;
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      // Each child opens a log of its own after the fork, so the two writers share the file but no
      // descriptor.
      TEventLog log(Dir, DEFAULT_EVENT_LOG_PASSPHRASE);
      std::function<void()> task;
      // Only the second child gathers: its Later keeps the task for the loop below to run, and the
      // first child writes each event at once.
      if (w)
        log.Later = [&](std::function<void()> Task) {
          task = std::move(Task);
          return true;
        };
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        failed += log.LogEvent(1, w ? "B" : "A", std::to_string(i));
        if (task && i % 7 == 6) task();
      }
      // 4000 is 571 * 7 + 3, so the last three events are still waiting when the loop ends.
      if (task) task();
      // Leaves without running destructors or the test framework's own ending, which belong to the
      // parent. The log's destructor does not run either, so the task had to be called before
      // this.
      _exit(failed ? 1 : 0);
    }
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<TEventRecord> loaded;
  ASSERT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Ok);
  EXPECT_EQ(loaded.size(), 2u * kEach);
  int next[2] = {0, 0}, torn = 0;
  for (const TEventRecord& r : loaded) {
    int w = GetShort(r.Source) == "B";
    // Each writer numbers its events, so within one writer the texts must run 0, 1, 2 and so on,
    // while the two may mix freely. A missing number stops next[w], and the later records of that
    // writer then count as torn too.
    if (EventChecksum(r) != r.Checksum || GetShort(r.Text) != std::to_string(next[w]))
      ++torn;
    else
      ++next[w];
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
}

// With Later taking the task, the events until it runs are only kept; the task
// writes them in order and only then tells the listener. A burst longer than
// the limit, a clear and the log's end write what is kept without the task.
TEST_F(EventLogTest, GatheredEventsWaitForTheirTask) {
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> seen;
  // Reads the file itself, so events that are only kept do not show up here.
  auto texts = [&] {
    std::vector<TEventRecord> loaded;
    Log.ReadEventLog(Log.LogPath(), loaded);
    std::vector<std::string> t;
    for (const auto& r : loaded) t.push_back(GetShort(r.Text));
    return t;
  };
  Log.OnNewEvent = [&](const TEventRecord& r) { seen.push_back(GetShort(r.Text)); };
  Log.Later = [&](std::function<void()> Task) {
    tasks.push_back(std::move(Task));
    return true;
  };
  for (const char* t : {"a", "b", "c"}) EXPECT_EQ(Log.LogEvent(1, "", t), 0);
  // Later is called for the first event of a burst; the next two join the batch that already has
  // its task.
  EXPECT_EQ(tasks.size(), 1u);
  EXPECT_FALSE(Log.Exists());
  EXPECT_TRUE(seen.empty());
  tasks[0]();
  EXPECT_EQ(texts(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(seen, texts());
  tasks[0]();  // a task that finds nothing kept writes nothing
  EXPECT_EQ(Log.EventLogCount(), 3);

  // A long burst does not wait without bound.
  for (int i = 0; i < 300; ++i) Log.LogEvent(1, "", std::to_string(i));
  EXPECT_EQ(tasks.size(), 2u);
  // Three records were there before, and at least 128 of the new 300 must have been written
  // without any task running.
  EXPECT_GE(Log.EventLogCount(), 3 + 128);
  tasks[1]();
  std::vector<std::string> want{"a", "b", "c"};
  for (int i = 0; i < 300; ++i) want.push_back(std::to_string(i));
  EXPECT_EQ(texts(), want);

  Log.LogEvent(1, "", "before the clear");
  // The kept event is written and its listener told before the file is emptied, so seen has it
  // while the file does not; the late task must not bring it back.
  ASSERT_EQ(Log.ClearEventLog(), 0);
  tasks.back()();
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(seen.back(), "before the clear");

  {
    // This log ends with its event still kept, and its destructor writes it. The task stays behind
    // in tasks and is called after the log is gone.
    TEventLog other(Dir, DEFAULT_EVENT_LOG_PASSPHRASE);
    other.Later = Log.Later;
    other.LogEvent(1, "", "kept at the end");
  }
  tasks.back()();  // the log it belonged to is gone: nothing happens
  EXPECT_EQ(texts(), std::vector<std::string>{"kept at the end"});

  // Declined: written at once.
  Log.Later = [](std::function<void()>) { return false; };
  EXPECT_EQ(Log.LogEvent(1, "", "at once"), 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"kept at the end", "at once"}));
}

// Events name clients and what they asked for: the log is the owner's alone.
TEST_F(EventLogTest, LogIsCreatedForTheOwnerOnly) {
  // Under this mask a file created with the usual 0666 would get 0644, so 0600 can only come from
  // the mode the log asks for.
  mode_t old = umask(022);
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "cleared" : "logged");
    // Both logging and clearing can create the file, so it is removed to make each of them do so.
    std::filesystem::remove(Log.LogPath());
    if (clear)
      ASSERT_EQ(Log.ClearEventLog(), 0);
    else
      ASSERT_EQ(Log.LogEvent(1, "", "x"), 0);
    struct stat st;
    ASSERT_EQ(stat(Log.LogPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  umask(old);
}

TEST_F(EventLogTest, ClearAndMissingFile) {
  EXPECT_EQ(Log.EventLogCount(), 0);
  EXPECT_EQ(Log.EventLogSize(), 0);
  EXPECT_FALSE(Log.Exists());
  // Starts with two records to show that a failed read empties the vector and does not leave old
  // entries behind.
  std::vector<TEventRecord> loaded(2);
  EXPECT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Unreadable);
  EXPECT_TRUE(loaded.empty());

  Log.LogEvent(1, "", "a");
  Log.LogEvent(1, "", "b");
  ASSERT_EQ(Log.ClearEventLog(), 0);
  EXPECT_TRUE(Log.Exists());  // an empty file is a log
  EXPECT_EQ(Log.EventLogSize(), 0);
  EXPECT_EQ(Log.EventLogCount(), 0);
  EXPECT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Ok);
  EXPECT_TRUE(loaded.empty());
}

TEST_F(EventLogTest, FailedWriteLosesOnlyThatEvent) {
  std::vector<std::string> seen;
  Log.OnNewEvent = [&](const TEventRecord& r) { seen.push_back(GetShort(r.Text)); };

  // A folder in the log's place cannot be opened for writing, even by root.
  std::filesystem::create_directory(Log.LogPath());
  // LogEvent reports failure with 1 and ClearEventLog with -1; both give 0 on success.
  EXPECT_EQ(Log.LogEvent(1, "", "lost"), 1);
  EXPECT_EQ(Log.ClearEventLog(), -1);
  std::filesystem::remove(Log.LogPath());

  // The failure leaves nothing behind: with the folder gone the same log writes again, and the
  // lost event is not added later, so the file holds one record.
  EXPECT_EQ(Log.LogEvent(1, "", "kept"), 0);
  EXPECT_EQ(Log.EventLogSize(), 133);
  TEventLog elsewhere(Dir + "/missing/folder", DEFAULT_EVENT_LOG_PASSPHRASE);
  EXPECT_EQ(elsewhere.LogEvent(1, "", "lost"), 1);
  EXPECT_EQ(elsewhere.ClearEventLog(), -1);

  // The listener hears only of events that reached the file.
  EXPECT_EQ(seen, std::vector<std::string>{"kept"});
}

// The log keeps its descriptor between events; whatever happens to the file
// from outside, the next event lands in the file the path names then.
TEST_F(EventLogTest, NextEventFollowsThePathAfterOutsideChanges) {
  const std::string log = Path("events.log"), moved = Path("moved.log");
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> wantLog;  // texts in events.log afterwards
    std::string wantMoved;             // text of the record in moved.log, if any
  } cases[] = {
      {"deleted", [&] { std::filesystem::remove(log); }, {"second"}, ""},
      {"moved away", [&] { std::filesystem::rename(log, moved); }, {"second"}, "first"},
      {"replaced",
       [&] {
         std::filesystem::create_directory(Dir + "/other");
         // A complete log made elsewhere is renamed over the path, so the name now leads to
         // another file while the old one lives on only through a descriptor still open.
         TEventLog other(Dir + "/other", DEFAULT_EVENT_LOG_PASSPHRASE);
         other.LogEvent(1, "", "theirs");
         std::filesystem::rename(Dir + "/other/events.log", log);
       },
       {"theirs", "second"},
       ""},
      {"cleared by another instance",
       [&] { EXPECT_EQ(TEventLog(Dir, DEFAULT_EVENT_LOG_PASSPHRASE).ClearEventLog(), 0); },
       {"second"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with neither file present; removing one that does not exist is no error.
    std::filesystem::remove(log);
    std::filesystem::remove(moved);
    ASSERT_EQ(Log.LogEvent(1, "", "first"), 0);
    c.change();
    ASSERT_EQ(Log.LogEvent(1, "", "second"), 0);

    std::vector<TEventRecord> loaded;
    ASSERT_EQ(Log.ReadEventLog(log, loaded), TEventLogRead::Ok);
    std::vector<std::string> texts;
    for (const auto& r : loaded) texts.push_back(GetShort(r.Text));
    EXPECT_EQ(texts, c.wantLog);
    // The moved file must still hold just its first record: a second one there would mean that the
    // log wrote on through its old descriptor.
    if (!c.wantMoved.empty()) {
      ASSERT_EQ(Log.ReadEventLog(moved, loaded), TEventLogRead::Ok);
      ASSERT_EQ(loaded.size(), 1u);
      EXPECT_EQ(GetShort(loaded[0].Text), c.wantMoved);
    }
  }
}

// Programs the server starts (CGI) must not inherit the log's descriptor.
TEST_F(EventLogTest, HeldDescriptorIsCloseOnExec) {
  ASSERT_EQ(Log.LogEvent(1, "", "x"), 0);
  int found = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec);
    // Entries that cannot be resolved are passed over, for instance a descriptor that was closed
    // in the meantime.
    if (ec || target != Log.LogPath()) continue;
    ++found;
    int fd = std::stoi(e.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  // Guards against a loop that matched nothing and so checked nothing, and shows that the log
  // holds the file open just once.
  EXPECT_EQ(found, 1);
}

TEST_F(EventLogTest, LevelAboveFourIsNeverWritten) {
  // A record with such a level would make ReadEventLog reject the whole file as damaged, so it is
  // refused before the file is even created.
  EXPECT_EQ(Log.LogEvent(5, "", "x"), 1);
  EXPECT_EQ(Log.LogEvent(255, "", "x"), 1);
  EXPECT_FALSE(std::filesystem::exists(Log.LogPath()));
}

TEST_F(EventLogTest, DamagedLevelLoadsNothing) {
  for (int i = 0; i < 3; ++i) Log.LogEvent(3, "", "e");
  // Record 1 deciphers to level 3 ^ 6 = 5.
  std::string f = ReadFile("events.log");
  f[133] = char(f[133] ^ 6);
  WriteFile("events.log", f);
  std::vector<TEventRecord> loaded(7);  // whatever an earlier load left

  // One bad level discards everything, records 0 and 2 included, and what the vector held before.
  EXPECT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Damaged);
  EXPECT_TRUE(loaded.empty());
}

TEST_F(EventLogTest, AnotherPassphraseReadsAsDamaged) {
  Log.LogEvent(1, "", "written with the default");
  // Level 1 read with this key deciphers to 1 ^ 0x72 ^ 0xF7 = 0x84.
  TEventLog other(Dir, "other");
  std::vector<TEventRecord> loaded;
  EXPECT_EQ(other.ReadEventLog(other.LogPath(), loaded), TEventLogRead::Damaged);
  EXPECT_TRUE(loaded.empty());

  // The right passphrase reads the same file, so the failure above was due to the key and not to
  // the data.
  TEventLog same(Dir, DEFAULT_EVENT_LOG_PASSPHRASE);
  EXPECT_EQ(same.ReadEventLog(same.LogPath(), loaded), TEventLogRead::Ok);
  EXPECT_EQ(loaded.size(), 1u);
}

TEST_F(EventLogTest, AFolderIsNoLog) {
  std::filesystem::create_directory(Log.LogPath());
  std::vector<TEventRecord> loaded;
  // On Linux a folder can be opened for reading and fails only when it is read, so opening alone
  // does not prove that there is a log.
  EXPECT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Unreadable);
}
