// The event viewer window over a real events.log written by the store: its
// shape, the filter controls, new events, clearing, closing, the keys, a
// damaged level met while drawing, and the export through the save dialog.
#include "ui/Events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "panel/ctrlEventList.h"
#include "platform/ctrlReactor.h"
#include "tests/eventlog/fixture.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/QtLoop.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

namespace {

// What the window shows each time the export hands pending messages over.
class TWatchingFrontEnd : public TFrontEnd {
 public:
  // Takes one sample per call and runs no Qt events itself. Both vectors grow together, so
  // Enabled[i] belongs to Progress[i].
  void ProcessMessages() override {
    if (!Form) return;
    Progress.push_back(Form->StatusPanel(4)->text().toStdString());
    Enabled.push_back(Form->isEnabled());
  }
  void Quit() override {}
  void Terminate() override {}
  // Null until SetUp fills it in, because the front end is built before the window; calls made
  // until then leave no sample.
  TfrmEvents* Form = nullptr;
  std::vector<std::string> Progress;
  std::vector<bool> Enabled;
};

// gtest builds a new instance for each test, so every test starts with a temporary folder without
// a log file and a window not yet shown.
class EventsWindow : public TQtSuite {
 protected:
  void SetUp() override {
    setenv("LC_ALL", "C", 1);
    // Events are stamped with Now, which no test moves, so the date column can be compared as
    // exact text.
    Log.Clock = [this] { return Now; };
    FrontEnd.Form = &Form;
  }
  // The opener outlives a test, and KeysAndHelp installs one that refers to its local vector, so
  // it has to be dropped here.
  void TearDown() override { SetShellOpener(nullptr); }

  // ASSERT_EQ leaves only this helper: after a failed write the calling test is marked as failed
  // but runs on.
  void Event(uint8_t Level, const std::string& Source, const std::string& Text) {
    ASSERT_EQ(Log.LogEvent(Level, Source, Text), 0);
  }
  std::string Cell(int Row, int Column) const {
    // Asks the model, not the view, so the column is the logical one, wherever the user may have
    // moved its section.
    return Form.stEvents()->model()->index(Row, Column).data().toString().toStdString();
  }
  // Source|Text of the rows the view shows, top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < Form.stEvents()->model()->rowCount(); ++i)
      rows.push_back(Cell(i, 0) + "|" + Cell(i, 2));
    return rows;
  }
  // The number of all events, then of the visible ones; panels 0 and 2 hold the captions for them.
  std::pair<std::string, std::string> Counters() const {
    return {Form.StatusPanel(1)->text().toStdString(), Form.StatusPanel(3)->text().toStdString()};
  }
  // Reads the bytes as they are; a file that cannot be opened gives an empty string, so the checks
  // on its contents fail.
  std::string File(const std::string& Name) const {
    std::ifstream f(Temp / Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }

  // The members stand in order of dependence: Log needs the folder's path, List takes the four
  // before it, and Form takes List. Destruction runs backwards, so the window goes first and the
  // folder last.
  TTempDir Temp;
  TDateTime Now = EncodeDateTime(2024, 5, 17, 9, 30, 0);
  TEventLog Log{Temp.Path(), DEFAULT_EVENT_LOG_PASSPHRASE};
  TRecordingUI UI;
  TReactor Reactor;
  TWatchingFrontEnd FrontEnd;
  TEventList List{Log, UI, FrontEnd, Reactor};
  TfrmEvents Form{List, UI};
};

}  // namespace

