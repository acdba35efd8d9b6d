// The desktop program's windows over a real panel, reactor and server: the tray
// menu, the command codes on a real command socket, the session's end, the
// about box, the program without a tray, and Qt's own texts in Polish.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/ctrlServer.h"
#include "eventlog/Events.h"
#include "interfaces/ctrlVersion.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"
#include "tests/panel/panel_fixture.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/KvdModule.h"
#include "tests/support/QtLoop.h"
#include "tests/support/ostrelTestServer.h"
#include "tests/ui/QtPanelRig.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"
#include "ui/ctrlAbout.h"
#include "ui/ctrlDesktop.h"
#include "ui/ctrlPanelPages.h"
#include "ui/ctrlQrCode.h"
#include "ui/ctrlQtFrontEnd.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"
#include "ui/ctrlTranslation.h"

namespace {

std::vector<QString> Captions(const QMenu& Menu) {
  std::vector<QString> out;
  for (QAction* a : Menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text());
  return out;
}

// What a QR reader finds in a picture: zbarimg's text, empty when it finds
// nothing.
std::string DecodeQr(const QPixmap& Picture, const std::string& Folder) {
  const std::string file = Folder + "/qr.png";
  if (!Picture.save(QString::fromStdString(file))) return "";
  std::string text;
  if (FILE* out = popen(("zbarimg --raw -q " + file + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, out)) text += buf;
    pclose(out);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The program's objects as the desktop program builds them, on a temporary
// registry file, with a document root holding one file of a few MiB.
struct Desktop : TQtSuite, TQtPanelRig<> {
  std::string body;
  std::unique_ptr<TDesktop> desktop;

  void SetUp() override {
    std::string root = dir.Path() + "/www";
    std::filesystem::create_directories(root);
    std::mt19937 random(7);
    body.resize((4 << 20) + 3);
    for (char& c : body) c = char(random());
    std::ofstream(root + "/big.bin", std::ios::binary) << body;
    panel.Control().AllowPortZero = true;
  }
  void TearDown() override {
    desktop.reset();
    // Whatever a failed test left open goes with it.
    while (QWidget* m = QApplication::activeModalWidget()) m->close();
  }

  // Builds the windows, then the panel as the program does (the automatic
  // start off), then the settings a start here needs.
  void Build(bool TrayAvailable) {
    desktop = std::make_unique<TDesktop>(panel, reactor, frontEnd, ui, TrayAvailable);
    ui.SetParent(&desktop->Window());
    panel.Create(false);
    desktop->ShowAtStart();
    panel.Settings().SetText(TControl::edPort, "0");
    panel.Settings().SetText(TControl::cbListen, "127.0.0.1");
    panel.Settings().SetText(TControl::edServerRoot, dir.Path() + "/www");
  }
  uint16_t Port() { return uint16_t(std::stoi(panel.Server().BoundPort())); }

  // A download on a thread of its own while this thread runs Qt's loop (inside
  // a message box's loop when one is open). Join before reading Got.
  struct TDownload {
    std::atomic<bool> Done{false};
    THttpResponse Got;
    std::thread Client;
  };
  void StartDownload(TDownload& D) {
    D.Client = std::thread([&D, port = Port()] {
      D.Got = HttpRequest(port, "GET /big.bin HTTP/1.0\r\n\r\n", 30000);
      D.Done = true;
    });
  }
  void ExpectWhole(TDownload& D) {
    EXPECT_TRUE(SpinUntil([&] { return D.Done.load(); }, 40000));
    D.Client.join();
    EXPECT_EQ(D.Got.Status, 200);
    EXPECT_TRUE(D.Got.Body == body) << "got " << D.Got.Body.size() << " bytes";
  }
};

TEST_F(Desktop, TheTrayMenuHasItsItemsAndFollowsTheServer) {
  Build(true);
  TTrayIcon& tray = desktop->Tray();
  EXPECT_EQ(Captions(tray.Menu()),
            (std::vector<QString>{"", "Uruchom", "Zatrzymaj", "-", "Otwórz w przeglądarce", "Kopiuj adres",
                                  "Kod QR adresu...", "-", "Panel sterowania", "Pomoc", "Informacje...", "-",
                                  "&Zamknij"}));
  EXPECT_FALSE(tray.miHeader->isEnabled());
  EXPECT_EQ(tray.Menu().defaultAction(), tray.miControlPanel);
  EXPECT_TRUE(tray.miControlPanel->font().bold());
  EXPECT_EQ(tray.Icon().contextMenu(), &tray.Menu());
  EXPECT_TRUE(tray.Icon().isVisible());
  EXPECT_FALSE(desktop->Window().isVisible());

  // Stopped: start offered, stop not; the stopped picture.
  EXPECT_FALSE(tray.Running());
  EXPECT_TRUE(tray.miStart->isEnabled());
  EXPECT_FALSE(tray.miStop->isEnabled());

  tray.miStart->trigger();
  ASSERT_TRUE(panel.Control().Active());
  EXPECT_TRUE(tray.Running());
  EXPECT_FALSE(tray.miStart->isEnabled());
  EXPECT_TRUE(tray.miStop->isEnabled());
  EXPECT_NE(tray.Icon().toolTip().indexOf("Serwer uruchomiony na porcie"), -1);

  // The stop question, answered No and then Yes, while a client downloads:
  // it gets every byte either way, the server stops only on Yes.
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
    TDownload download;
    StartDownload(download);
    bool asked = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      asked = true;
      EXPECT_EQ(box->text(), "Czy na pewno chcesz wyłączyć serwer?    ");
      EXPECT_EQ(box->windowTitle(), "Ostrel - Ostrzeżenie");
      // Polish buttons, No the default.
      EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Tak");
      EXPECT_EQ(box->button(QMessageBox::No)->text(), "&Nie");
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      if (answer == QMessageBox::No) ExpectWhole(download);
      box->button(answer)->click();
    });
    tray.miStop->trigger();
    EXPECT_TRUE(asked);
    if (answer == QMessageBox::No) {
      EXPECT_TRUE(panel.Control().Active());
      EXPECT_TRUE(tray.Running());
    } else {
      // The stop cut the download short; the server is gone.
      EXPECT_TRUE(SpinUntil([&] { return download.Done.load(); }, 10000));
      download.Client.join();
      EXPECT_FALSE(panel.Control().Active());
      EXPECT_FALSE(tray.Running());
      EXPECT_TRUE(tray.miStart->isEnabled());
      EXPECT_FALSE(tray.miStop->isEnabled());
    }
  }
}

