#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <functional>

#include "tests/eventlog/fixture.h"

namespace {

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
  for (const char* p = Hex; p[0] && p[1]; p += 2) out += char(std::stoi(std::string(p, 2), nullptr, 16));
  return out;
}

// The plain record byte by byte, without TEventRecord.
std::string PlainBytes(uint8_t Level, double Time, const std::string& Source,
                       const std::string& Text) {
  std::string b(133, '\0');
  b[0] = char(Level);
  std::memcpy(&b[1], &Time, 8);
  b[9] = char(Source.size());
  Source.copy(&b[10], Source.size());
  b[30] = char(Text.size());
  Text.copy(&b[31], Text.size());
  unsigned sum = 0;
  for (int i = 0; i < 131; ++i) sum += uint8_t(b[i]);
  b[131] = char(sum & 0xFF);
  b[132] = char(sum >> 8 & 0xFF);
  return b;
}

std::string Xor(const std::string& A, const std::string& B) {
  std::string out(A.size(), '\0');
  for (size_t i = 0; i < A.size(); ++i) out[i] = char(A[i] ^ B[i]);
  return out;
}

void FlipByte(const std::string& File, size_t Offset) {
  FILE* f = std::fopen(File.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, long(Offset), SEEK_SET);
  int c = std::fgetc(f);
  std::fseek(f, long(Offset), SEEK_SET);
  std::fputc(c ^ 0x01, f);
  std::fclose(f);
}

}  // namespace

TEST_F(EventLogTest, FirstEventIsOneRecordOfTheDefaultKeystream) {
  ASSERT_EQ(Log.LogEvent(2, "127.0.0.1", "GET / HTTP/1.1"), 0);
  std::string stored = ReadFile("events.log");
  ASSERT_EQ(stored.size(), 133u);
  EXPECT_EQ(Xor(stored, PlainBytes(2, Now, "127.0.0.1", "GET / HTTP/1.1")), FromHex(kKeystreamHex));
  EXPECT_EQ(Log.EventLogCount(), 1);
  EXPECT_EQ(Log.EventLogSize(), 133);
}

TEST_F(EventLogTest, FieldsAreStoredCutAndReadBack) {
  const std::string a150(150, 'a'), b25(25, 'b');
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
  for (const auto& c : cases) ASSERT_EQ(Log.LogEvent(c.level, c.source, c.text), 0);

  ASSERT_TRUE(Log.ReadEventLog(Log.LogPath()));
  ASSERT_EQ(Log.Loaded().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TEventRecord& r = Log.Loaded()[i];
    const Case& c = cases[i];
    EXPECT_EQ(r.Level, c.level);
    EXPECT_EQ(double(r.Time), Now);
    EXPECT_EQ(GetShort(r.Source), c.wantSource);
    EXPECT_EQ(GetShort(r.Text), c.wantText);
    EXPECT_EQ(uint16_t(r.Checksum), EventChecksum(r));
    // Nothing but zeros after the texts.
    EXPECT_EQ(std::string(r.Source.Chars + r.Source.Len, 20 - r.Source.Len), std::string(20 - r.Source.Len, '\0'));
    EXPECT_EQ(std::string(r.Text.Chars + r.Text.Len, 100 - r.Text.Len), std::string(100 - r.Text.Len, '\0'));
  }
  EXPECT_TRUE(UI.Shown.empty());
}

TEST_F(EventLogTest, EventsDifferingInTimeDifferOnlyInTimeAndChecksum) {
  Log.LogEvent(0, "10.0.0.1", "GET /a HTTP/1.0");
  Now += 1.0 / 86400;
  Log.LogEvent(0, "10.0.0.1", "GET /a HTTP/1.0");
  std::string f = ReadFile("events.log");
  ASSERT_EQ(f.size(), 266u);
  std::vector<size_t> differing;
  for (size_t i = 0; i < 133; ++i)
    if (f[i] != f[133 + i]) differing.push_back(i);
  ASSERT_FALSE(differing.empty());
  for (size_t i : differing) EXPECT_TRUE((i >= 1 && i <= 8) || i >= 131) << "byte " << i;
}

