// The event viewer's model over a real events.log: rows, filter, counters, new
// events, the viewer's messages and the log check.
#include <stdlib.h>

#include "panel/ctrlEventList.h"
#include "panel/ctrlFrontEnd.h"
#include "platform/ctrlReactor.h"
#include "tests/eventlog/fixture.h"

namespace {

// Counts the calls to ProcessMessages, so that a test can tell that a toolbar action let pending
// messages through.
class TPumpCounter : public TFrontEnd {
 public:
  void ProcessMessages() override { ++Pumps; }
  void Quit() override {}
  void Terminate() override {}
  int Pumps = 0;
};

// Puts a list over the fixture's Log and UI and records what it announces: the kinds of change in
// Changes and the requests to show the viewer in Shown.
class EventListTest : public EventLogTest {
 protected:
  void SetUp() override {
    EventLogTest::SetUp();
    setenv("LC_ALL", "C", 1);  // English month names, MM/DD/YY dates
  }

  // Source|Text of the visible rows, top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    // Row 0 is the top of the list, the newest event.
    for (int i = 0; i < List.RowCount(); ++i) rows.push_back(List.Row(i).Source + "|" + List.Row(i).Text);
    return rows;
  }
  // A failed ASSERT leaves only this helper and not the test that called it, but the failure is
  // still recorded.
  void Log3(uint8_t Level, const std::string& Source, const std::string& Text) {
    ASSERT_EQ(Log.LogEvent(Level, Source, Text), 0);
  }

  TReactor Reactor;
  TPumpCounter FrontEnd;
  TEventList List{Log, UI, FrontEnd, Reactor};
  std::vector<TEventListChange> Changes;
  int Shown = 0;
  // The subscriptions stand after the list, Changes and Shown, so they are destroyed before the
  // things their callbacks write to.
  TSubscription ChangeListener = List.Changed.Subscribe([this](TEventListChange c) { Changes.push_back(c); });
  TSubscription ShowListener = List.ShowRequested.Subscribe([this] { ++Shown; });
};

}  // namespace

TEST_F(EventListTest, WithoutALogFileOnlyTheEmptyMessageIsShown) {
  // With no file the call gives false and asks for no window; the user gets only the message box.
  EXPECT_FALSE(List.ShowEventLog());
  EXPECT_FALSE(List.Visible());
  EXPECT_EQ(Shown, 0);
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text, "Dziennik zdarzeń programu jest pusty.");
  EXPECT_EQ(UI.Shown[0].Title, "Ostrel");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Information);

  // An empty file is a log: the viewer opens with the counters at 0 and 0.
  ASSERT_EQ(Log.ClearEventLog(), 0);
  EXPECT_TRUE(List.ShowEventLog());
  EXPECT_TRUE(List.Visible());
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(List.TotalCount(), 0);
  EXPECT_EQ(List.VisibleCount(), 0);
  // One load makes one Loaded notice, and the message count below stays at 1 because opening an
  // empty log is no reason for a message.
  EXPECT_EQ(Changes, std::vector<TEventListChange>{TEventListChange::Loaded});
  EXPECT_EQ(UI.Shown.size(), 1u);
}

TEST_F(EventListTest, RowsAreNewestFirstWithTheirTexts) {
  // A single-digit day and hour show the zero padding in the date column: "05 March 2024,
  // 14:07:09".
  Now = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  Log3(1, "", "Serwer został zatrzymany.");
  Now = EncodeDateTime(2024, 11, 30, 23, 59, 58);
  Log3(2, "127.0.0.1", "GET /brak HTTP/1.1");
  ASSERT_TRUE(List.ShowEventLog());
  ASSERT_EQ(List.RowCount(), 2);
  EXPECT_EQ(List.TotalCount(), 2);
  EXPECT_EQ(List.VisibleCount(), 2);

  TEventRow top = List.Row(0), bottom = List.Row(1);
  EXPECT_EQ(top.Level, 2);
  EXPECT_EQ(top.Source, "127.0.0.1");
  EXPECT_EQ(top.Date, "30 November 2024, 23:59:58");
  EXPECT_EQ(top.Text, "GET /brak HTTP/1.1");
  EXPECT_EQ(bottom.Level, 1);
  // The event was logged without a source, which is stored and shown as the program's name.
  EXPECT_EQ(bottom.Source, "Ostrel");
  EXPECT_EQ(bottom.Date, "05 March 2024, 14:07:09");
  EXPECT_EQ(bottom.Text, "Serwer został zatrzymany.");
  // The loaded records keep the file's order.
  EXPECT_EQ(GetShort(List.Records().front().Text), "Serwer został zatrzymany.");
}