// The running server's address: the tooltip says it, the menu opens it here
// and copies it, and its QR code (in its window and on the "Połączenia" page)
// reads back as the address shown under it.
TEST_F(Desktop, TheAddressIsShownOpenedCopiedAndReadFromItsQrCode) {
  Build(true);
  TTrayIcon& tray = desktop->Tray();
  for (QAction* a : {tray.miOpenBrowser, tray.miCopyAddress, tray.miQrCode}) EXPECT_FALSE(a->isEnabled());
  tray.miStart->trigger();
  ASSERT_TRUE(panel.Control().Active());
  const std::string port = panel.Server().BoundPort();
  const std::string local = "http://127.0.0.1:" + port + "/";
  TConnectionsPage* page = desktop->Window().pgConnections;
  // The rig listens on 127.0.0.1: no address on the network is offered.
  EXPECT_EQ(panel.Control().State().LanUrl, "");
  EXPECT_FALSE(tray.Icon().toolTip().contains("http://")) << tray.Icon().toolTip().toStdString();
  for (QAction* a : {tray.miOpenBrowser, tray.miCopyAddress, tray.miQrCode}) EXPECT_TRUE(a->isEnabled());
  // Its window says why there is no code.
  page->btQrCode->click();
  ASSERT_NE(page->QrCode(), nullptr);
  EXPECT_TRUE(page->QrCode()->imQrCode->isHidden());
  EXPECT_TRUE(page->QrCode()->lbHint->text().startsWith("Serwer słucha tylko na tym komputerze"));

  std::string opened;
  SetShellOpener([&](const std::string& Url) { opened = Url; });
  tray.miOpenBrowser->trigger();
  SetShellOpener(nullptr);
  EXPECT_EQ(opened, local);
  tray.miCopyAddress->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), local);

  // Served to the network (the state a server on every address shows; tests
  // listen on 127.0.0.1 only), the address and its code follow.
  TServerState state = panel.Control().State();
  state.LanUrl = "http://192.0.2.2:" + port + "/";
  const std::string lan = state.LanUrl;
  panel.Control().ServerStateChanged.Notify(state);
  EXPECT_TRUE(tray.Icon().toolTip().endsWith("\n" + QString::fromStdString(lan)))
      << tray.Icon().toolTip().toStdString();
  EXPECT_EQ(page->lbLanUrl->text().toStdString(), lan);
  tray.miQrCode->trigger();
  TfrmQrCode* window = desktop->QrCode();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  page->btQrCode->click();  // the same window again
  // The windows follow the state the server announces.
  panel.Control().ServerStateChanged.Notify(state);
  EXPECT_EQ(window->lbUrl->text().toStdString(), lan);
  EXPECT_EQ(DecodeQr(window->imQrCode->pixmap(), dir.Path()), lan);
  EXPECT_EQ(DecodeQr(page->QrCode()->imQrCode->pixmap(), dir.Path()), lan);
  tray.miQrCode->trigger();  // the same window again
  EXPECT_EQ(desktop->QrCode(), window);

  // Stopped, no code stands for an address nobody answers at.
  WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  tray.miStop->trigger();
  ASSERT_FALSE(panel.Control().Active());
  EXPECT_TRUE(window->imQrCode->isHidden());
  EXPECT_TRUE(window->lbHint->text().startsWith("Serwer nieaktywny."));
  EXPECT_TRUE(page->QrCode()->imQrCode->isHidden());
  EXPECT_FALSE(page->btQrCode->isEnabled());
  for (QAction* a : {tray.miOpenBrowser, tray.miCopyAddress, tray.miQrCode}) EXPECT_FALSE(a->isEnabled());
}