TEST_F(EventsWindow, ShapeCaptionsAndHints) {
  EXPECT_FALSE(Form.isVisible());
  EXPECT_EQ(Form.windowTitle(), "Dziennik zdarzeń programu Ostrel");
  QAbstractItemModel* model = Form.stEvents()->model();
  ASSERT_EQ(model->columnCount(), 3);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Zdarzenie");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Data (czas lokalny)");
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Opis");
  EXPECT_EQ(Form.stEvents()->columnWidth(0), 120);
  EXPECT_GE(Form.stEvents()->columnWidth(1), 150);
  EXPECT_TRUE(Form.stEvents()->horizontalHeader()->stretchLastSection());
  EXPECT_TRUE(Form.stEvents()->horizontalHeader()->sectionsMovable());

  const std::pair<QWidget*, const char*> hints[] = {
      {Form.tbExport(), "Eksportuj widoczne zdarzenia..."},
      {Form.cbLevel(), "Filtruj ze względu na rodzaj zdarzenia\n(Pusty - brak filtrowania)"},
      {Form.edFilter(), "Filtruj ze względu na występujący ciąg znaków\n(Pusty - brak filtrowania)"},
      {Form.cbAuto(), "Automatycznie zastosuj filtr po jego zmianie"},
      {Form.tbApply(), "Zastosuj filtr"},
      {Form.tbRefresh(), "Odśwież podgląd dziennika zdarzeń"},
      {Form.tbClear(), "Wyczyść dziennik"},
      {Form.tbHelp(), "Wyświetl Pomoc dziennika zdarzeń"},
      {Form.tbClose(), "Zamknij dziennik"},
  };
  for (const auto& [widget, hint] : hints) EXPECT_EQ(widget->toolTip(), QString::fromUtf8(hint)) << hint;

  // The level box: five icons, "every level" first chosen. Each differs from
  // every other in a good part of its pixels, in grey as well as in colour.
  ASSERT_EQ(Form.cbLevel()->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Form.cbLevel()->itemIcon(i).isNull()) << i;
  // The image keeps its colours and alpha; the grey values are worked out by qGray in the
  // comparison.
  auto grey = [&](int Level) {
    return Form.cbLevel()->itemIcon(Level).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  for (int a = 0; a < 5; ++a)
    for (int b = a + 1; b < 5; ++b) {
      QImage x = grey(a), y = grey(b);
      int differ = 0;
      for (int py = 0; py < 16; ++py)
        for (int px = 0; px < 16; ++px) {
          QRgb p = x.pixel(px, py), q = y.pixel(px, py);
          // Alpha is compared too, so a pixel counts when one icon is drawn there and the other is
          // clear, even if their greys agree.
          if (std::abs(qGray(p) - qGray(q)) > 40 || std::abs(qAlpha(p) - qAlpha(q)) > 100) ++differ;
        }
      // Integer division makes the limit 25, so at least 26 of the 256 pixels must differ for each
      // of the ten pairs.
      EXPECT_GT(differ, 16 * 16 / 10) << a << " and " << b;
    }
  EXPECT_EQ(Form.cbAuto()->text(), "Auto");
  // Index 4 is the entry for every level; the indexes below it choose a single level, as in index
  // 2 for level 2.
  EXPECT_EQ(Form.cbLevel()->currentIndex(), 4);
  EXPECT_TRUE(Form.edFilter()->text().isEmpty());
  EXPECT_TRUE(Form.cbAuto()->isChecked());
  EXPECT_FALSE(Form.tbApply()->isEnabled());
  EXPECT_EQ(Form.StatusPanel(0)->text(), "Wszystkich zdarzeń:");
  EXPECT_EQ(Form.StatusPanel(2)->text(), "  Widocznych zdarzeń:");
}

TEST_F(EventsWindow, OpensOnlyOverALogFileAndAZeroByteLogIsEmpty) {
  EXPECT_FALSE(List.ShowEventLog());
  EXPECT_FALSE(Form.isVisible());
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text, "Dziennik zdarzeń programu jest pusty.");

  // Clearing where no log exists leaves a file of zero bytes. That is enough for the viewer to
  // open, since it asks for a file and not for events.
  ASSERT_EQ(Log.ClearEventLog(), 0);
  ASSERT_TRUE(List.ShowEventLog());
  EXPECT_TRUE(Form.isVisible());
  EXPECT_EQ(Form.stEvents()->model()->rowCount(), 0);
  EXPECT_EQ(Counters(), std::make_pair(std::string("0"), std::string("0")));
}

TEST_F(EventsWindow, RowsAndFilterControls) {
  Event(0, "10.0.0.1", "GET /index.htm HTTP/1.1");
  Event(2, "10.0.0.2", "Błąd 404: /brak");
  Event(1, "", "Serwer został pomyślnie uruchomiony.");
  Event(0, "get-host", "POST /form HTTP/1.1");
  ASSERT_TRUE(List.ShowEventLog());
  // The newest event comes first, and the one logged with an empty source is shown under the
  // program's name.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "get-host|POST /form HTTP/1.1", "Ostrel|Serwer został pomyślnie uruchomiony.",
                        "10.0.0.2|Błąd 404: /brak", "10.0.0.1|GET /index.htm HTTP/1.1"}));
  EXPECT_EQ(Cell(0, 1), "17 May 2024, 09:30:00");
  EXPECT_EQ(Counters(), std::make_pair(std::string("4"), std::string("4")));

  // "get" in the source or the description, any case; never the date.
  Form.edFilter()->setText("get");
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"get-host|POST /form HTTP/1.1", "10.0.0.1|GET /index.htm HTTP/1.1"}));
  EXPECT_EQ(Counters(), std::make_pair(std::string("4"), std::string("2")));
  Form.edFilter()->setText("May");
  EXPECT_TRUE(Rows().empty());

  // Without cbAuto a change waits for tbApply.
  Form.edFilter()->clear();
  // The text was cleared while cbAuto was still on, so all four rows are back before automatic
  // filtering stops.
  Form.cbAuto()->setChecked(false);
  Form.cbLevel()->setCurrentIndex(2);
  EXPECT_TRUE(Form.tbApply()->isEnabled());
  EXPECT_EQ(Rows().size(), 4u);
  Form.tbApply()->click();
  EXPECT_FALSE(Form.tbApply()->isEnabled());
  EXPECT_EQ(Rows(), std::vector<std::string>{"10.0.0.2|Błąd 404: /brak"});

  // Refresh empties the filter controls and shows every row.
  Form.edFilter()->setText("404");
  // cbAuto is still off, so "404" was only waiting while level 2 was in force; refresh drops both
  // the waiting text and the applied level.
  Form.tbRefresh()->click();
  EXPECT_EQ(Form.cbLevel()->currentIndex(), 4);
  EXPECT_TRUE(Form.edFilter()->text().isEmpty());
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(Counters(), std::make_pair(std::string("4"), std::string("4")));
}