TEST_F(EventLogTest, PartialTailIsSkippedAndOverwritten) {
  for (int i = 0; i < 3; ++i) Log.LogEvent(1, "", "event " + std::to_string(i));
  WriteFile("events.log", ReadFile("events.log") + "X");
  EXPECT_EQ(Log.EventLogSize(), 400);
  EXPECT_EQ(Log.EventLogCount(), 3);
  ASSERT_TRUE(Log.ReadEventLog(Log.LogPath()));
  EXPECT_EQ(Log.Loaded().size(), 3u);

  ASSERT_EQ(Log.LogEvent(1, "", "event 3"), 0);
  EXPECT_EQ(Log.EventLogSize(), 4 * 133);
  ASSERT_TRUE(Log.ReadEventLog(Log.LogPath()));
  ASSERT_EQ(Log.Loaded().size(), 4u);
  EXPECT_EQ(GetShort(Log.Loaded()[3].Text), "event 3");
}

TEST_F(EventLogTest, ClearAndMissingFile) {
  EXPECT_EQ(Log.EventLogCount(), 0);
  EXPECT_EQ(Log.EventLogSize(), 0);
  EXPECT_FALSE(Log.ShowEventLog());
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text, "Dziennik zdarzeń programu jest pusty.");
  EXPECT_EQ(UI.Shown[0].Title, "Ostrel");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Information);

  Log.LogEvent(1, "", "a");
  Log.LogEvent(1, "", "b");
  ASSERT_EQ(Log.ClearEventLog(), 0);
  EXPECT_TRUE(std::filesystem::exists(Log.LogPath()));
  EXPECT_EQ(Log.EventLogSize(), 0);
  EXPECT_EQ(Log.EventLogCount(), 0);

  // An empty file is a log: the viewer opens on it.
  int opened = 0;
  Log.OnShowViewer = [&] { ++opened; };
  EXPECT_TRUE(Log.ShowEventLog());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(UI.Shown.size(), 1u);
}

TEST_F(EventLogTest, FailedWriteLosesOnlyThatEvent) {
  std::vector<std::string> seen;
  Log.OnNewEvent = [&](const TEventRecord& r) { seen.push_back(GetShort(r.Text)); };

  // A folder in the log's place cannot be opened for writing, even by root.
  std::filesystem::create_directory(Log.LogPath());
  EXPECT_EQ(Log.LogEvent(1, "", "lost"), 1);
  EXPECT_EQ(Log.ClearEventLog(), -1);
  std::filesystem::remove(Log.LogPath());

  EXPECT_EQ(Log.LogEvent(1, "", "kept"), 0);
  EXPECT_EQ(Log.EventLogSize(), 133);
  TEventLog elsewhere(Dir + "/missing/folder", DEFAULT_EVENT_LOG_PASSPHRASE, &UI);
  EXPECT_EQ(elsewhere.LogEvent(1, "", "lost"), 1);
  EXPECT_EQ(elsewhere.ClearEventLog(), -1);

  EXPECT_EQ(seen, std::vector<std::string>{"kept"});
  EXPECT_TRUE(UI.Shown.empty());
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
         TEventLog other(Dir + "/other", DEFAULT_EVENT_LOG_PASSPHRASE, &UI);
         other.LogEvent(1, "", "theirs");
         std::filesystem::rename(Dir + "/other/events.log", log);
       },
       {"theirs", "second"},
       ""},
      {"cleared by another instance",
       [&] { EXPECT_EQ(TEventLog(Dir, DEFAULT_EVENT_LOG_PASSPHRASE, &UI).ClearEventLog(), 0); },
       {"second"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log);
    std::filesystem::remove(moved);
    ASSERT_EQ(Log.LogEvent(1, "", "first"), 0);
    c.change();
    ASSERT_EQ(Log.LogEvent(1, "", "second"), 0);

    ASSERT_TRUE(Log.ReadEventLog(log));
    std::vector<std::string> texts;
    for (const auto& r : Log.Loaded()) texts.push_back(GetShort(r.Text));
    EXPECT_EQ(texts, c.wantLog);
    if (!c.wantMoved.empty()) {
      ASSERT_TRUE(Log.ReadEventLog(moved));
      ASSERT_EQ(Log.Loaded().size(), 1u);
      EXPECT_EQ(GetShort(Log.Loaded()[0].Text), c.wantMoved);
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
    if (ec || target != Log.LogPath()) continue;
    ++found;
    int fd = std::stoi(e.path().filename().string());
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  EXPECT_EQ(found, 1);
}

TEST_F(EventLogTest, LevelAboveFourIsNeverWritten) {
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
  Log.Loaded().resize(7);  // whatever an earlier load left

  EXPECT_FALSE(Log.ReadEventLog(Log.LogPath()));
  EXPECT_TRUE(Log.Loaded().empty());
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text,
            "Wystąpił błąd podczas wczytywania danych, prawdopodobnie plik został uszkodzony.");
  EXPECT_EQ(UI.Shown[0].Title, "Ostrel");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Error);
}