TEST_F(Desktop, ClicksAndTheControlPanelItemShowTheWindow) {
  Build(true);
  TfrmOstrel& window = desktop->Window();
  // A single click only raises a window that is shown.
  desktop->Tray().TrayIconClick();
  EXPECT_FALSE(window.isVisible());
  desktop->Tray().TrayIconDblClick();
  EXPECT_TRUE(window.isVisible());
  window.close();
  EXPECT_FALSE(window.isVisible());
  desktop->Tray().miControlPanel->trigger();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(frontEnd.PanelVisible());
}

// Code 8 hides the window (with a tray) or minimises it (without one, so it
// stays reachable); code 7 shows it.
struct DesktopCommands : Desktop, testing::WithParamInterface<bool> {};

TEST_P(DesktopCommands, CodesSevenAndEightOnTheCommandSocketShowAndHideTheWindow) {
  const bool tray = GetParam();
  Build(tray);
  TCommandSocket commands(reactor, [this](int Code) { panel.OstrelCommand(Code); });
  commands.Open(dir.Path() + "/ostrel-test.sock");
  TfrmOstrel& window = desktop->Window();
  auto put = [&] { return tray ? !window.isVisible() : window.isVisible() && window.isMinimized(); };
  EXPECT_EQ(window.isVisible(), !tray);
  SendCommand(commands.Path(), "8\n");
  EXPECT_TRUE(SpinUntil(put, 5000));
  SendCommand(commands.Path(), "7\n");
  EXPECT_TRUE(SpinUntil([&] { return window.isVisible() && !window.isMinimized(); }, 5000));
  EXPECT_TRUE(frontEnd.PanelVisible());
  SendCommand(commands.Path(), "8\n");
  EXPECT_TRUE(SpinUntil(put, 5000));
}

INSTANTIATE_TEST_SUITE_P(Tray, DesktopCommands, testing::Bool());

