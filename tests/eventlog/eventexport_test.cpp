// The export of the viewer's visible rows over a real events.log: the filter
// text, the rows and their order, the progress, escaping, and failures.
#include <stdlib.h>

#include <regex>

#include "panel/ctrlEventExport.h"
#include "panel/ctrlEventList.h"
#include "platform/ctrlReactor.h"
#include "tests/eventlog/fixture.h"

namespace {

// Pending messages handled during the export: what the test wants to happen
// meanwhile.
class TScriptedFrontEnd : public TFrontEnd {
 public:
  // The export calls this from within Run, so OnPump acts in the middle of an export under way.
  // Pumps goes up even with no hook set, and an empty function has to be skipped because calling
  // one throws std::bad_function_call.
  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump();
  }
  void Quit() override {}
  void Terminate() override {}
  int Pumps = 0;
  std::function<void()> OnPump;
};

// Builds the list over the base fixture's Log and UI, and the export over that list. A test logs
// its events, opens the list with ShowEventLog, sets filters if it needs them, then calls Run and
// reads out.htm back.
class EventExportTest : public EventLogTest {
 protected:
  void SetUp() override {
    EventLogTest::SetUp();
    setenv("LC_ALL", "C", 1);
    // The creation time comes from this clock and the event dates from Now, so 12:05 in the page
    // can only be the export's own time.
    Export.Clock = [] { return EncodeDateTime(2024, 1, 1, 12, 5, 0); };
    Export.Progress = [this](const std::string& p) { Progress.push_back(p); };
  }

  std::string Run() { return Export.Run(Path("out.htm")); }
  // The exported item rows, top to bottom, as "class|name|date|desc".
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    // The lazy groups stop at the first closing tag, which works because a "<" inside a text is
    // escaped. A row that departs from this markup is skipped silently, so the tests compare the
    // number of items or the whole list too.
    static const std::regex row(
        "<tr><td class=\"(e\\d)\" width=\"15%\" nowrap>(.*?)</td><td class=\"e\\d\" width=\"15%\" "
        "nowrap>(.*?)</td><td class=\"e\\d\" width=\"70%\">(.*?)</td></tr>\r\n");
    // The regex iterators point into this string, so it needs a name that lives through the loop;
    // a temporary would leave them dangling.
    std::string html = ReadFile("out.htm");
    for (std::sregex_iterator i(html.begin(), html.end(), row), end; i != end; ++i)
      items.push_back((*i)[1].str() + "|" + (*i)[2].str() + "|" + (*i)[3].str() + "|" + (*i)[4].str());
    return items;
  }
  // Gives the text after the first Before up to the next After. Without Before it gives
  // "<missing>", which fails a comparison readably; without After the length is clamped and the
  // rest of Text comes back.
  static std::string Between(const std::string& Text, const std::string& Before, const std::string& After) {
    size_t a = Text.find(Before);
    if (a == std::string::npos) return "<missing>";
    a += Before.size();
    return Text.substr(a, Text.find(After, a) - a);
  }

  // Members are built in this order: the list takes FrontEnd and Reactor, and the export takes the
  // list, so each must stand after what it is given.
  TReactor Reactor;
  TScriptedFrontEnd FrontEnd;
  TEventList List{Log, UI, FrontEnd, Reactor};
  TEventExport Export{List};
  std::vector<std::string> Progress;
};

}  // namespace

// Levels 0 to 3 select one kind of event and 4 selects them all. In the last row "{" becomes
// "&#123;", so a typed {DATE} cannot pass for a field of the template, while "}" and the
// apostrophe stay as they are.
TEST(EventExportText, FilterTextAndEscaping) {
  struct Case {
    int level;
    std::string text, expected;
  } cases[] = {
      {0, "", "Wybrano tylko zwykłe zdarzenia."},
      {1, "", "Wybrano tylko zdarzenia programu."},
      {2, "", "Wybrano tylko zwykłe błędy."},
      {3, "", "Wybrano tylko błędy krytyczne."},
      {4, "", "Wybrano wszystkie zdarzenia."},
      {2, "404", "Wybrano tylko zwykłe błędy, zawierające ciąg znaków \"404\"."},
      {4, "<b>\"{DATE}\" & 'x'",
       "Wybrano wszystkie zdarzenia, zawierające ciąg znaków \"&lt;b&gt;&quot;&#123;DATE}&quot; &amp; "
       "'x'\"."},
  };
  for (const auto& c : cases) EXPECT_EQ(EventFilterText(c.level, c.text), c.expected) << c.level << c.text;
}