TEST_F(EventsWindow, ANewEventHiddenByTheFilterStaysOnTopUntilTheFilterIsApplied) {
  Event(2, "php", "Błąd modułu");
  Event(0, "10.0.0.1", "GET /");
  ASSERT_TRUE(List.ShowEventLog());
  Form.cbAuto()->setChecked(false);
  Form.cbLevel()->setCurrentIndex(2);
  Form.tbApply()->click();
  ASSERT_EQ(Rows(), std::vector<std::string>{"php|Błąd modułu"});

  // Level 0 does not pass the applied filter for level 2, yet the row is added: three events in
  // all, two of them visible.
  Event(0, "10.0.0.9", "GET /nowy");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"10.0.0.9|GET /nowy", "php|Błąd modułu"}));
  EXPECT_EQ(Counters(), std::make_pair(std::string("3"), std::string("2")));

  // Applying left tbApply disabled, and click() does nothing on a disabled button. Moving the
  // level to 3 and back ends on the same filter, but the change enables the button again.
  Form.cbLevel()->setCurrentIndex(3);
  Form.cbLevel()->setCurrentIndex(2);
  Form.tbApply()->click();
  EXPECT_EQ(Rows(), std::vector<std::string>{"php|Błąd modułu"});
  // The filter takes the row out of the view but not out of the records, so the total stays at
  // three.
  EXPECT_EQ(Counters(), std::make_pair(std::string("3"), std::string("1")));
}

TEST_F(EventsWindow, ClearAsksAndOnYesEmptiesFileAndList) {
  Event(0, "a", "b");
  Event(0, "c", "d");
  ASSERT_TRUE(List.ShowEventLog());
  Form.tbClear()->click();  // No
  // 266 bytes is what these two events take up in the log, so the figure has to follow any change
  // to the stored format or to the texts above.
  EXPECT_EQ(std::filesystem::file_size(Log.LogPath()), 266u);
  EXPECT_EQ(Rows().size(), 2u);

  UI.Answer = TMsgResult::Yes;
  // Gives Clear a filter to reset; with an empty box the check on edFilter below would prove
  // nothing.
  Form.edFilter()->setText("b");
  Form.tbClear()->click();
  ASSERT_EQ(UI.Shown.size(), 2u);
  EXPECT_EQ(UI.Shown[1].Text, "Czy chcesz wyczyścić dziennik zdarzeń?");
  EXPECT_EQ(UI.Shown[1].Buttons, TMsgButtons::YesNo);
  // The file must be emptied, not removed, because the viewer refuses to open without one.
  ASSERT_TRUE(std::filesystem::exists(Log.LogPath()));
  EXPECT_EQ(std::filesystem::file_size(Log.LogPath()), 0u);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Form.edFilter()->text().isEmpty());
  EXPECT_EQ(Counters(), std::make_pair(std::string("0"), std::string("0")));
}

TEST_F(EventsWindow, ClosingDropsRowsAndRecords) {
  // Each lambda has a type of its own; the unary plus turns both into plain function pointers, so
  // that the list has one element type.
  for (auto close : {+[](TfrmEvents& f) { f.tbClose()->click(); }, +[](TfrmEvents& f) { f.close(); }}) {
    Event(0, "a", "b");
    ASSERT_TRUE(List.ShowEventLog());
    ASSERT_FALSE(Rows().empty());
    close(Form);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_FALSE(List.Visible());
    EXPECT_TRUE(List.Records().empty());
    EXPECT_TRUE(Rows().empty());
    // Written to the log but kept out of the closed viewer. The second pass therefore opens over
    // three events, which is why the rows are only checked for not being empty.
    Event(0, "later", "not shown");
    EXPECT_TRUE(Rows().empty());
  }
}

