// The weekly update check against a stand-in update server on 127.0.0.1: the
// due rule, the answers, the failures, the identifier, the window, and the
// server that goes on serving while the check waits.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/ctrlServer.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/QtLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/ostrelTestServer.h"
#include "tests/update/FakeUpdateServer.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"
#include "ui/ctrlReactorDriver.h"
#include "ui/ctrlUpdate.h"
#include "update/ctrlUpdateRequest.h"

namespace {

// The afternoon hour is deliberate: the due rule counts calendar days, so a last check late in the
// day tells it apart from a rule that counts hours.
const TDateTime MARCH_1_1500 = EncodeDateTime(2026, 3, 1, 15, 0, 0);

// Reads in binary so that two snapshots of the registry file can be compared byte for byte.
std::string FileText(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own registry file, a fake server already entered as UpdateUrl, and a clock it
// can set. The members are built in order: store needs the path of dir. The default now falls on
// the eighth day after MARCH_1_1500, so a check last made then is due.
struct UpdateCheck : TQtSuite {
  TTempDir dir;
  TRegistryStore store{dir.Path() + "/user.reg"};
  TFakeUpdateServer server;
  TDateTime now = EncodeDateTime(2026, 3, 9, 10, 30, 0);
  int timeoutMs = 30000;

  void SetUp() override {
    store.WriteString(OSTREL_KEY, "UpdateUrl", server.Url());
    store.WriteString(OSTREL_KEY, "DownloadUrl", "http://downloads.example/ostrel/");
  }
  void TearDown() override {
    // topLevelWidgets() returns a list of its own, so windows can be deleted while the loop walks
    // it. A window left open by a test would otherwise live on into the next one.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<TfrmUpdate*>(w)) delete w;
  }

  // The two settings bind at different times. The clock refers to the fixture and reads now at
  // each call, while timeoutMs is copied here, so a test must set timeoutMs before it calls this.
  TUpdateOptions Options() {
    TUpdateOptions o;
    o.Clock = [this] { return now; };
    o.TimeoutMs = timeoutMs;
    return o;
  }
  // Writes the date as the raw bytes of a TDateTime. A LastCheck of 0 stands for never checked and
  // makes the next check due. A failed ASSERT leaves only this helper; the calling test goes on,
  // marked as failed.
  void SetState(TDateTime LastCheck, int32_t LastVersion) {
    ASSERT_TRUE(store.WriteBinary(OSTREL_KEY, "LastVersionCheck", &LastCheck, sizeof LastCheck));
    ASSERT_TRUE(store.WriteInteger(OSTREL_KEY, "LastVersion", LastVersion));
  }
  TUpdateState State() { return ReadUpdateState(store); }

  // One run of the program's check, to its end; the window it opened, if any.
  TfrmUpdate* Run(TUpdater& Updater) {
    // The check runs on the Qt loop, so SpinUntil has to keep that loop turning until it ends.
    // When no check is due, Running() is already false and the wait ends at once. The result is
    // null when no window was opened.
    Updater.CheckForUpdate();
    EXPECT_TRUE(SpinUntil([&] { return !Updater.Check().Running(); }, 10000));
    return Updater.Window();
  }
};

// From March 1, 15:00, seven full days have passed at 15:00 on March 8, yet 23:59:59 that evening
// is still not due. Midnight on March 9 is due, although that is just 7 days and 9 hours after the
// check.
TEST(UpdateRules, DueFromTheEighthCalendarDayAfterTheLastCheck) {
  const struct {
    TDateTime Last, Now;
    bool Due;
  } cases[] = {
      {0, MARCH_1_1500, true},  // never checked
      {MARCH_1_1500, EncodeDateTime(2026, 3, 2, 0, 0, 0), false},
      {MARCH_1_1500, EncodeDateTime(2026, 3, 8, 23, 59, 59), false},
      {MARCH_1_1500, EncodeDateTime(2026, 3, 9, 0, 0, 0), true},
      {MARCH_1_1500, EncodeDateTime(2027, 1, 1, 0, 0, 0), true},
      // A clock set back: not due until the week has passed again.
      {MARCH_1_1500, EncodeDateTime(2026, 2, 1, 0, 0, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateDue(c.Last, c.Now), c.Due) << c.Now;
}

// The digests are upper-case hex. The lengths matter: with its padding byte and 8-byte length, the
// 62-character text needs 71 bytes and spills into a second 64-byte block, and the 80-character
// one has data in two blocks.
TEST(UpdateRules, Md4MatchesRfc1320) {
  const struct {
    const char* Text;
    const char* Digest;
  } vectors[] = {
      {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
      {"a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
      {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
      {"message digest", "D9130A8164549FE818874806E1C7014B"},
      {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043F8582F241DB351CE627E153E7F0E4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "E33B4DDC9C38F2199C3E7B164FCC0536"},
  };
  for (const auto& v : vectors) EXPECT_EQ(Md4Hex(v.Text), v.Digest) << v.Text;
}

// The parts are joined without separators in a fixed order. A missing text adds nothing, while the
// number is written even when unset, as -1. Changing this text changes the identifier of every
// machine, since the identifier is its MD4.
TEST(UpdateRules, IdentityLeavesOutWhatIsMissing) {
  TMachineFacts all{"0123abcd", "desk", 982374400};
  EXPECT_EQ(IdentityText(all), "Ostrel0123abcddesk982374400");
  EXPECT_EQ(IdentityText(TMachineFacts{}), "Ostrel-1");
  EXPECT_EQ(IdentityText(TMachineFacts{std::nullopt, "desk", 5}), "Ostreldesk5");
  EXPECT_EQ(MachineUid(all), Md4Hex("Ostrel0123abcddesk982374400"));
}

// The text splits at the first bar, so "21|a|b" keeps "a|b" as its changes. The version keeps its
// low 8 bits: 300 becomes 300 - 256 = 44 and 256 becomes 0. Without a bar both parts are lost,
// while a version that is not a number gives 0 and leaves the changes readable. Version 20 is the
// running one and so not available as an update.
TEST(UpdateRules, AnswerParsing) {
  const struct {
    const char* Body;
    int Version;
    bool Available;
    const char* Changes;
  } cases[] = {
      {"21|Poprawki{CR}Nowy moduł", 21, true, "Poprawki\r\nNowy moduł"},
      {"  \r\n22|a{CR}{CR}b \r\n", 22, true, "a\r\n\r\nb"},
      {"20|Bez zmian", 20, false, "Bez zmian"},
      {"300|x", 44, true, "x"},
      {"256|x", 0, false, "x"},
      {"", 0, false, ""},
      {"21 Poprawki", 0, false, ""},
      {"dwa|x", 0, false, "x"},
      {"21|a|b", 21, true, "a|b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    const TUpdateAnswer a = ParseUpdateAnswer(c.Body);
    EXPECT_EQ(a.NewVersion, c.Version);
    EXPECT_EQ(a.Available, c.Available);
    EXPECT_EQ(a.Changes, c.Changes);
  }
  // The version goes into the file name undivided, 21 and not 2.1, and the base address must bring
  // its own closing slash.
  EXPECT_EQ(DownloadAddress("https://dl.example/", 21), "https://dl.example/ostrel21.tar.gz");
}

// The answer arrives in pieces of any size: every cut of a chunked body is
// "more to come", never malformed, until the last chunk and its blank line.
TEST(UpdateRules, ChunkedBodiesCutAnywhere) {
  // Chunk sizes are hexadecimal, so "a" announces the ten digits. The extension after the
  // semicolon and the trailer line must not reach the body.
  const std::string whole = "3;ext=1\r\n22|\r\na\r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n";
  std::string body;
  // The loop stops short of the full length, so each input here is incomplete. The last cuts
  // already hold the whole text but lack the end of the blank line, and still count as unfinished.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(DecodeChunked(whole.substr(0, cut), body), std::optional<bool>(false));
  }
  EXPECT_EQ(DecodeChunked(whole, body), std::optional<bool>(true));
  EXPECT_EQ(body, "22|0123456789");
  // In turn: a size that is not hex, a "d" where the line end after three bytes belongs, a size of
  // nine digits, and an empty size line. Malformed is nullopt, which a caller must keep apart from
  // false, meaning more to come.
  for (const char* bad : {"zz\r\n", "3\r\nabcd\r\n", "123456789\r\n", "\r\n"}) {
    EXPECT_EQ(DecodeChunked(bad, body), std::nullopt) << bad;
  }
  const struct {
    const char* Head;
    int Status;  // 0: no HTTP head
  } heads[] = {{"HTTP/1.1 200 OK", 200}, {"HTTP/1.0 301", 301}, {"HTTP/1.1 20 OK", 0},
               {"ICY 200 OK", 0},        {"HTTP/1.1 2000", 0},  {"HTTP/1.1 200 OK\r\nContent-Length: x", 0}};
  // The status must have exactly three digits, and a Content-Length that is not a number spoils
  // the whole head even when the status line is good.
  for (const auto& h : heads) {
    std::optional<TAnswerHead> head = ParseAnswerHead(h.Head);
    EXPECT_EQ(head ? head->Status : 0, h.Status) << h.Head;
  }
}

TEST(UpdateRules, SettingsFallBackToTheMakersAddresses) {
  TTempDir dir;
  TRegistryStore store{dir.Path() + "/user.reg"};
  EXPECT_EQ(UpdateUrlSetting(store), DEFAULT_UPDATE_URL);
  EXPECT_EQ(DownloadUrlSetting(store), DEFAULT_DOWNLOAD_URL);
  EXPECT_EQ(std::string(DEFAULT_UPDATE_URL).substr(0, 8), "https://");
  // The spaces around the address are part of the test: the setting comes back trimmed.
  store.WriteString(OSTREL_KEY, "UpdateUrl", " http://mirror.example/update.php ");
  store.WriteInteger(OSTREL_KEY, "DownloadUrl", 5);  // of another type: the default
  EXPECT_EQ(UpdateUrlSetting(store), "http://mirror.example/update.php");
  EXPECT_EQ(DownloadUrlSetting(store), DEFAULT_DOWNLOAD_URL);
}

// The length of server.Targets() is the measure: it grows by one for each request that reached the
// server, so an unchanged count proves that nothing was asked.
TEST_F(UpdateCheck, AsksOnlyWhenDue) {
  server.Answer(Reply(200, "20|x"));
  {
    TUpdater first(store, Options());  // never checked
    Run(first);
  }
  EXPECT_EQ(server.Targets().size(), 1u);
  EXPECT_EQ(State().LastVersionCheck, now);

  // Puts the last check back to March 1, one second before the eighth day begins. The early run
  // must leave this date alone; moving it to now would postpone the next check again and again.
  SetState(MARCH_1_1500, 20);
  now = EncodeDateTime(2026, 3, 8, 23, 59, 59);
  {
    TUpdater early(store, Options());
    Run(early);
  }
  EXPECT_EQ(server.Targets().size(), 1u);
  EXPECT_EQ(State().LastVersionCheck, MARCH_1_1500);
  EXPECT_EQ(State().LastVersion, 20);

  now = EncodeDateTime(2026, 3, 9, 0, 0, 0);
  {
    TUpdater due(store, Options());
    Run(due);
  }
  EXPECT_EQ(server.Targets().size(), 2u);
  EXPECT_EQ(State().LastVersionCheck, now);
}

TEST_F(UpdateCheck, NotDueStillWritesBothValues) {
  // Only LastVersionCheck exists; the other is written back as 0.
  ASSERT_TRUE(store.WriteBinary(OSTREL_KEY, "LastVersionCheck", &now, sizeof now));
  // The last check was made at this very moment, so nothing is due and no request goes out, but
  // the state is still written back.
  TUpdater updater(store, Options());
  Run(updater);
  EXPECT_TRUE(server.Targets().empty());
  // Asking for the type shows that the value now exists as an integer, which reading a 0 alone
  // might not.
  EXPECT_EQ(store.GetDataType(OSTREL_KEY, "LastVersion"), TRegDataType::Integer);
  EXPECT_EQ(State().LastVersionCheck, now);
}

TEST_F(UpdateCheck, AnnouncesANewVersionOnce) {
  server.Answer(Reply(200, "21|Poprawki{CR}Nowy moduł"));
  std::vector<std::string> opened;
  // Puts a recorder in place of the real opener, so the click below is noted and no browser
  // starts.
  SetShellOpener([&](const std::string& Url) { opened.push_back(Url); });
  {
    TUpdater updater(store, Options());
    TfrmUpdate* w = Run(updater);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "Ostrel 2.0 ");
    // The last digit is the minor version: 21 is shown as 2.1.
    EXPECT_EQ(w->lbVersion->text(), QString::fromUtf8("Dostępna jest wersja Ostrel 2.1"));
    // The {CR} mark becomes one line break, so the text has two blocks. An extra block would mean
    // that the CR and LF were counted separately.
    EXPECT_EQ(w->meInfo->document()->blockCount(), 2);
    EXPECT_EQ(w->meInfo->toPlainText(), QString::fromUtf8("Poprawki\nNowy moduł"));
    EXPECT_TRUE(w->meInfo->isReadOnly());
    // Nothing clipped: the wrapped text and the link get the room they ask for.
    EXPECT_GE(w->Label1->height(), w->Label1->heightForWidth(w->Label1->width()));
    EXPECT_GE(w->lbGetDownload->width(), w->lbGetDownload->sizeHint().width());
    EXPECT_GE(w->width(), 286);
    EXPECT_GE(w->height(), 236);

    // The address is the DownloadUrl setting from SetUp followed by the file name for version 21.
    QTest::mouseClick(w->lbGetDownload, Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"http://downloads.example/ostrel/ostrel21.tar.gz"});
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));  // Close frees it
    QTest::mouseClick(w->btClose, Qt::LeftButton);
    // Qt leaves a WA_DeleteOnClose deletion to the event loop, so w can still be read here, but
    // not after the loop has run again.
    EXPECT_FALSE(w->isVisible());
  }
  // The recorder refers to the local vector, so it has to be taken out before that vector goes.
  SetShellOpener(nullptr);
  EXPECT_EQ(State().LastVersion, 21);

  // A TDateTime counts in days, so this is eight days later and the check is due again. The server
  // is asked a second time, but 21 is no longer above the stored LastVersion, so no window opens.
  now += 8;
  TUpdater next(store, Options());
  EXPECT_EQ(Run(next), nullptr);
  EXPECT_EQ(server.Targets().size(), 2u);
  EXPECT_EQ(State().LastVersion, 21);
}

// A window needs a version that is available and also above the stored one. The stored one is then
// replaced by whatever the answer gave, even if lower: after 22, an answer of 21 stores 21, so a
// later 22 would be announced again. An answer that cannot be read stores 0.
TEST_F(UpdateCheck, WhatEachAnswerLeaves) {
  const struct {
    TFakeAnswer Answer;
    int32_t LastVersionBefore;
    const char* Shown;  // lbVersion, or null for no window
    int32_t LastVersionAfter;
  } cases[] = {
      {Reply(200, "20|Bez zmian"), 0, nullptr, 20},
      {Reply(200, ""), 21, nullptr, 0},
      {Reply(200, "22 bez kreski"), 21, nullptr, 0},
      {Reply(200, "300|x"), 0, "Dostępna jest wersja Ostrel 4.4", 44},
      {Reply(200, "22|x"), 21, "Dostępna jest wersja Ostrel 2.2", 22},
      {Reply(200, "21|x"), 22, nullptr, 21},  // older than the one announced: not again
      {Reply(204, ""), 21, nullptr, 0},
      // Answers in pieces, or ended by the close, read as one.
      {RawReply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                "3;x=1\r\n22|\r\n1\r\nx\r\n0\r\nX-Trailer: 1\r\n\r\n"),
       21, "Dostępna jest wersja Ostrel 2.2", 22},
      {RawReply("HTTP/1.0 200 OK\nContent-Type: text/plain\n\n22|x"), 21, "Dostępna jest wersja Ostrel 2.2",
       22},
      {RawReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n22|x"), 21, nullptr, 0},  // cut short
      {RawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n22|x"), 21, nullptr, 0},
      {RawReply("22|x"), 21, nullptr, 0},  // no HTTP at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer.Body + c.Answer.Raw);
    server.Answer(c.Answer);
    // A date of 0 makes the check due in each round, although the round before stored now.
    SetState(0, c.LastVersionBefore);
    TUpdater updater(store, Options());
    TfrmUpdate* w = Run(updater);
    EXPECT_EQ(w != nullptr, c.Shown != nullptr);
    if (w && c.Shown) {
      EXPECT_EQ(w->lbVersion->text(), QString::fromUtf8(c.Shown));
    }
    // Frees the window of this round so that it does not stay open through the next ones. It may
    // be null, which delete accepts.
    delete w;
    EXPECT_EQ(State().LastVersion, c.LastVersionAfter);
    EXPECT_EQ(State().LastVersionCheck, now);
  }
}

// Whatever goes wrong with the request, the check counts as made and forgets
// the version it announced last.
TEST_F(UpdateCheck, FailedRequestsShowNothingAndCount) {
  // Keeps the case that never answers short. It must be set before Options() copies it.
  timeoutMs = 400;
  TFakeUpdateServer same;  // the target of a redirect
  same.Answer(Reply(200, "23|z"));
  // The body alone passes 64 KiB, whatever the size of the head. It starts with a version newer
  // than the stored 21, so a window would open if the limit let it through.
  const std::string big = "23|" + std::string(64 * 1024, 'x');
  int refusedPort;
  {
    // A port nobody listens on.
    TFakeUpdateServer gone;
    // The number is kept while the server that owned the port is destroyed at the end of this
    // block, so a connection to it is refused.
    refusedPort = gone.Port();
  }
  const struct {
    const char* Name;
    TFakeAnswer Answer;
    std::string Url;  // empty: the fake server
  } cases[] = {{"refused", Reply(200, ""), "http://127.0.0.1:" + std::to_string(refusedPort) + "/update.php"},
               {"404", Reply(404, "23|x"), ""},
               {"500", Reply(500, "23|x"), ""},
               {"never answers", Silence(), ""},
               {"over 64 KiB", Reply(200, big), ""},
               {"not http", Reply(200, ""), "ftp://127.0.0.1/update.php"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    server.Answer(c.Answer);
    store.WriteString(OSTREL_KEY, "UpdateUrl", c.Url.empty() ? server.Url() : c.Url);
    SetState(0, 21);
    // Requests add up over the cases, so each case compares with the count it started from. The
    // refused and ftp cases have addresses of their own and never reach this server.
    const size_t asked = server.Targets().size();
    TUpdater updater(store, Options());
    EXPECT_EQ(Run(updater), nullptr);
    if (c.Url.empty()) {
      EXPECT_EQ(server.Targets().size(), asked + 1);  // it was the answer that failed
    }
    EXPECT_EQ(State().LastVersion, 0);
    EXPECT_EQ(State().LastVersionCheck, now);
  }

  // The limits are not off by one: exactly 64 KiB of head and body is an
  // answer, and a redirect within the scheme is followed.
  SCOPED_TRACE("within the limits");
  // Measures the head with a sample body whose length has five digits, like that of the real one,
  // so a length stated in the head takes the same room in both. With a head of 100 bytes, the body
  // below would be 65436, together exactly 65536.
  const size_t head = FakeHead(Reply(200, big.substr(0, 60000))).size();
  server.Answer(Reply(200, big.substr(0, 64 * 1024 - head)));
  store.WriteString(OSTREL_KEY, "UpdateUrl", server.Url());
  SetState(0, 0);
  {
    TUpdater updater(store, Options());
    EXPECT_NE(Run(updater), nullptr);
  }
  // Version 23 comes from the second server alone, and the redirect itself has no body, so a
  // window showing 2.3 proves that the redirect was followed.
  server.Answer(Reply(301, "", same.Url("/elsewhere.php")));
  SetState(0, 0);
  TUpdater updater(store, Options());
  TfrmUpdate* w = Run(updater);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lbVersion->text(), QString::fromUtf8("Dostępna jest wersja Ostrel 2.3"));
}

// A hostile update server: header lines without end stop the check at 64 KiB,
// long before its time limit, and silence stops it at the limit. Either way
// the connection is closed at once and nothing of the check goes on running.
TEST_F(UpdateCheck, AtALimitTheCheckLetsGoOfTheConnection) {
  for (bool endless : {true, false}) {
    SCOPED_TRACE(endless ? "endless head" : "silence");
    TFakeUpdateServer hostile;
    hostile.Answer(endless ? EndlessHead() : Silence());
    store.WriteString(OSTREL_KEY, "UpdateUrl", hostile.Url());
    // The limits are set far apart on purpose. With 30 seconds allowed, the endless head can
    // finish within the 5 seconds checked below only through the size limit; the silent server can
    // be left only through the time limit.
    timeoutMs = endless ? 30000 : 500;
    SetState(0, 21);
    TUpdater updater(store, Options());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(updater), nullptr);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(State().LastVersion, 0);
    // The updater still exists here, so the connection was let go by the end of the check and not
    // by a destructor.
    EXPECT_TRUE(SpinUntil([&] { return hostile.LetGo(); }, 2000));

    // No core stays busy: the loop, and any thread of the check, are idle now.
    rusage before, after;
    // RUSAGE_SELF adds up the processor time of all threads in the process, so a worker thread
    // left spinning would show as well as a busy loop.
    getrusage(RUSAGE_SELF, &before);
    // The condition never holds, so this just runs the event loop for a full second.
    SpinUntil([] { return false; }, 1000);
    getrusage(RUSAGE_SELF, &after);
    // User and system time in milliseconds: 1.2 s and 0.3 s give 1000 + 500000 / 1000 = 1500.
    auto ms = [](const rusage& U) {
      return (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1000 +
             (U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1000;
    };
    // One spinning thread would use about 1000 ms of the second measured; the rest is room for
    // ordinary loop work.
    EXPECT_LT(ms(after) - ms(before), 250);
  }
}

// The program may end while the server is still silent.
TEST_F(UpdateCheck, ACheckDroppedWhileWaitingWritesNothing) {
  server.Answer(Silence());
  SetState(MARCH_1_1500, 21);
  // Taken before the check starts, so the comparison at the end also shows that starting a due
  // check writes nothing before its answer is in.
  const std::string before = FileText(store.Path());
  bool finished = false;
  {
    TUpdater updater(store, Options());
    updater.Check().OnFinished = [&] { finished = true; };
    updater.CheckForUpdate();
    // Waits until the request has reached the server, so that leaving the block drops a check that
    // is really waiting and not one that has yet to connect.
    ASSERT_TRUE(SpinUntil([&] { return !server.Targets().empty(); }, 5000));
  }
  SpinUntil([] { return false; }, 200);  // anything queued by the dropped request runs now
  EXPECT_FALSE(finished);
  EXPECT_EQ(FileText(store.Path()), before);
}

TEST_F(UpdateCheck, ValuesOfAnotherTypeEndTheCheckWithNothingWritten) {
  server.Answer(Reply(200, "21|x"));
  const uint8_t four[4] = {1, 2, 3, 4};
  // Three wrong forms of the date, namely text, an integer and binary data of the wrong length,
  // and then a wrong type for the version.
  const std::function<void()> spoil[] = {
      [&] { store.WriteString(OSTREL_KEY, "LastVersionCheck", "wczoraj"); },
      [&] { store.WriteInteger(OSTREL_KEY, "LastVersionCheck", 45000); },
      [&] { store.WriteBinary(OSTREL_KEY, "LastVersionCheck", four, sizeof four); },
      [&] {
        // Stores a good date first, so the version is the one bad value in this case.
        SetState(0, 0);
        store.WriteString(OSTREL_KEY, "LastVersion", "21");
      },
  };
  for (size_t i = 0; i < std::size(spoil); ++i) {
    SCOPED_TRACE(i);
    // The store is shared by all rounds, so both values are removed before the next one is
    // spoiled; otherwise a case could fail because of its predecessor.
    store.DeleteValue(OSTREL_KEY, "LastVersionCheck");
    store.DeleteValue(OSTREL_KEY, "LastVersion");
    spoil[i]();
    const std::string before = FileText(store.Path());
    TUpdater updater(store, Options());
    // The error comes straight out of CheckForUpdate, before any request: Running() stays false
    // and the server sees nothing.
    EXPECT_THROW(updater.CheckForUpdate(), TUpdateRegistryError);
    EXPECT_FALSE(updater.Check().Running());
    EXPECT_EQ(FileText(store.Path()), before);
  }
  EXPECT_TRUE(server.Targets().empty());
}

TEST_F(UpdateCheck, QueryIsTheMachineIdentifier) {
  server.Answer(Reply(200, "20|x"));
  // Two updaters, each made due by a zero date, must send the same identifier.
  for (int run = 0; run < 2; ++run) {
    SetState(0, 0);
    TUpdater updater(store, Options());
    Run(updater);
  }
  const std::vector<std::string> targets = server.Targets();
  ASSERT_EQ(targets.size(), 2u);
  // An MD4 digest has 16 bytes, hence 32 upper-case hex digits. The anchors make sure that nothing
  // else is sent in the query.
  const QRegularExpression form("^/update\\.php\\?uid=[0-9A-F]{32}$");
  EXPECT_TRUE(form.match(QString::fromStdString(targets[0])).hasMatch()) << targets[0];
  EXPECT_EQ(targets[0], targets[1]);
  EXPECT_EQ(targets[0], "/update.php?uid=" + MachineUid(ReadMachineFacts()));
}

// The check waits for the update server on the loop that also runs the web
// server; a download must not wait with it.
TEST_F(UpdateCheck, ServerKeepsServingWhileTheCheckWaits) {
  const std::string root = dir.Path() + "/www";
  std::filesystem::create_directories(root);
  // One MiB is meant to take many turns of the loop to send, so a check that blocked the loop
  // would hold the download up.
  const std::string file(1 << 20, 'k');
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the server starts.
  std::ofstream(root + "/big.bin", std::ios::binary) << file;

  TReactor reactor;
  // Ties the reactor to the Qt loop, so the SpinUntil calls below drive the web server and the
  // update check together.
  TQtReactorDriver driver{reactor};
  TServerStats stats{};
  THttpServer web({.Reactor = reactor, .Stats = stats, .DataDir = std::string(OSTREL_SOURCE_DIR) + "/Data"});
  TServerConfig config;
  config.ServerRoot = root;
  web.SetConfig(config);
  web.SetAddr("127.0.0.1");
  // Port 0 lets the system choose a free one; the number is known after Start, through
  // BoundPort().
  web.SetPort("0");
  web.Start();
  const uint16_t port = uint16_t(std::stoi(web.BoundPort()));

  // The last argument holds the answer back for 2000 ms, which is the window in which the download
  // has to finish.
  server.Answer(Reply(200, "21|x", "", 2000));
  TUpdater updater(store, Options());
  updater.CheckForUpdate();
  ASSERT_TRUE(updater.Check().Running());

  std::atomic<bool> done{false};
  THttpResponse got;
  // The client blocks, so it needs a thread of its own; this thread must keep running the loop
  // that serves it. The response is written before done is set, and read after the join.
  std::thread client([&] {
    got = HttpRequest(port, "GET /big.bin HTTP/1.0\r\n\r\n", 10000);
    done = true;
  });
  const bool servedInTime = SpinUntil([&] { return done.load(); }, 10000);
  // Read right after the download and before anything else can take time, because the check ends
  // by itself once the 2 seconds are over.
  const bool checkStillWaiting = updater.Check().Running();
  client.join();
  EXPECT_TRUE(servedInTime);
  EXPECT_TRUE(checkStillWaiting);  // the whole file came during the 2 s wait
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(got.Body.size(), file.size());

  // The download must not have disturbed the check either: it still gets its answer and opens the
  // window.
  EXPECT_TRUE(SpinUntil([&] { return !updater.Check().Running(); }, 10000));
  EXPECT_NE(updater.Window(), nullptr);
  web.Stop();
}

}  // namespace
