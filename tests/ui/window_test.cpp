// The control panel window over a real panel, reactor and server on
// 127.0.0.1: navigation, help, every setting bound to its control, the change
// handlers' marks, the module page (locked while the server runs), the
// address list, start and stop while clients download, the command codes, the
// statistics list, and every page laid out without clipping.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/ctrlServer.h"
#include "eventlog/Events.h"
#include "moduleapi/ctrlDialogLibrary.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlRegistry.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/QtLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/ostrelTestServer.h"
#include "tests/ui/QtPanelRig.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"
#include "ui/ctrlMain.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"

namespace {

// A machine with a known name and two addresses.
class TTestMachine : public TMachineInfo {
 public:
  // The tests compare whole lists and URLs with these exact strings, so changing one here means
  // changing the expected texts further down.
  std::string HostName() const override { return "stacja"; }
  std::vector<std::string> IpAddresses() const override { return {"192.168.1.10", "10.0.0.5"}; }
  // The listening list is expected to show this address, while the address list and the statistics
  // rows are expected to hold the host name and the two IPv4 addresses alone.
  std::vector<std::string> Ipv6Addresses() const override { return {"fd00::5"}; }
};

// Compared exactly with a control's Base colour, so a change of shade in the window has to be
// repeated here.
const QColor PINK(255, 187, 187);

// Reads the Active group whatever state the control is in, so the answer does not depend on
// whether the window has the focus at that moment.
QColor BaseColour(QWidget* W) { return W->palette().color(QPalette::Active, QPalette::Base); }

// Fixture for all the tests here. The bases supply the panel, the temporary folder and the
// reactor; this struct adds the window and a record of what it asked the shell to open.
struct PanelWindow : TQtSuite, TQtPanelRig<TTestMachine> {
  std::unique_ptr<TfrmOstrel> w;
  // Initialised from dir, which belongs to a base and is therefore already constructed.
  std::string root = dir.Path() + "/www";
  // URLs handed to the shell opener, in order. Tests clear it before an action and then compare
  // the whole content.
  std::vector<std::string> opened;

  // Builds the window first, gives it to ui as parent, and only then creates the panel.
  // Create(false) leaves the window hidden, which the command code test relies on; the other tests
  // call ShowWindow themselves.
  void SetUp() override {
    std::filesystem::create_directories(root);
    w = std::make_unique<TfrmOstrel>(panel);
    ui.SetParent(w.get());
    panel.Create(false);
    // Start() stores "0" as the port and reads the real one back afterwards, so port 0 has to be
    // allowed before any test starts the server.
    panel.Control().AllowPortZero = true;
    {
      // Lives just for this block, so these two writes fall under it and whatever the tests change
      // later does not.
      TUntracked quiet(panel.Settings());
      panel.Settings().SetText(TControl::edServerRoot, root);
      panel.Settings().SetText(TControl::cbAddress, "127.0.0.1");
    }
    // Replaces the real opener, so no browser starts. The lambda holds this fixture's address,
    // which is why TearDown takes it out again.
    SetShellOpener([this](const std::string& Url) { opened.push_back(Url); });
  }
  void TearDown() override {
    // Removed before anything is destroyed, so that no later call can reach a fixture that is
    // gone.
    SetShellOpener(nullptr);
    // The window was built over the panel, so it goes first, while the panel still exists.
    w.reset();
  }

  // A failed ASSERT in here leaves only this helper; the calling test carries on with its next
  // line.
  void ShowWindow() {
    w->ShowPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  }

  // Port 0 from the settings: the system picks a free one.
  uint16_t Start() {
    // Goes through the settings, as a user's entry would, and the click on the start button then
    // uses it. A test that calls Start() must not expect its own earlier port or listening address
    // to remain.
    panel.Settings().SetText(TControl::edPort, "0");
    panel.Settings().SetText(TControl::cbListen, "127.0.0.1");
    w->pgControl->btStart->click();
    EXPECT_TRUE(panel.Control().Active());
    // The bound port comes as text and is converted. ASSERT cannot be used in a function that
    // returns a value, so a failed start is reported by EXPECT and returns 0, which is no port a
    // server can be bound to.
    return panel.Control().Active() ? uint16_t(std::stoi(panel.Server().BoundPort())) : 0;
  }

  // Puts the profile list back to the defaults. Table tests call it in each round, because
  // otherwise the mark left by one case would make the next case's check pass by itself.
  void ChooseDefaults() {
    panel.Profiles().cbPresetClick(0);
    ASSERT_EQ(w->pgSettings->cbPreset->currentText(), "(Domyślne)");
  }
};

}  // namespace