// The session's end saves the settings and, with clients connected, asks; No
// keeps the session.
TEST_F(Desktop, TheSessionsEndSavesAndAsksWhileClientsAreConnected) {
  Build(true);
  EXPECT_TRUE(desktop->SessionEnding());
  EXPECT_EQ(store.GetDataType("Software\\NQX Software\\Ostrel", "Config"), TRegDataType::Binary);

  desktop->Tray().miStart->trigger();
  ASSERT_TRUE(panel.Control().Active());
  TTestClient client(Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(SpinUntil([&] { return panel.Server().ClientCount() == 1; }, 5000));
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      EXPECT_EQ(box->windowTitle(), "Ostrel - Uwaga");
      EXPECT_NE(
          box->text().indexOf("Program wykrył zamknięcie systemu. Aktualnie do serwera podłączonych jest 1 "
                              "klientów."),
          -1);
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      box->button(answer)->click();
    });
    EXPECT_EQ(desktop->SessionEnding(), answer == QMessageBox::Yes);
    // The server is not stopped here.
    EXPECT_TRUE(panel.Control().Active());
  }
}

// A menu item chosen while a reactor round runs (a nested loop there) must not
// ask its question inside the round: it waits for the round's end.
TEST_F(Desktop, AMenuItemChosenInsideARoundWaitsForTheRoundsEnd) {
  Build(true);
  desktop->Tray().miStart->trigger();
  ASSERT_TRUE(panel.Control().Active());
  bool returned = false, asked = false;
  reactor.AddTimer(std::chrono::milliseconds(0), [&] {
    desktop->Tray().miStop->trigger();
    returned = true;
  });
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    EXPECT_TRUE(returned);
    EXPECT_FALSE(reactor.InRound());
    EXPECT_EQ(box->text(), "Czy na pewno chcesz wyłączyć serwer?    ");
    asked = true;
    box->button(QMessageBox::No)->click();
  });
  EXPECT_TRUE(SpinUntil([&] { return asked; }, 6000));
  EXPECT_TRUE(panel.Control().Active());
}

TEST_F(Desktop, ThePanelsShowButtonOpensTheViewerOverTheLog) {
  Build(true);
  reporter.LogEvent(1, "Serwer", "Serwer uruchomiony");
  desktop->Window().ShowPanel();
  desktop->Window().pgEvents->btStatsShow->click();
  ASSERT_TRUE(desktop->EventViewer().isVisible());
  EXPECT_EQ(panel.Events().RowCount(), 1);
  EXPECT_EQ(panel.Events().Row(0).Text, "Serwer uruchomiony");
  // Events logged while it is open come to the top at once.
  reporter.LogEvent(2, "Serwer", "Błąd 404");
  EXPECT_EQ(panel.Events().RowCount(), 2);
  EXPECT_EQ(panel.Events().Row(0).Text, "Błąd 404");
}

TEST_F(Desktop, HelpOpensTheHelpFoldersIndex) {
  Build(true);
  std::vector<std::string> opened;
  SetShellOpener([&](const std::string& Url) { opened.push_back(Url); });
  desktop->Tray().Pomoc1->trigger();
  SetShellOpener(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], HelpUrl(GetProgramPath(), "index.htm"));
}

TEST_F(Desktop, TheAboutBoxShowsTheProgramsNameVersionAndLinks) {
  Build(true);
  desktop->Tray().miInfo->trigger();
  TfrmAbout* about = desktop->About();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->lbName->text(), "Ostrel");
  EXPECT_EQ(about->lbVersion->text(),
            QString("Wersja %1.%2").arg(PROGRAM_VERSION_MAJOR).arg(PROGRAM_VERSION_MINOR));
  EXPECT_EQ(about->lbVersion->text(), "Wersja 2.0");
  EXPECT_FALSE(about->windowIcon().isNull());
  EXPECT_EQ(about->lbHomePage->Address, QString::fromStdString(TServerConfig().HomePage));
  EXPECT_FALSE(about->lbMaker->Address.isEmpty());
  // A second click brings the same box forward.
  desktop->Tray().miInfo->trigger();
  EXPECT_EQ(desktop->About(), about);
  // Closing it does not end the program's windows.
  QPointer<TfrmAbout> gone(about);
  about->accept();
  // Deleted later: at the top level, outside any loop here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(desktop->About(), nullptr);
  EXPECT_TRUE(desktop->Tray().Icon().isVisible());
}

