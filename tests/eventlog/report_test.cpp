/*
 * Checks how an event passes through TPanelReporter, which decides separately whether to store it
 * in the log and whether to show it as a notice. The fixture joins a log in a temporary folder, a
 * notice source and a recorder subscribed to it, so a test makes a report and then compares the
 * stored records with the recorded notices. The headless tests follow notices on to standard
 * error, and the last of them swaps the process's stderr descriptor for a file and has to put it
 * back.
 */
#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "panel/ctrlNotifier.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlReactor.h"
#include "tests/eventlog/fixture.h"

namespace {

using TBalloon = TNotice;

// Two listeners, as the tray and a test would be: both hear every notice.
class TRecordingNotifier {
 public:
  explicit TRecordingNotifier(TNotices& Notices)
      : FFirst(Notices.Subscribe([this](const TNotice& n) { Shown.push_back(n); })),
        FSecond(Notices.Subscribe([this](const TNotice& n) { Echo.push_back(n.Text); })) {}
  std::vector<TBalloon> Shown;
  std::vector<std::string> Echo;

 private:
  // Declared after the vectors, so these are made once the vectors exist and destroyed before
  // them. The handlers hold this, so the recorder must stay where it was built.
  TSubscription FFirst, FSecond;
};

class ReportTest : public EventLogTest {
 protected:
  // Comes first because the notifier and the reporter both take it in their initializers.
  TNotices Notices;
  TRecordingNotifier Notifier{Notices};
  TPanelReporter Reporter{Log, Notices};
};

}  // namespace