TEST_F(PanelWindow, LinkLabelsAndTheMenuSelectTheirPage) {
  ShowWindow();
  struct {
    // The menu row and the page index are the same number, so one value serves for both checks.
    TURLLabel* Label;
    int Entry;
  } links[] = {{w->pgSettings->URLLabel1, 2},
               {w->pgSettings->URLLabel2, 4},
               {w->pgSettings->URLLabel3, 5},
               {w->pgSettings->URLLabel4, 6}};
  for (auto& l : links) {
    // The labels sit on page 1, so each round returns there to have the label visible. It also
    // means a click that does nothing is noticed, since none of the expected entries is 1.
    w->lbMenu->setCurrentRow(1);
    ASSERT_EQ(w->nbPanels->currentIndex(), 1);
    QTest::mouseClick(l.Label, Qt::LeftButton);
    EXPECT_EQ(w->lbMenu->currentRow(), l.Entry) << l.Label->text().toStdString();
    EXPECT_EQ(w->nbPanels->currentIndex(), l.Entry) << l.Label->text().toStdString();
    EXPECT_EQ(l.Label->cursor().shape(), Qt::PointingHandCursor);
  }
  // The page follows the menu, and the statistics know which one is shown.
  w->lbMenu->setCurrentRow(8);
  EXPECT_EQ(w->nbPanels->currentIndex(), 8);
  EXPECT_EQ(panel.Statistics().MenuIndex(), 8);
  // These labels move within the window; nothing may have gone to the shell opener.
  EXPECT_TRUE(opened.empty());
}

TEST_F(PanelWindow, F1OpensTheCurrentPagesHelpTopicWhicheverControlHasTheKey) {
  ShowWindow();
  // Indexed by page, so the order must follow the menu. There are ten entries and the loop reads
  // one per page: more pages need more anchors here.
  const char* topics[] = {"_panel",   "_ustawienia", "_polaczenia", "_serwer",     "_zabezpieczenia",
                          "_sciezki", "_moduly",     "_program",    "_statystyki", "_zdarzenia"};
  for (int page = 0; page < PAGE_COUNT; ++page) {
    w->lbMenu->setCurrentRow(page);
    opened.clear();
    // A key typed into a control of the page, not into the window itself.
    QWidget* target = page == 6 ? static_cast<QWidget*>(w->pgModules->lbPlugins) : w->lbMenu;
    QTest::keyClick(target, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u) << page;
    // For page 6 the topic is "panel.htm#_moduly", which HelpUrl turns into a full URL using the
    // program's path.
    EXPECT_EQ(opened[0], HelpUrl(GetProgramPath(), std::string("panel.htm#") + topics[page])) << page;
  }
  w->lbMenu->setCurrentRow(6);
  opened.clear();
  QTest::keyClick(w->pgModules->lbPlugins, Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].ends_with(".help/panel.htm#_moduly")) << opened[0];
  // One past the last of the ten topics: an index without a page gives the help page with no
  // anchor.
  EXPECT_STREQ(TfrmOstrel::HelpTopic(10), "panel.htm");
  // The maker's logo opens its site the same way.
  opened.clear();
  QTest::mouseClick(w->imNQXSoftware, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::string>{TfrmOstrel::MAKER_SITE});
}

// Typing into an edit runs its handler: pink when invalid, and the profile
// list marked "(Niestandardowe)"; correcting it gives the window colour back.
TEST_F(PanelWindow, TypingAnInvalidValueTurnsTheEditPinkAndMarksTheProfile) {
  ShowWindow();
  struct {
    // Edit receives the keys and Coloured is the widget whose background is examined. For the
    // editable address list both are its inner line edit.
    QLineEdit* Edit;
    QWidget* Coloured;
    const char* Bad;
    // In the last case this points into root, a fixture member that outlives the loop.
    const char* Good;
  } cases[] = {
      {w->pgConnections->edPort, w->pgConnections->edPort, "8a", "8080"},
      {w->pgConnections->edMaxClient, w->pgConnections->edMaxClient, "-1", "0"},
      {w->pgConnections->cbAddress->lineEdit(), w->pgConnections->cbAddress->lineEdit(), "http://host",
       "host:8080"},
      {w->pgPaths->edServerRoot, w->pgPaths->edServerRoot, "/no/such/folder/here", root.c_str()},
  };
  // Taken from the application's palette for this widget class, not from the edit itself, so a
  // colour already set on the edit could not pass for the normal one.
  const QColor plain =
      QApplication::palette(w->pgConnections->edPort).color(QPalette::Active, QPalette::Base);
  for (auto& c : cases) {
    ChooseDefaults();
    c.Edit->setFocus();
    // With the whole text selected the first key replaces it; otherwise the keys would be added to
    // the value already there.
    c.Edit->selectAll();
    // Keys arrive one by one, so the edit passes through "8" before it holds "8a". The checks look
    // at the final text only.
    QTest::keyClicks(c.Edit, QString::fromUtf8(c.Bad));
    EXPECT_EQ(BaseColour(c.Coloured), PINK) << c.Bad;
    EXPECT_EQ(w->pgSettings->cbPreset->currentText(), "(Niestandardowe)") << c.Bad;
    c.Edit->selectAll();
    QTest::keyClicks(c.Edit, QString::fromUtf8(c.Good));
    EXPECT_EQ(BaseColour(c.Coloured), plain) << c.Good;
    EXPECT_EQ(c.Edit->text(), QString::fromUtf8(c.Good));
  }
}