TEST_F(EventsWindow, KeysAndHelp) {
  std::vector<std::string> opened;
  // Stands in for the system's opener, so the addresses are collected and no browser starts.
  SetShellOpener([&opened](const std::string& url) { opened.push_back(url); });
  Event(1, "", "x");
  ASSERT_TRUE(List.ShowEventLog());
  QTest::keyClick(Form.stEvents(), Qt::Key_F1);
  Form.tbHelp()->click();
  ASSERT_EQ(opened.size(), 2u);
  for (const auto& url : opened) EXPECT_EQ(url, HelpUrl(GetProgramPath(), "events.htm"));

  // The key goes to the filter box, as F1 went to the table: the window's keys have to work with
  // the focus in a child.
  QTest::keyClick(Form.edFilter(), Qt::Key_F8);
  ASSERT_EQ(UI.Shown.size(), 1u);
  EXPECT_EQ(UI.Shown[0].Text, "Nie znaleziono błędów.       ");
}

TEST_F(EventsWindow, ALevelOutsideTheRangeMetWhileDrawingClosesTheViewer) {
  Event(0, "a", "b");
  ASSERT_TRUE(List.ShowEventLog());
  // Handed straight to the list, not logged through Log. The levels in use are 0 to 3, so 7 has no
  // place among them.
  List.NewEvent(MakeEventRecord(7, Now, "x", "y"));
  // grab paints the window at once, and the bad level is met only when its row is drawn.
  Form.grab();
  // The message need not be up when grab returns, so the loop runs until it arrives.
  ASSERT_TRUE(SpinUntil([this] { return !UI.Shown.empty(); }));
  EXPECT_EQ(UI.Shown[0].Text,
            "Wystąpił błąd podczas wczytywania danych, prawdopodobnie plik został uszkodzony.");
  EXPECT_EQ(UI.Shown[0].Icon, TMsgIcon::Error);
  EXPECT_FALSE(Form.isVisible());
  EXPECT_FALSE(List.Visible());
  EXPECT_TRUE(List.Records().empty());
}

TEST_F(EventsWindow, ExportThroughTheSaveDialog) {
  for (int i = 0; i < 11; ++i)
    Event(uint8_t(i % 4), "10.0.0." + std::to_string(i), "GET /" + std::to_string(i));
  ASSERT_TRUE(List.ShowEventLog());

  // Cancelled: nothing written.
  WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  Form.tbExport()->click();
  EXPECT_FALSE(std::filesystem::exists(Temp / "lista.htm"));
  // The cancelled click may have left samples of its own; without clearing them the sequences
  // compared below would not be the second click's alone.
  FrontEnd.Progress.clear();
  FrontEnd.Enabled.clear();

  WhenModal<QFileDialog>([this](QFileDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Eksportuj listę widocznych zdarzeń do pliku HTML:");
    EXPECT_EQ(d->nameFilters(), QStringList{"Pliki HTML (*.htm *.html)"});
    EXPECT_EQ(d->defaultSuffix(), "htm");
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    // The name has no suffix on purpose: the dialog's default suffix turns "lista" into the
    // lista.htm read below.
    d->selectFile(QString::fromStdString(Temp / "lista"));
    static_cast<QDialog*>(d)->accept();  // QFileDialog's own accept checks the name
  });
  Form.tbExport()->click();
  std::string html = File("lista.htm");
  int items = 0;
  // Counts table rows by the start of their first cell, whatever follows the "e" in the class
  // name; searching on from at + 1 keeps a match from being found twice.
  for (size_t at = html.find("<tr><td class=\"e"); at != std::string::npos;
       at = html.find("<tr><td class=\"e", at + 1))
    ++items;
  EXPECT_EQ(items, 11);
  EXPECT_NE(html.find("<td>11 z 11</td>"), std::string::npos);
  // The progress panel on the way, the window disabled meanwhile; afterwards
  // it is cleared and the window enabled.
  EXPECT_EQ(FrontEnd.Progress, (std::vector<std::string>{"", "0.00%", "100.00%", "100.00%"}));
  // Read in pairs with Progress: the window is still enabled at the first sample, with the panel
  // empty, and disabled at the three that show a percentage.
  EXPECT_EQ(FrontEnd.Enabled, (std::vector<bool>{true, false, false, false}));
  EXPECT_TRUE(Form.StatusPanel(4)->text().isEmpty());
  EXPECT_TRUE(Form.isEnabled());
  EXPECT_TRUE(UI.Shown.empty());
}