TEST_F(EventListTest, LevelAndTextFilter) {
  Log3(0, "10.0.0.1", "GET /index.htm HTTP/1.1");
  Log3(1, "", "Serwer został pomyślnie uruchomiony.");
  Log3(2, "php", "Błąd 404");
  Log3(3, "", "Próba uruchomienia serwera");
  Log3(0, "10.0.0.2", "get /readme.txt");
  Log3(4, "x", "level four");
  ASSERT_TRUE(List.ShowEventLog());
  // The two request rows appear in several expectations; the later one, get2, comes first because
  // the newest row is on top.
  const std::string get2 = "10.0.0.2|get /readme.txt", get1 = "10.0.0.1|GET /index.htm HTTP/1.1";

  struct Case {
    int level;
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {LEVEL_FILTER_ALL,
       "",
       {"x|level four", get2, "Ostrel|Próba uruchomienia serwera", "php|Błąd 404",
        "Ostrel|Serwer został pomyślnie uruchomiony.", get1}},
      {0, "", {get2, get1}},
      {2, "", {"php|Błąd 404"}},
      {3, "", {"Ostrel|Próba uruchomienia serwera"}},  // level 4 shows only with every level
      {LEVEL_FILTER_ALL, "gEt", {get2, get1}},         // any letter case
      {0, "README", {get2}},
      {1, "get", {}},
      {LEVEL_FILTER_ALL, "PHP", {"php|Błąd 404"}},  // the source is searched too
      {LEVEL_FILTER_ALL, "10.0.0.2", {get2}},
      {LEVEL_FILTER_ALL, "2024", {}},  // the date column is not
  };
  // The list keeps its filter from one case to the next, so both parts are set each time, and the
  // rows are compared only after the second. The total stays at 6, since filtering hides rows
  // without dropping records.
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", text " + c.text);
    List.SetTextFilter(c.text);
    List.SetLevelFilter(c.level);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(List.VisibleCount(), int(c.rows.size()));
    EXPECT_EQ(List.TotalCount(), 6);
  }

  // Loading shows every row, whatever the controls hold.
  List.SetLevelFilter(2);
  // The text filter still holds "2024" from the last case and the level is 2. Applied, they would
  // leave no row, so six visible rows prove that loading ignores them, and the level control keeps
  // its value.
  List.LoadEvents(Log.LogPath());
  EXPECT_EQ(List.VisibleCount(), 6);
  EXPECT_EQ(List.LevelFilter(), 2);

  // Without automatic filtering a change only enables the apply button.
  List.SetAutoApply(false);
  // With automatic filtering off, the setters only store their values: all six rows stay until
  // tbApplyClick, which then leaves the two events of level 0 and disables the button again.
  List.SetTextFilter("");
  List.SetLevelFilter(0);
  EXPECT_EQ(List.VisibleCount(), 6);
  EXPECT_TRUE(List.ApplyEnabled());
  List.tbApplyClick();
  EXPECT_EQ(Rows(), (std::vector<std::string>{get2, get1}));
  EXPECT_FALSE(List.ApplyEnabled());

  // Refreshing empties the filter controls and loads the log again.
  List.tbRefreshClick();
  EXPECT_EQ(List.LevelFilter(), LEVEL_FILTER_ALL);
  EXPECT_EQ(List.TextFilter(), "");
  // Automatic filtering is still off here, so the six rows come from the reload itself.
  EXPECT_EQ(List.VisibleCount(), 6);
}

TEST_F(EventListTest, NewEventsGoOnTopWhileTheViewerIsVisible) {
  Log3(1, "", "before");
  Log3(0, "10.0.0.1", "hidden traffic");
  // The list takes in new events only while the viewer is visible, so these three exist in the
  // file alone.
  Log3(1, "", "never seen");  // not opened yet: the list holds nothing
  EXPECT_EQ(List.TotalCount(), 0);
  EXPECT_TRUE(Changes.empty());

  ASSERT_TRUE(List.ShowEventLog());
  List.SetLevelFilter(1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Ostrel|never seen", "Ostrel|before"}));
  // Drops the notices from loading and filtering, so that the next check sees just the insertion.
  Changes.clear();

  // A level the filter hides is shown on top all the same, until the filter is
  // applied again.
  Log3(0, "10.0.0.9", "Nowe połączenie.");
  EXPECT_EQ(Changes, std::vector<TEventListChange>{TEventListChange::Inserted});
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"10.0.0.9|Nowe połączenie.", "Ostrel|never seen", "Ostrel|before"}));
  // Three loaded records and the new one make 4 in total; two rows passed the filter and the new
  // one was added unfiltered, which makes 3 visible.
  EXPECT_EQ(List.TotalCount(), 4);
  EXPECT_EQ(List.VisibleCount(), 3);
  Log3(1, "", "after");
  EXPECT_EQ(List.Row(0).Text, "after");
  EXPECT_EQ(List.Row(1).Text, "Nowe połączenie.");
  // Applying the filter afresh hides the level 0 event that had been let in on top, and "after",
  // of level 1, stays.
  List.ApplyFilter();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Ostrel|after", "Ostrel|never seen", "Ostrel|before"}));

  // Closed, the viewer drops everything and hears no more events.
  List.tbCloseClick();
  EXPECT_EQ(FrontEnd.Pumps, 1);
  EXPECT_FALSE(List.Visible());
  EXPECT_EQ(Changes.back(), TEventListChange::Closed);
  Changes.clear();
  Log3(2, "", "later");
  EXPECT_TRUE(Changes.empty());
  EXPECT_EQ(List.TotalCount(), 0);
  EXPECT_TRUE(List.Records().empty());
  // The file went on growing whatever the viewer did: three events before it opened, two while it
  // was open and one after it closed.
  EXPECT_EQ(Log.EventLogCount(), 6);
}