// Check boxes with a handler mark the profile list; the balloon, connection
// and local-only boxes have none and leave it as it was.
TEST_F(PanelWindow, OnlyCheckBoxesWithAHandlerMarkTheProfile) {
  ShowWindow();
  struct {
    QCheckBox* Box;
    TControl Control;
    // Whether a click is expected to change the profile text; the setting itself must change in
    // both cases.
    bool Marks;
  } cases[] = {
      {w->pgProgram->cbShowBaloons, TControl::cbShowBaloons, false},
      {w->pgConnections->cbMaxClient, TControl::cbMaxClient, false},
      {w->pgSecurity->cbOnlyLocalhost, TControl::cbOnlyLocalhost, false},
      {w->pgSecurity->cbOnlyRoot, TControl::cbOnlyRoot, true},
      {w->pgProgram->cbAutoRun, TControl::cbAutoRun, true},
      {w->pgProgram->cbPreventClose, TControl::cbPreventClose, true},
  };
  for (auto& c : cases) {
    ChooseDefaults();
    // Read after ChooseDefaults, because applying a profile may change this very setting.
    bool was = panel.Settings().Checked(c.Control);
    // click() both toggles the box and emits the signals of a user's click, which setChecked()
    // would not do in full.
    c.Box->click();
    EXPECT_EQ(panel.Settings().Checked(c.Control), !was) << c.Box->text().toStdString();
    EXPECT_EQ(w->pgSettings->cbPreset->currentText(), c.Marks ? "(Niestandardowe)" : "(Domyślne)")
        << c.Box->text().toStdString();
  }
  // So is the level list.
  ChooseDefaults();
  // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user. The
  // test therefore sets the row and emits the signal itself, in that order, so a handler that
  // reads the current row finds the new one.
  w->pgEvents->cbEventLevel->setCurrentIndex(3);
  w->pgEvents->cbEventLevel->activated(3);
  EXPECT_EQ(panel.Settings().EventLevel(), 3);
  EXPECT_EQ(w->pgSettings->cbPreset->currentText(), "(Domyślne)");
}

// Every setting has one control, on its page: what the user does there
// reaches that setting, and what the setting holds reaches that control.
TEST_F(PanelWindow, EverySettingIsBoundBothWaysToItsControlOnItsPage) {
  ShowWindow();
  // One row per setting: its identifier, the control bound to it and the index of the page that
  // must contain that control.
  struct TRow {
    TControl Control;
    QWidget* Widget;
    int Page;
  };
  const TRow rows[] = {
      {TControl::edPort, w->pgConnections->edPort, 2},
      {TControl::edServerRoot, w->pgPaths->edServerRoot, 5},
      {TControl::edDefFileName, w->pgPaths->edDefFileName, 5},
      {TControl::edMaxClient, w->pgConnections->edMaxClient, 2},
      {TControl::cbAddress, w->pgConnections->cbAddress, 2},
      {TControl::cbListen, w->pgConnections->cbListen, 2},
      {TControl::edAdminMail, w->pgServer->edAdminMail, 3},
      {TControl::edServerName, w->pgServer->edServerName, 3},
      {TControl::cbOnlyRoot, w->pgSecurity->cbOnlyRoot, 4},
      {TControl::cbAutoRun, w->pgProgram->cbAutoRun, 7},
      {TControl::cbStartWithWindows, w->pgProgram->cbStartWithWindows, 7},
      {TControl::cbPreventClose, w->pgProgram->cbPreventClose, 7},
      {TControl::cbShowBaloons, w->pgProgram->cbShowBaloons, 7},
      {TControl::cbMaxClient, w->pgConnections->cbMaxClient, 2},
      {TControl::cbOnlyLocalhost, w->pgSecurity->cbOnlyLocalhost, 4},
      {TControl::cbEventLevel, w->pgEvents->cbEventLevel, 9},
      {TControl::cbPreset, w->pgSettings->cbPreset, 1},
  };
  // Guards the table itself: a control added to TControl without a row here fails at this point
  // instead of going untested. It relies on the values running from 0 to CONTROL_COUNT - 1.
  for (int c = 0; c < CONTROL_COUNT; ++c)
    EXPECT_TRUE(
        std::any_of(std::begin(rows), std::end(rows), [c](const TRow& r) { return int(r.Control) == c; }))
        << "a setting without its control: " << c;

  TPanelSettings& s = panel.Settings();
  for (const TRow& r : rows) {
    const std::string what = "setting " + std::to_string(int(r.Control));
    // isAncestorOf also finds controls nested in group boxes, so the page's inner layout may
    // change freely.
    EXPECT_TRUE(w->nbPanels->widget(r.Page)->isAncestorOf(r.Widget)) << what;
    w->lbMenu->setCurrentRow(r.Page);
    auto* list = qobject_cast<QComboBox*>(r.Widget);
    // Becomes the inner line edit for an editable list and the widget itself for a plain edit. It
    // is null for check boxes and fixed lists: cbAddress takes the typing branch below, cbListen
    // does not.
    auto* edit = list && list->isEditable() ? list->lineEdit() : qobject_cast<QLineEdit*>(r.Widget);
    if (auto* box = qobject_cast<QCheckBox*>(r.Widget)) {
      const bool was = s.Checked(r.Control);
      box->click();
      EXPECT_EQ(s.Checked(r.Control), !was) << what;
      // Does two jobs: it tests the way from setting to control, and it restores the old value so
      // the following rows start from an unchanged panel.
      s.SetChecked(r.Control, was);
      EXPECT_EQ(box->isChecked(), was) << what;
    } else if (edit) {
      edit->setFocus();
      edit->selectAll();
      // The same word goes into the port and the client limit, where it is no valid number. The
      // setting must still take it, because a bad value is marked and not refused.
      QTest::keyClicks(edit, "typed");
      EXPECT_EQ(s.Text(r.Control), "typed") << what;
      s.SetText(r.Control, "set");
      EXPECT_EQ(edit->text(), "set") << what;
    } else if (r.Control == TControl::cbListen) {
      // The list shows words where the setting holds a value: LISTEN_THIS_COMPUTER appears as
      // "Tylko ten komputer", and row 0, all addresses, is stored as an empty text.
      s.SetText(r.Control, std::string(LISTEN_THIS_COMPUTER));
      EXPECT_EQ(list->currentText(), "Tylko ten komputer") << what;
      list->setCurrentIndex(0);
      list->activated(0);
      EXPECT_EQ(s.Text(r.Control), "") << what;
    } else {
      // The level list and the profile list: the panel's choice, then the
      // user's.
      ASSERT_NE(list, nullptr) << what;
      // The panel first picks 2 for the level or 1 for the profile, and the user then picks 0. As
      // the two differ, the second check cannot pass on the value left by the first.
      const bool level = r.Control == TControl::cbEventLevel;
      if (level)
        s.SetEventLevel(2);
      else
        s.SetPresetIndex(1);
      EXPECT_EQ(list->currentIndex(), level ? 2 : 1) << what;
      list->setCurrentIndex(0);
      list->activated(0);
      EXPECT_EQ(level ? s.EventLevel() : s.PresetIndex(), 0) << what;
    }
  }
}