TEST_F(EventLogTest, AnotherPassphraseReadsAsDamaged) {
  Log.LogEvent(1, "", "written with the default");
  // Level 1 read with this key deciphers to 1 ^ 0x72 ^ 0xF7 = 0x84.
  TEventLog other(Dir, "other", &UI);
  EXPECT_FALSE(other.ReadEventLog(other.LogPath()));
  EXPECT_TRUE(other.Loaded().empty());
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Error);

  TEventLog same(Dir, DEFAULT_EVENT_LOG_PASSPHRASE, &UI);
  EXPECT_TRUE(same.ReadEventLog(same.LogPath()));
  EXPECT_EQ(same.Loaded().size(), 1u);
}

TEST_F(EventLogTest, VerifyListsDamagedRecordsByPosition) {
  setenv("LC_ALL", "C", 1);  // "%x %X" in the C locale: MM/DD/YY HH:MM:SS
  Now = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  for (int i = 0; i < 310; ++i) Log.LogEvent(0, "10.0.0.1", "req " + std::to_string(i));
  // One description byte of records 1 and 300: "req 1" -> "seq 1".
  FlipByte(Log.LogPath(), 1 * 133 + 31);
  FlipByte(Log.LogPath(), 300 * 133 + 31);
  WriteFile("events_invalid.txt", "from an earlier check\n");

  ASSERT_TRUE(Log.ReadEventLog(Log.LogPath()));
  EXPECT_TRUE(UI.Shown.empty());
  ASSERT_EQ(Log.Loaded().size(), 310u);
  Log.VerifyEventLog();

  EXPECT_EQ(ReadFile("events_invalid.txt"),
            "0001. Rekord 1 jest uszkodzony [10.0.0.1, 03/05/24 14:07:09, seq 1].\n"
            "0002. Rekord 300 jest uszkodzony [10.0.0.1, 03/05/24 14:07:09, seq 300].\n");
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text,
            "Podczas weryfikacji zostały znalezione błędy.\r\nLiczba zakwestionowanych zdarzeń:  2\r\n"
            "Dokładny raport znajduje się w pliku \"events_invalid.txt\".");
  EXPECT_EQ(UI.Shown[0].Title, "Ostrel");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Warning);
}

TEST_F(EventLogTest, VerifyWithoutDamageOrRecords) {
  Log.VerifyEventLog();  // nothing loaded: nothing happens
  EXPECT_TRUE(UI.Shown.empty());

  Log.LogEvent(1, "", "fine");
  WriteFile("events_invalid.txt", "stale");
  ASSERT_TRUE(Log.ReadEventLog(Log.LogPath()));
  Log.VerifyEventLog();
  EXPECT_FALSE(std::filesystem::exists(Path("events_invalid.txt")));
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text, "Nie znaleziono błędów.       ");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Information);
}