// Without a tray the window shows at start and the notices go to the desktop's
// notification service, or to the banner when nobody takes them. The first-run
// notice comes whatever the balloon setting says.
TEST_F(Desktop, WithoutATrayTheWindowShowsAndNoticesFindAnotherWay) {
  desktop = std::make_unique<TDesktop>(panel, reactor, frontEnd, ui, false);
  std::vector<TNotice> sent;
  bool serviceThere = false;
  desktop->Tray().SendDesktopNotice = [&](const TNotice& N) {
    if (serviceThere) sent.push_back(N);
    return serviceThere;
  };
  panel.Settings().SetChecked(TControl::cbShowBaloons, false);
  panel.Create(false);
  desktop->ShowAtStart();
  EXPECT_TRUE(desktop->Window().isVisible());
  ASSERT_NE(desktop->Tray().Banner(), nullptr);
  EXPECT_EQ(desktop->Tray().Banner()->Title(), "Ostrel 2.0 - Pierwsze uruchomienie.");
  EXPECT_EQ(desktop->Tray().Banner()->Text(),
            QString::fromStdString(FirstRunText(TReach::Window)).replace("\r\n", "\n"));
  EXPECT_FALSE(desktop->Tray().Banner()->Text().contains("dwukrotnie"));
  EXPECT_EQ(desktop->Window().btOK->toolTip(), "OK - kliknij, aby zminimalizować Panel sterowania.");
  desktop->Window().close();
  EXPECT_TRUE(desktop->Window().isVisible());
  EXPECT_TRUE(desktop->Window().isMinimized());

  // The first close says where the window went; the first-run notice before
  // it spoke of the window, not of a tray icon.
  TNoticeBanner* banner = desktop->Tray().Banner();
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->Title(), "Ostrel 2.0 - Informacja");
  EXPECT_EQ(banner->Text(), TfrmOstrel::MINIMISED_TEXT);
  desktop->Window().ShowPanel();
  desktop->Window().close();
  EXPECT_EQ(banner->Text(), TfrmOstrel::MINIMISED_TEXT);  // told once a run

  // With a notification service, the server's start notice goes there.
  serviceThere = true;
  panel.Settings().SetChecked(TControl::cbShowBaloons, true);
  panel.Settings().SetText(TControl::edPort, "0");
  panel.Settings().SetText(TControl::cbListen, "127.0.0.1");
  panel.Settings().SetText(TControl::edServerRoot, dir.Path() + "/www");
  desktop->Tray().miStart->trigger();
  ASSERT_TRUE(panel.Control().Active());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Title, "Ostrel 2.0 - Informacja");
  EXPECT_EQ(sent[0].Text.rfind("Serwer został pomyślnie uruchomiony na porcie ", 0), 0u);
  EXPECT_EQ(sent[0].Icon, TNoticeIcon::Information);
  EXPECT_EQ(banner->Title(), "Ostrel 2.0 - Informacja");
}

// Qt's own texts are Polish once its translation is in: an edit field's
// context menu in a module's dialog, which runs in the program's application.
TEST_F(Desktop, QtsOwnTextsArePolishInAModulesDialog) {
  ASSERT_TRUE(InstallQtTranslation(*qApp)) << "qtbase_pl is not installed";
  TKvdModule skeleton(OSTREL_SKELETON_KVD);
  ASSERT_TRUE(skeleton.ShowConfig);
  bool seen = false;
  WhenModal<QDialog>([&](QDialog* d) {
    auto* edit = d->findChild<QLineEdit*>("edPath");
    ASSERT_NE(edit, nullptr);
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    std::vector<QString> texts;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts.push_back(a->text().section('\t', 0, 0));
    for (const char* polish : {"S&kopiuj", "&Wklej", "Zaznacz wszystko"})
      EXPECT_NE(std::find(texts.begin(), texts.end(), polish), texts.end())
          << polish << " not in " << QStringList(texts.begin(), texts.end()).join("|").toStdString();
    seen = true;
    d->reject();
  });
  std::string path = dir.Path() + "/skeleton.kvd";
  skeleton.ShowConfig(path.c_str(), nullptr);
  EXPECT_TRUE(seen);
}

}  // namespace