TEST_F(PanelWindow, TheConnectionsPageOffersLocalhostTheHostNameAndTheAddresses) {
  ShowWindow();
  // A name the machine does not offer, so it would be lost if filling the list also replaced the
  // text in its edit.
  panel.Settings().SetText(TControl::cbAddress, "moj.serwer");
  w->lbMenu->setCurrentRow(2);
  QStringList items;
  for (int i = 0; i < w->pgConnections->cbAddress->count(); ++i)
    items << w->pgConnections->cbAddress->itemText(i);
  EXPECT_EQ(items, QStringList({"localhost", "stacja", "192.168.1.10", "10.0.0.5"}));
  EXPECT_EQ(w->pgConnections->cbAddress->currentText(), "moj.serwer");
  // Shown again, the list is not doubled.
  w->lbMenu->setCurrentRow(0);
  w->lbMenu->setCurrentRow(2);
  EXPECT_EQ(w->pgConnections->cbAddress->count(), 4);
  // Filling an editable list can change its edit text, and that text is bound to the setting.
  // Reading the setting shows that nothing was written back while the page was shown again.
  EXPECT_EQ(panel.Settings().Text(TControl::cbAddress), "moj.serwer");
}

// Every address, this computer, or one of its addresses; a stored address the
// machine no longer has stays shown.
TEST_F(PanelWindow, TheConnectionsPageOffersWhereToListen) {
  ShowWindow();
  w->lbMenu->setCurrentRow(2);
  QComboBox* list = w->pgConnections->cbListen;
  // Reads the list afresh on each call, so it can be used after the page has been refilled.
  auto items = [list] {
    QStringList all;
    for (int i = 0; i < list->count(); ++i) all << list->itemText(i);
    return all;
  };
  EXPECT_EQ(items(),
            QStringList({"Wszystkie adresy", "Tylko ten komputer", "192.168.1.10", "10.0.0.5", "fd00::5"}));
  // Nothing has chosen a listening address so far, and the empty setting corresponds to the first
  // row.
  EXPECT_EQ(list->currentIndex(), 0);
  list->setCurrentIndex(4);
  list->activated(4);
  // Row 4 is the IPv6 address, and here the stored value is the address itself, the same as the
  // shown text.
  EXPECT_EQ(panel.Settings().Text(TControl::cbListen), "fd00::5");
  panel.Settings().SetText(TControl::cbListen, "203.0.113.7");
  EXPECT_EQ(list->currentText(), "203.0.113.7");
  w->lbMenu->setCurrentRow(0);
  w->lbMenu->setCurrentRow(2);
  EXPECT_EQ(list->count(), 6);
  EXPECT_EQ(list->currentText(), "203.0.113.7");
  // Locked while the server runs, like the other settings of the page.
  Start();
  // Checked last because Start() has overwritten the listening address with 127.0.0.1.
  EXPECT_FALSE(list->isEnabled());
}

// Fixture for the module page: a private copy of the skeleton module, and the window open on page
// 6. Nothing is installed yet; tests do that through the dialog.
struct PanelWindowModules : PanelWindow {
  std::string folder = dir.Path() + "/mods";
  std::string file = folder + "/skeleton.kvd";

  void SetUp() override {
    PanelWindow::SetUp();
    std::filesystem::create_directories(folder);
    // Works on a copy in the temporary folder, as tests put a picture beside the module and delete
    // it again, which must not happen in the build tree.
    std::filesystem::copy_file(OSTREL_SKELETON_KVD, file);
    // DialogLibraryPath works out the companion library's path from the module's path, so the
    // companion is copied under the matching name in the new folder.
    std::filesystem::copy_file(DialogLibraryPath(OSTREL_SKELETON_KVD), DialogLibraryPath(file));
    ShowWindow();
    w->lbMenu->setCurrentRow(6);
  }