TEST(EventExportText, TemplatesAreUtf8WithCrLfLines) {
  for (const char* name : {"event_header", "event_item", "event_footer"}) {
    std::string t = EventTemplate(name);
    ASSERT_FALSE(t.empty()) << name;
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n") << name;
    // Finds a line feed that follows anything but a carriage return.
    EXPECT_EQ(std::regex_search(t, std::regex("[^\r]\n")), false) << name;
  }
  std::string header = EventTemplate("event_header");
  EXPECT_NE(header.find("charset=utf-8"), std::string::npos);
  EXPECT_NE(header.find("<title>Dziennik zdarzeń programu Ostrel</title>"), std::string::npos);
  EXPECT_EQ(EventTemplate("event_other"), "");
}

TEST_F(EventExportTest, ElevenVisibleRowsNewestFirstWithProgress) {
  for (int i = 0; i < 12; ++i) {
    // Event i falls on March 1 + i at 08:i, so each date names its event: number 11 is 12 March,
    // 08:11. The 30 seconds do not appear in the exported dates.
    Now = EncodeDateTime(2024, 3, 1 + i, 8, i, 30);
    const std::string method = i == 4 ? "POST" : "GET";
    ASSERT_EQ(Log.LogEvent(uint8_t(i % 4), "10.0.0." + std::to_string(i), method + " /" + std::to_string(i)),
              0);
  }
  ASSERT_TRUE(List.ShowEventLog());
  // The lower-case filter still matches "GET", so only event 4, the POST, drops out and 11 of 12
  // rows stay.
  List.SetTextFilter("get");
  ASSERT_EQ(List.VisibleCount(), 11);

  ASSERT_EQ(Run(), "");
  std::string html = ReadFile("out.htm");
  EXPECT_EQ(Between(html, "Data utworzenia:</td><td>", "</td>"), "Monday, 01 January 2024, godzina 12:05");
  EXPECT_NE(html.find("<td>11 z 12</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>Wybrano wszystkie zdarzenia, zawierające ciąg znaków \"get\".</td>"),
            std::string::npos);
  std::vector<std::string> items = Items();
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items.front(), "e3|10.0.0.11|12 March 2024, 08:11|GET /11");
  EXPECT_EQ(items[7], "e3|10.0.0.3|04 March 2024, 08:03|GET /3");  // POST /4 left out
  EXPECT_EQ(items.back(), "e0|10.0.0.0|01 March 2024, 08:00|GET /0");
  // The header first, the footer last, nothing left unfilled.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // "</html>" and the line end make nine characters.
  EXPECT_EQ(html.substr(html.size() - 9), "</html>\r\n");
  EXPECT_FALSE(std::regex_search(html, std::regex("\\{[A-Z]+\\}")));

  // The figures fit one report for every tenth row, as index / (rows - 1): with 11 rows, 0/10 and
  // 10/10. Messages are pumped just as often, hence two pumps.
  EXPECT_EQ(Progress, (std::vector<std::string>{"0.00%", "100.00%"}));
  EXPECT_EQ(FrontEnd.Pumps, 2);
}

TEST_F(EventExportTest, LevelFilterAndClientTextsEscaped) {
  ASSERT_EQ(Log.LogEvent(0, "10.0.0.1", "GET / HTTP/1.1"), 0);
  // The source is shaped like a template field and the text holds markup, so both columns have to
  // be escaped before they reach the page.
  ASSERT_EQ(Log.LogEvent(2, "{EDESC}", "GET /<script>alert(1)</script> HTTP/1.1 & \"'"), 0);
  ASSERT_TRUE(List.ShowEventLog());
  List.SetLevelFilter(2);

  ASSERT_EQ(Run(), "");
  std::string html = ReadFile("out.htm");
  EXPECT_NE(html.find("<td>Wybrano tylko zwykłe błędy.</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>1 z 2</td>"), std::string::npos);
  EXPECT_EQ(Items(),
            std::vector<std::string>{"e2|&#123;EDESC}|01 January 2024, 12:00|GET "
                                     "/&lt;script&gt;alert(1)&lt;/script&gt; HTTP/1.1 &amp; &quot;'"});
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // One visible row: no progress to show.
  EXPECT_TRUE(Progress.empty());
}