TEST_F(EventListTest, ADamagedFileShowsItsMessageAndAnEmptyList) {
  for (int i = 0; i < 3; ++i) Log3(3, "", "e");
  std::string f = ReadFile("events.log");
  // The level is the first byte of a record, and record 1 starts at byte 133. The cipher is a
  // plain XOR, so changing the stored byte by 6 changes the level by 6 too: 3 ^ 6 = 5, above the
  // highest valid level, 4.
  f[133] = char(f[133] ^ 6);  // record 1 deciphers to level 5
  WriteFile("events.log", f);

  // Damage does not keep the viewer shut: it opens with an empty list, and even the intact records
  // 0 and 2 are left out.
  EXPECT_TRUE(List.ShowEventLog());
  EXPECT_EQ(Shown, 1);
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text,
            "Wystąpił błąd podczas wczytywania danych, prawdopodobnie plik został uszkodzony.");
  EXPECT_EQ(UI.Shown[0].Title, "Ostrel");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(List.RowCount(), 0);
  EXPECT_EQ(List.TotalCount(), 0);
  EXPECT_EQ(Changes, std::vector<TEventListChange>{TEventListChange::Loaded});
  // A log written with another passphrase reads the same way.
  TEventLog other(Dir, "other");
  // Both logs use the same file in Dir and differ only in passphrase. The file is written anew
  // with one record by Log, so the second message comes from otherList failing to read it.
  TEventList otherList(other, UI, FrontEnd, Reactor);
  ASSERT_EQ(Log.ClearEventLog(), 0);
  Log3(1, "", "x");
  EXPECT_TRUE(otherList.ShowEventLog());
  EXPECT_EQ(UI.Shown.size(), 2u);
  EXPECT_EQ(otherList.TotalCount(), 0);
}

TEST_F(EventListTest, ClearingAsksFirst) {
  Log3(1, "", "a");
  Log3(1, "", "b");
  ASSERT_TRUE(List.ShowEventLog());
  // Refusing must leave both the file and the loaded list as they were.
  UI.Answer = TMsgResult::No;
  List.tbClearClick();
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text, "Czy chcesz wyczyścić dziennik zdarzeń?");
  EXPECT_EQ(UI.Shown[0].Title, "Ostrel");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Question);
  EXPECT_EQ(UI.Shown[0].Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(Log.EventLogCount(), 2);
  EXPECT_EQ(List.TotalCount(), 2);

  UI.Answer = TMsgResult::Yes;
  // Set so that the check below can tell that clearing also puts the level filter back to showing
  // everything.
  List.SetLevelFilter(3);
  List.tbClearClick();
  // The count covers both clicks, the refused one and the confirmed one.
  EXPECT_EQ(FrontEnd.Pumps, 2);
  // Clearing empties the file and does not delete it, so the log can still be opened afterwards.
  EXPECT_TRUE(std::filesystem::exists(Log.LogPath()));
  EXPECT_EQ(Log.EventLogSize(), 0);
  EXPECT_EQ(List.TotalCount(), 0);
  EXPECT_EQ(List.LevelFilter(), LEVEL_FILTER_ALL);
}

TEST_F(EventListTest, VerifyListsDamagedRecordsByPosition) {
  Now = EncodeDateTime(2024, 3, 5, 14, 7, 9);
  for (int i = 0; i < 310; ++i) Log.LogEvent(0, "10.0.0.1", "req " + std::to_string(i));
  // One description byte of records 1 and 300: "req 1" -> "seq 1".
  FlipByte(Log.LogPath(), 1 * 133 + 31);
  FlipByte(Log.LogPath(), 300 * 133 + 31);
  // An old report has to be replaced, or its line would stand before the new ones.
  WriteFile("events_invalid.txt", "from an earlier check\n");

  ASSERT_TRUE(List.ShowEventLog());
  EXPECT_TRUE(UI.Shown.empty());  // the checksum is not tested while reading
  ASSERT_EQ(List.TotalCount(), 310);
  List.VerifyEventLog();

  // The first number counts the findings from 1, while the second is the record's position in the
  // file counted from 0, oldest first. The source, date and text are those of the damaged record
  // as it reads now.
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

TEST_F(EventListTest, VerifyWithoutDamageOrRecords) {
  List.VerifyEventLog();  // nothing loaded: nothing happens
  EXPECT_TRUE(UI.Shown.empty());

  Log.LogEvent(1, "", "fine");
  // A report left by an earlier check must disappear when the log proves sound, as it would speak
  // of damage that is not there.
  WriteFile("events_invalid.txt", "stale");
  ASSERT_TRUE(List.ShowEventLog());
  List.VerifyEventLog();
  EXPECT_FALSE(std::filesystem::exists(Path("events_invalid.txt")));
  ASSERT_EQ(UI.Shown.size(), 1u);
  // The spaces at the end belong to the message.
  EXPECT_EQ(UI.Shown[0].Text, "Nie znaleziono błędów.       ");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Information);
}