  // The install button, its file dialog answered with File.
  void InstallThroughTheDialog() {
    // Shows that the dialog really appeared. Without it, a click that opened nothing would go
    // unnoticed here.
    bool answered = false;
    // Armed before the click, because the click does not return until the dialog has closed. That
    // also keeps the captured locals alive while the callback runs.
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      EXPECT_TRUE(d->nameFilters().join(";").contains("*.kvd"));
      d->selectFile(QString::fromStdString(file));
      // accept() is protected in QFileDialog but public in QDialog. The cast gives access, and
      // since the method is virtual, the file dialog's own version still runs.
      static_cast<QDialog*>(d)->accept();
      answered = true;
    });
    QTest::mouseClick(w->pgModules->btPluginAdd, Qt::LeftButton);
    EXPECT_TRUE(answered);
  }

  // The middle of a 32 by 32 picture, which is enough to tell the plain red test picture from
  // another one.
  QRgb PicturePixel() { return w->pgModules->imPlugin->pixmap().toImage().pixel(16, 16); }
};

TEST_F(PanelWindowModules, WithNothingSelectedTheButtonsAreOffAndADoubleClickSaysSo) {
  EXPECT_EQ(w->pgModules->lbPlugins->count(), 0);
  EXPECT_TRUE(w->pgModules->lbPluginNotSel->isVisible());
  for (QToolButton* b :
       {w->pgModules->btPluginRemove, w->pgModules->btPluginConfig, w->pgModules->btPluginInfo})
    EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(w->pgModules->btPluginAdd->isEnabled());
  bool shown = false;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    EXPECT_EQ(box->text(), "Przed wywołaniem tej funkcji należy zaznaczyć moduł.  ");
    EXPECT_EQ(box->windowTitle(), "Ostrel - Informacja");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    box->button(QMessageBox::Ok)->click();
    shown = true;
  });
  // Item views take mouse events on their viewport, so clicks go there and not to the list. With
  // no rows, the point (20, 20) lies on empty ground and selects nothing.
  QTest::mouseDClick(w->pgModules->lbPlugins->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(w->pgModules->lbPluginNotSel->isVisible());
}

TEST_F(PanelWindowModules, AnInstalledModuleShowsItsRowItsInformationAndThePictureBesideIt) {
  // A red picture beside the module file.
  QImage red(32, 32, QImage::Format_RGB32);
  // One flat colour, so that a single pixel identifies the picture later.
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(folder + "/skeleton.png")));

  InstallThroughTheDialog();
  ASSERT_EQ(w->pgModules->lbPlugins->count(), 1);
  const TPluginEntry* e = modules.Entry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(w->pgModules->lbPlugins->item(0)->text(), QString::fromStdString(GetShort(e->Name)));
  // The row shows the module's name; its file name, without the folder, is kept separately under
  // this role.
  EXPECT_EQ(w->pgModules->lbPlugins->item(0)->data(Qt::UserRole + 1).toString(), "skeleton.kvd");
  // Installing selects nothing: the hint stays until the user clicks the row.
  EXPECT_TRUE(w->pgModules->lbPluginNotSel->isVisible());

  QTest::mouseClick(w->pgModules->lbPlugins->viewport(), Qt::LeftButton, {},
                    w->pgModules->lbPlugins->visualItemRect(w->pgModules->lbPlugins->item(0)).center());
  EXPECT_EQ(w->pgModules->lbPlugins->currentRow(), 0);
  EXPECT_FALSE(w->pgModules->lbPluginNotSel->isVisible());
  EXPECT_EQ(w->pgModules->lbPluginName->text(), QString::fromStdString(GetShort(e->Name)));
  // The version is one integer counted in tenths: 12 would be shown as "Wersja 1.2".
  EXPECT_EQ(w->pgModules->lbPluginVersion->text(),
            QString("Wersja %1.%2").arg(e->Version / 10).arg(e->Version % 10));
  EXPECT_EQ(w->pgModules->lbPluginDsc->text(), QString::fromStdString(GetShort(e->Description)));
  EXPECT_EQ(PicturePixel(), QColor(Qt::red).rgb());
  std::filesystem::create_directories(std::string(OSTREL_BINARY_DIR) + "/screenshots/window");
  w->grab().save(QString(OSTREL_BINARY_DIR) + "/screenshots/window/page6-module.png");
  for (QToolButton* b :
       {w->pgModules->btPluginRemove, w->pgModules->btPluginConfig, w->pgModules->btPluginInfo})
    EXPECT_TRUE(b->isEnabled());

  // Without the picture the generic one is shown; with no selection none.
  std::filesystem::remove(folder + "/skeleton.png");
  // The picture file is gone, but row 0 is still current, and selecting it again would signal no
  // change. Leaving the row first makes the page look for the picture anew.
  w->pgModules->lbPlugins->setCurrentRow(-1);
  EXPECT_TRUE(w->pgModules->imPlugin->pixmap().isNull());
  EXPECT_TRUE(w->pgModules->lbPluginName->text().isEmpty());
  w->pgModules->lbPlugins->setCurrentRow(0);
  // Checked before the colour, because an empty pixmap would also differ from red.
  EXPECT_FALSE(w->pgModules->imPlugin->pixmap().isNull());
  EXPECT_NE(PicturePixel(), QColor(Qt::red).rgb());
}