TEST_F(EventExportTest, TheFileIsReplacedNotAppended) {
  // Far longer than the new page, so a file written over without being cut would keep a tail of
  // x's, which the size and the search for eleven in a row would show.
  WriteFile("out.htm", std::string(100000, 'x'));
  // Clearing creates an empty log, and ShowEventLog needs a file to exist before it opens the
  // list.
  ASSERT_EQ(Log.ClearEventLog(), 0);
  ASSERT_TRUE(List.ShowEventLog());
  ASSERT_EQ(Run(), "");
  std::string html = ReadFile("out.htm");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_LT(html.size(), 100000u);
  EXPECT_EQ(html.find('x' + std::string(10, 'x')), std::string::npos);
  EXPECT_NE(html.find("<td>0 z 0</td>"), std::string::npos);
  EXPECT_TRUE(Items().empty());
}

TEST_F(EventExportTest, FailuresAreReportedWithTheFileClosed) {
  ASSERT_EQ(Log.LogEvent(0, "a", "b"), 0);
  ASSERT_TRUE(List.ShowEventLog());
  // The first path fails on opening, as its folder is missing. /dev/full opens normally but
  // refuses the data with "no space left", so the error comes from writing.
  struct Case {
    std::string file, start;
  } cases[] = {
      {Path("missing/out.htm"), "Nie można utworzyć pliku \"" + Path("missing/out.htm") + "\". "},
      {"/dev/full", "Błąd zapisu do pliku \"/dev/full\". "},
  };
  for (const auto& c : cases) {
    std::string error = Export.Run(c.file);
    // Only the start is compared, since the system's reason after it depends on the platform.
    EXPECT_EQ(error.substr(0, c.start.size()), c.start) << error;
    EXPECT_GT(error.size(), c.start.size()) << "the system's reason follows";
  }
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(EventExportTest, EventsLoggedMeanwhileJoinTheListNotTheFile) {
  for (int i = 0; i < 25; ++i) ASSERT_EQ(Log.LogEvent(0, "c" + std::to_string(i), "GET /"), 0);
  ASSERT_TRUE(List.ShowEventLog());
  // Each pump puts one more event on top of the list, which moves the rows still to be exported
  // one place down.
  FrontEnd.OnPump = [this] { ASSERT_EQ(Log.LogEvent(1, "", "Serwer został zatrzymany."), 0); };

  ASSERT_EQ(Run(), "");
  std::vector<std::string> items = Items();
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items.front().substr(0, 7), "e0|c24|");
  EXPECT_EQ(items.back().substr(0, 6), "e0|c0|");
  // 25 rows report at rows 0, 10 and 20: 0/24, 10/24 = 41.67% and 20/24 = 83.33%. Those three
  // pumps log three events, so the list ends with 28 while the file keeps its 25.
  EXPECT_EQ(Progress, (std::vector<std::string>{"0.00%", "41.67%", "83.33%"}));
  EXPECT_EQ(List.TotalCount(), 28);
  EXPECT_EQ(List.Row(0).Text, "Serwer został zatrzymany.");
  EXPECT_NE(ReadFile("out.htm").find("<td>25 z 25</td>"), std::string::npos);
}

TEST_F(EventExportTest, ALogReloadedMeanwhileStopsTheExport) {
  for (int i = 0; i < 25; ++i) ASSERT_EQ(Log.LogEvent(0, "c", "GET /"), 0);
  ASSERT_TRUE(List.ShowEventLog());
  // The control panel opens the viewer anew after the log was emptied.
  FrontEnd.OnPump = [this] {
    // From here the rows the export was going through are gone, so it has to stop with an error
    // and not read on by index.
    ASSERT_EQ(Log.ClearEventLog(), 0);
    List.ShowEventLog();
  };
  EXPECT_EQ(Run(), "Lista zdarzeń została wczytana ponownie podczas eksportu.");
  EXPECT_EQ(List.TotalCount(), 0);
  // The first row was already written when the list changed, and the unfinished file is left in
  // place.
  EXPECT_EQ(Items().size(), 1u);
}