// An event is stored when its level reaches the filter: level 1 passes filter 1 but not filter 2,
// and -1 admits level 0 just as 0 does. Balloons don't follow that filter: level 2 under filter 3
// is shown though not stored.
TEST_F(ReportTest, LevelFilterAndBalloons) {
  struct Case {
    int eventLevel;
    bool balloons;
    uint8_t level;
    std::string source;
    bool logged;
    std::optional<TBalloon> balloon;
  } cases[] = {
      // Only critical errors logged: a plain error is still shown.
      {3, true, 2, "php", false,
       TBalloon{"Ostrel 2.0 - Ostrzeżenie", "• php: t", TNoticeIcon::Warning, 10000}},
      {3, true, 3, "", true, TBalloon{"Ostrel 2.0 - Błąd", "• Ostrel: t", TNoticeIcon::Error, 10000}},
      {-1, true, 0, "1.2.3.4", true, std::nullopt},  // no entry selected: everything
      {0, true, 0, "1.2.3.4", true, std::nullopt},
      {1, true, 0, "1.2.3.4", false, std::nullopt},
      {1, true, 1, "", true, std::nullopt},
      {2, true, 1, "", false, std::nullopt},
      {1, false, 3, "", true, std::nullopt},  // balloons off
      {1, true, 4, "x", true, TBalloon{"Ostrel 2.0 - Błąd", "• x: t", TNoticeIcon::Error, 10000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("filter " + std::to_string(c.eventLevel) + ", level " + std::to_string(c.level));
    ASSERT_EQ(Log.ClearEventLog(), 0);
    Notifier.Shown.clear();
    Notifier.Echo.clear();
    Reporter.SetEventLevel(c.eventLevel);
    Reporter.SetShowBalloons(c.balloons);

    Reporter.ReportEvent(c.level, c.source, "t");

    std::vector<TEventRecord> loaded;
    ASSERT_EQ(Log.ReadEventLog(Log.LogPath(), loaded), TEventLogRead::Ok);
    ASSERT_EQ(loaded.size(), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_EQ(GetShort(loaded[0].Source), c.source.empty() ? "Ostrel" : c.source);
    }
    // Fatal on a mismatch, so Shown[0] below is read only when it exists.
    ASSERT_EQ(Notifier.Shown.size(), c.balloon ? 1u : 0u);
    ASSERT_EQ(Notifier.Echo.size(), Notifier.Shown.size());
    if (!c.balloon) continue;
    EXPECT_EQ(Notifier.Shown[0].Title, c.balloon->Title);
    EXPECT_EQ(Notifier.Shown[0].Text, c.balloon->Text);
    EXPECT_EQ(Notifier.Shown[0].Icon, c.balloon->Icon);
    EXPECT_EQ(Notifier.Shown[0].TimeoutMs, c.balloon->TimeoutMs);
  }
}

TEST_F(ReportTest, LogEventIgnoresTheFilter) {
  Reporter.SetEventLevel(3);
  EXPECT_EQ(Reporter.LogEvent(0, "", "always"), 0);
  EXPECT_EQ(Log.EventLogCount(), 1);
  EXPECT_TRUE(Notifier.Shown.empty());
}

TEST_F(ReportTest, NoticeTitleAndIconPerKind) {
  struct Case {
    int kind;
    std::string title;
    TNoticeIcon icon;
  } cases[] = {
      {1, "Ostrel 2.0 - Informacja", TNoticeIcon::Information},
      {2, "Ostrel 2.0 - Ostrzeżenie", TNoticeIcon::Warning},
      {3, "Ostrel 2.0 - Błąd", TNoticeIcon::Error},
      {0, "Ostrel 2.0 - ", TNoticeIcon::None},
      {7, "Ostrel 2.0 - ", TNoticeIcon::None},
  };
  // All notices are sent before the checks, so Shown[i] belongs to cases[i]. Kinds 0 and 7 still
  // give a notice, with nothing after the dash and no icon.
  for (const auto& c : cases) Reporter.ShowNotice("n", c.kind);
  ASSERT_EQ(Notifier.Shown.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Notifier.Shown[i].Title, cases[i].title);
    EXPECT_EQ(Notifier.Shown[i].Icon, cases[i].icon);
    EXPECT_EQ(Notifier.Shown[i].Text, "n");
  }
  Reporter.SetShowBalloons(false);
  Reporter.ShowNotice("n", 1);
  EXPECT_EQ(Notifier.Shown.size(), std::size(cases));
}

TEST(HeadlessNotifier, WritesOneLinePerNotice) {
  testing::internal::CaptureStderr();
  // Each control byte turns into one space: the ESC gives one, the CR and LF give two. A text with
  // line breaks therefore still fills one line and sends no escape sequence to the terminal.
  WriteNoticeLine({"Ostrel 2.0 - Błąd", "• 1.2.3.4: GET /\x1b[2J\r\nX", TNoticeIcon::Error, 10000});
  WriteNoticeLine({"Ostrel 2.0 - Informacja", "Serwer uruchomiony", TNoticeIcon::Information, 10000});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Ostrel 2.0 - Błąd: • 1.2.3.4: GET / [2J  X\n"
            "Ostrel 2.0 - Informacja: Serwer uruchomiony\n");
}

// Headless mode gathers the lines of one round of the loop into one write after
// it; lines outside a round, and every line when nothing gathers, leave at once.
TEST(HeadlessNotifier, LinesOfOneRoundLeaveAfterIt) {
  TTempDir temp;
  const std::string file = temp.Path() + "/stderr";
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Anything still buffered must go to the real stderr before the descriptor changes its target.
  fflush(stderr);
  int saved = dup(STDERR_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
  auto written = [&] {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };

  TReactor reactor;
  GatherConsoleLines(AfterRoundOf(reactor));
  WriteConsoleLine("outside");
  // Snapshots are kept and compared after stderr is restored; no ASSERT stands between the two
  // swaps, since an early return would leave stderr on the file.
  std::string inRound;
  reactor.Post([&] {
    WriteConsoleLine("one");
    WriteNoticeLine({"Ostrel 2.0 - Ostrzeżenie", "two", TNoticeIcon::Warning, 10000});
    inRound = written();
  });
  reactor.RunReady();
  std::string afterRound = written();
  // Ends gathering while the reactor behind the hook is still alive.
  GatherConsoleLines(nullptr);
  WriteConsoleLine("not gathered");
  std::string end = written();

  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(inRound, "outside\n");
  EXPECT_EQ(afterRound, "outside\none\nOstrel 2.0 - Ostrzeżenie: two\n");
  EXPECT_EQ(end, afterRound + "not gathered\n");
}