// A double click on a row selects it and opens the module's own settings
// dialog, owned by the window.
TEST_F(PanelWindowModules, ADoubleClickOnAModuleOpensItsSettingsOverTheWindow) {
  InstallThroughTheDialog();
  ASSERT_EQ(w->pgModules->lbPlugins->count(), 1);
  bool shown = false;
  WhenModal<QDialog>([&](QDialog* d) {
    EXPECT_EQ(d->objectName(), "frmConfig");
    // With the window as its parent the dialog stays above it and blocks it.
    EXPECT_EQ(d->parentWidget(), w.get());
    // Closes the dialog, which also lets the double click below return.
    d->reject();
    shown = true;
  });
  // The first click of the two selects, as a person's does.
  const QPoint row = w->pgModules->lbPlugins->visualItemRect(w->pgModules->lbPlugins->item(0)).center();
  QTest::mouseClick(w->pgModules->lbPlugins->viewport(), Qt::LeftButton, {}, row);
  QTest::mouseDClick(w->pgModules->lbPlugins->viewport(), Qt::LeftButton, {}, row);
  EXPECT_TRUE(shown);
  EXPECT_EQ(w->pgModules->lbPlugins->currentRow(), 0);
}

// A locked button must look locked: its disabled picture is grey and faint.
TEST_F(PanelWindowModules, TheModuleButtonsLookDifferentWhenLocked) {
  for (QToolButton* b : {w->pgModules->btPluginAdd, w->pgModules->btPluginRemove,
                         w->pgModules->btPluginConfig, w->pgModules->btPluginInfo}) {
    // Both pictures are brought to the same format with an alpha channel before they are compared
    // pixel by pixel.
    QImage on = b->icon().pixmap(16, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage off = b->icon().pixmap(16, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(on.size(), off.size()) << b->toolTip().toStdString();
    // Sums of opacity over the whole icon. For 16 by 16 pixels they reach at most 256 * 255 =
    // 65280.
    long shown = 0, faded = 0;
    for (int y = 0; y < on.height(); ++y)
      for (int x = 0; x < on.width(); ++x) {
        shown += qAlpha(on.pixel(x, y));
        faded += qAlpha(off.pixel(x, y));
      }
    // A missing icon gives two empty images of equal size, which the size check lets through; this
    // one stops them.
    ASSERT_GT(shown, 0) << b->toolTip().toStdString();
    // Only strength is measured, not colour: if the normal icon sums to 25500, the locked one must
    // stay below 12750.
    EXPECT_LT(faded * 2, shown) << b->toolTip().toStdString();  // less than half as strong
  }
}

TEST_F(PanelWindowModules, TheRunningServerLocksTheModulePageAndRemovingAsksNothing) {
  InstallThroughTheDialog();
  w->pgModules->lbPlugins->setCurrentRow(0);
  ASSERT_TRUE(w->pgModules->btPluginRemove->isEnabled());

  Start();
  // The name label is in the list as well, to show that the page is locked as a whole and not just
  // its buttons.
  for (QWidget* c : std::initializer_list<QWidget*>{
           w->pgModules->lbPlugins, w->pgModules->btPluginAdd, w->pgModules->btPluginRemove,
           w->pgModules->btPluginConfig, w->pgModules->btPluginInfo, w->pgModules->lbPluginName})
    EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
  bool answered = false;
  // Stopping asks for confirmation, so the answer has to be ready before the stop button is
  // clicked.
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    box->button(QMessageBox::Yes)->click();
    answered = true;
  });
  w->pgControl->btStop->click();
  ASSERT_TRUE(answered);
  ASSERT_FALSE(panel.Control().Active());
  // The selected row has survived the run, so the button comes back without a new selection.
  EXPECT_TRUE(w->pgModules->btPluginRemove->isEnabled());

  // Removed at once, no question; the module file stays, and nothing is
  // selected in the list or on the page.
  QTest::mouseClick(w->pgModules->btPluginRemove, Qt::LeftButton);
  EXPECT_EQ(w->pgModules->lbPlugins->count(), 0);
  EXPECT_EQ(w->pgModules->lbPlugins->currentRow(), -1);
  EXPECT_EQ(modules.Count(), 0);
  EXPECT_TRUE(w->pgModules->lbPluginNotSel->isVisible());
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The running server locks the module list: a double click on it opens
// nothing, neither the selected module's dialog nor a message.
TEST_F(PanelWindowModules, ADoubleClickOnTheLockedModuleListOpensNothing) {
  InstallThroughTheDialog();
  QListWidget* list = w->pgModules->lbPlugins;
  // Taken while the list is unlocked and reused after the start, so both clicks hit the same row.
  const QPoint row = list->visualItemRect(list->item(0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
  ASSERT_EQ(list->currentRow(), 0);
  Start();
  ASSERT_FALSE(list->isEnabled());

  // Whatever window would open inside the click is counted and closed.
  int opened = 0;
  QTimer watch;
  // The timer keeps firing inside a modal dialog's own event loop. It can therefore close an
  // unexpected window, which would otherwise hold the double click forever.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      ++opened;
      m->close();
    }
  });
  watch.start(10);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
  // Gives the 10 ms timer several more ticks, for a window that opens only after the click has
  // returned.
  QTest::qWait(50);
  EXPECT_EQ(opened, 0);
}

// Started and stopped from the window while clients download: the stop
// question stays open until every byte has gone out, then Yes stops.
TEST_F(PanelWindow, StartAndStopFromTheWindowWhileClientsDownload) {
  // A fixed seed gives the same content in each run.
  std::mt19937 random(7);
  // 2097152 + 333 = 2097485 bytes. The odd size leaves a short last piece for any even block size.
  std::string bytes((2 << 20) + 333, '\0');
  for (char& c : bytes) c = char(random());
  std::ofstream(root + "/big.bin", std::ios::binary) << bytes;
  ShowWindow();
  EXPECT_EQ(w->lbState->text(), "Serwer nieaktywny");
  EXPECT_FALSE(w->pgControl->btStop->isEnabled());

  uint16_t port = Start();
  ASSERT_NE(port, 0);
  // The text must name the port the system picked, not the 0 from the settings.
  EXPECT_EQ(w->lbState->text(), QString("Serwer uruchomiony na porcie %1").arg(port));
  EXPECT_EQ(w->lbStatus->text(), "Adres serwera to 127.0.0.1");
  EXPECT_FALSE(w->pgControl->btStart->isEnabled());
  EXPECT_FALSE(w->pgConnections->edPort->isEnabled());
  // The balloon setting stays open to changes while the server runs, unlike the port.
  EXPECT_TRUE(w->pgProgram->cbShowBaloons->isEnabled());
  EXPECT_FALSE(w->pgConnections->lbPortInfo->isEnabled());

  constexpr int CLIENTS = 4;
  // Sized before the threads start and not resized afterwards, so each thread writes its own
  // element without a lock.
  std::vector<THttpResponse> got(CLIENTS);
  std::atomic<int> done{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < CLIENTS; ++i)
    clients.emplace_back([&, i] {
      // Runs on a thread of its own, since the request blocks and the window's thread has to serve
      // it. The counter goes up only after the answer is stored.
      got[size_t(i)] = HttpRequest(port, "GET /big.bin HTTP/1.0\r\n\r\n", 30000);
      ++done;
    });
  bool asked = false;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), "Ostrel - Ostrzeżenie");
    // Spinning inside the callback keeps the event loop, and with it the server, working while the
    // question is open. The wait is longer than the clients' limit of 30000, so a stuck client
    // gives up first and shows in its own result.
    EXPECT_TRUE(SpinUntil([&] { return done == CLIENTS; }, 40000));
    // The question must not have closed or been replaced when the downloads ended.
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    box->button(QMessageBox::Yes)->click();
    asked = true;
  });
  w->pgControl->btStop->click();
  // Joined before the ASSERT: leaving the test with a running std::thread would end the whole
  // program.
  for (std::thread& t : clients) t.join();
  ASSERT_TRUE(asked);
  for (const THttpResponse& r : got) {
    EXPECT_EQ(r.Status, 200);
    // Compared outside EXPECT_EQ so that a mismatch does not print two megabytes of bytes.
    EXPECT_TRUE(r.Body == bytes);
  }
  EXPECT_FALSE(panel.Control().Active());
  EXPECT_EQ(w->lbState->text(), "Serwer nieaktywny");
  EXPECT_EQ(w->lbStatus->text(), "Aby uzyskać pomoc, wciśnij F1");
  EXPECT_TRUE(w->pgConnections->edPort->isEnabled());
  EXPECT_TRUE(w->pgConnections->lbPortInfo->isEnabled());
}

// Codes 7 and 8 come over the command socket; the close box and OK hide the
// window, or minimise it when there is no tray to bring it back.
TEST_F(PanelWindow, CommandCodesAndTheCloseBoxShowAndHideTheWindow) {
  // Passes each received code to the panel, on the same reactor that SpinUntil drives.
  TCommandSocket commands{reactor, [this](int Code) { panel.OstrelCommand(Code); }};
  commands.Open(dir.Path() + "/ostrel-test.sock");
  ASSERT_FALSE(w->isVisible());
  // join() holds this thread, which also serves the socket, so sending must finish without an
  // answer. The command is acted on only in the SpinUntil that follows.
  std::thread([p = commands.Path()] { SendCommand(p, "7\n"); }).join();
  ASSERT_TRUE(SpinUntil([&] { return w->isVisible(); }));
  std::thread([p = commands.Path()] { SendCommand(p, "8\n"); }).join();
  ASSERT_TRUE(SpinUntil([&] { return !w->isVisible(); }));

  w->ShowPanel();
  QTest::mouseClick(w->btOK, Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  w->ShowPanel();
  // close() returns false because the window refuses the close event and hides itself instead.
  EXPECT_FALSE(w->close());
  EXPECT_FALSE(w->isVisible());

  w->SetTrayAvailable(false);
  w->ShowPanel();
  std::thread([p = commands.Path()] { SendCommand(p, "8\n"); }).join();
  ASSERT_TRUE(SpinUntil([&] { return w->isMinimized(); }));
  // Qt counts a minimised window as visible, so both checks hold together; a hidden window would
  // fail this one.
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(PanelWindow, TheStatisticsListMakesItsCellsFromTheRunningServer) {
  ShowWindow();
  w->lbMenu->setCurrentRow(8);
  QAbstractItemModel* m = w->pgStatistics->stStats->model();
  ASSERT_EQ(m->rowCount(), 6);
  // Kept for the whole test, across the start and the clock ticks, so the model must update its
  // cells in place. Plain indexes do not survive rows being rebuilt.
  QModelIndex addresses = m->index(0, 0), time = m->index(1, 0), transfer = m->index(3, 0);
  EXPECT_EQ(m->data(addresses).toString(), "Adresy serwera");
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), "");
  // The host name first, then the addresses, each as a browser takes it with
  // the settings' port (the server is stopped here).
  ASSERT_EQ(m->rowCount(addresses), 3);
  // Child 0 is the host name and child 2 the second IPv4 address.
  EXPECT_EQ(m->data(m->index(0, 0, addresses)).toString(), "http://stacja:8080/");
  EXPECT_EQ(m->data(m->index(2, 0, addresses)).toString(), "http://10.0.0.5:8080/");
  EXPECT_TRUE(w->pgStatistics->stStats->isExpanded(time));
  EXPECT_TRUE(w->pgStatistics->stStats->isExpanded(m->index(2, 0)));
  EXPECT_FALSE(w->pgStatistics->stStats->isExpanded(transfer));
  EXPECT_EQ(m->data(m->index(0, 1, time), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Właściwość");

  // 1500000 bytes are 1.5 MB counted in thousands and about 1.43 MB in units of 1024, so the check
  // for a leading "1" holds either way.
  std::ofstream(root + "/a.bin", std::ios::binary) << std::string(1500000, 'x');
  uint16_t port = Start();
  // The client on a thread of its own: this thread serves it.
  std::atomic<int> status{-1};
  std::thread client([&] { status = HttpRequest(port, "GET /a.bin HTTP/1.0\r\n\r\n", 10000).Status; });
  EXPECT_TRUE(SpinUntil([&] { return status != -1; }));
  client.join();
  EXPECT_EQ(status, 200);
  // A clock tick repaints the page shown.
  ASSERT_TRUE(SpinUntil([&] { return m->data(m->index(0, 1, time)).toString() != "00:00:00 "; }, 5000));
  EXPECT_EQ(m->data(m->index(6, 0, transfer)).toString(), "Wysłano w sesji");
  EXPECT_TRUE(m->data(m->index(6, 1, transfer)).toString().startsWith("1"));
  EXPECT_TRUE(m->data(m->index(6, 1, transfer)).toString().endsWith(" MB "));

  // The popup: clearing works, exporting is never offered.
  QList<QAction*> actions = w->pgStatistics->pmStats->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "&Wyczyść statystyki");
  EXPECT_FALSE(actions[1]->isEnabled());
  actions[0]->trigger();
  // The separator follows the locale, "0,00" or "0.00". Four characters leave out the unit.
  EXPECT_EQ(m->data(m->index(6, 1, transfer)).toString().left(4),
            QString("0") + QLocale().decimalPoint() + "00");
}

TEST_F(PanelWindow, ShowOnTheEventsPageAsksThePanelForTheViewer) {
  ShowWindow();
  Start();
  int requested = 0;
  // Declared after the counter it changes, so the subscription is destroyed before the counter.
  TSubscription s = panel.Events().ShowRequested.Subscribe([&] { ++requested; });
  w->lbMenu->setCurrentRow(9);
  EXPECT_TRUE(w->pgEvents->lbEventCount->text().startsWith("• zawiera"));
  QTest::mouseClick(w->pgEvents->btStatsShow, Qt::LeftButton);
  EXPECT_EQ(requested, 1);
  panel.Events().Close();
}

// Every page at the window's minimum size, stopped and running: no text wider
// than its control, no wrapped text taller than its room. The grabs go to
// build/screenshots/window/ for a person to look at.
TEST_F(PanelWindow, EveryPageFitsAtTheMinimumSize) {
  ShowWindow();
  w->resize(w->minimumSize());
  EXPECT_GE(w->minimumWidth(), 405);
  EXPECT_GE(w->minimumHeight(), 335);
  const std::string out = std::string(OSTREL_BINARY_DIR) + "/screenshots/window";
  std::filesystem::create_directories(out);
  // Stopped comes first, because the second round starts the server and leaves it running.
  for (bool running : {false, true}) {
    if (running) Start();
    for (int page = 0; page < PAGE_COUNT; ++page) {
      w->lbMenu->setCurrentRow(page);
      // Lets the layout of the newly shown page settle before anything is measured.
      QApplication::processEvents();
      QWidget* shown = w->nbPanels->currentWidget();
      for (QWidget* c : shown->findChildren<QWidget*>()) {
        // Hidden controls need not have been laid out, so their sizes would mean nothing.
        if (!c->isVisible()) continue;
        std::string what = std::to_string(page) + " " + c->metaObject()->className();
        if (auto* l = qobject_cast<QLabel*>(c)) {
          what += " " + l->text().toStdString();
          // Wrapped text is judged by the height it needs at its present width, a single line by
          // the width it asks for.
          if (l->wordWrap())
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << what;
          else
            EXPECT_GE(l->width(), l->sizeHint().width()) << what;
        } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
          EXPECT_GE(b->width(), b->sizeHint().width()) << what << " " << b->text().toStdString();
        }
      }
      // Page 0 gives page0.png and page0-running.png, so the two rounds do not overwrite each
      // other.
      w->grab().save(QString::fromStdString(out + "/page" + std::to_string(page) +
                                            (running ? "-running" : "") + ".png"));
    }
  }
}
