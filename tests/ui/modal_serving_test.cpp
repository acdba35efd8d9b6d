// The desktop program's one thread: the panel's server runs on the reactor,
// the reactor on Qt's loop, and a modal window opened by a deferred task (a
// reactor timer's notice, a command code's question) runs that loop while it
// waits. Clients must be served to the last byte meanwhile.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "eventlog/Events.h"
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
#include "tests/support/QtLoop.h"
#include "tests/support/ostrelTestServer.h"
#include "tests/ui/QtPanelRig.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"

namespace {

constexpr int CLIENTS = 6;

// The real panel with the Qt user interface, serving a folder of files of a
// few MiB on 127.0.0.1; its command socket goes to the panel's own handler.
struct ModalServing : TQtSuite, TQtPanelRig<> {
  TCommandSocket commands{reactor, [this](int Code) { panel.OstrelCommand(Code); }};
  std::vector<std::string> files;
  uint16_t port = 0;
  // A modal window nobody answers would hang the test: after a while it is
  // closed and the test fails.
  QTimer watchdog;
  QPointer<QWidget> watched;
  std::chrono::steady_clock::time_point watchedSince;

  void SetUp() override {
    watchdog.callOnTimeout([this] { Watch(); });
    watchdog.start(100);

    std::string root = dir.Path() + "/www";
    std::filesystem::create_directories(root);
    std::mt19937 random(2024);
    for (int i = 0; i < 3; ++i) {
      std::string bytes((3 << 20) + 1000 * i + 7, '\0');
      for (char& c : bytes) c = char(random());
      std::ofstream(root + "/file" + std::to_string(i) + ".bin", std::ios::binary) << bytes;
      files.push_back(std::move(bytes));
    }

    panel.Create(false);
    panel.Control().AllowPortZero = true;
    panel.Settings().SetText(TControl::edPort, "0");
    panel.Settings().SetText(TControl::cbListen, "127.0.0.1");
    panel.Settings().SetText(TControl::edServerRoot, root);
    panel.Control().btStartClick();
    ASSERT_TRUE(panel.Control().Active());
    port = uint16_t(std::stoi(panel.Server().BoundPort()));
    commands.Open(dir.Path() + "/ostrel-test.sock");
  }

  void Watch() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != watched) {
      watched = modal;
      watchedSince = std::chrono::steady_clock::now();
    } else if (modal && std::chrono::steady_clock::now() - watchedSince > std::chrono::seconds(60)) {
      ADD_FAILURE() << "a modal window stayed open: " << modal->windowTitle().toStdString();
      modal->close();
    }
  }

  // CLIENTS downloads at once, two of each file, on threads of their own while
  // this thread runs Qt's loop (inside the dialog's loop when one is open).
  std::vector<THttpResponse> Download() {
    std::vector<THttpResponse> got(CLIENTS);
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < CLIENTS; ++i)
      clients.emplace_back([&, i] {
        got[size_t(i)] =
            HttpRequest(port, "GET /file" + std::to_string(i % 3) + ".bin HTTP/1.0\r\n\r\n", 30000);
        ++done;
      });
    EXPECT_TRUE(SpinUntil([&] { return done == CLIENTS; }, 40000));
    for (std::thread& t : clients) t.join();
    return got;
  }

  void ExpectEveryByte(const std::vector<THttpResponse>& Got) {
    for (int i = 0; i < CLIENTS; ++i) {
      const std::string& want = files[size_t(i % 3)];
      EXPECT_EQ(Got[size_t(i)].Status, 200) << i;
      EXPECT_EQ(Got[size_t(i)].Body.size(), want.size()) << i;
      EXPECT_TRUE(Got[size_t(i)].Body == want) << "client " << i << " got other bytes";
    }
  }

  // Downloads while Box stays open, every client to its last byte.
  void ExpectServedWhileOpen(QMessageBox* Box) {
    EXPECT_FALSE(reactor.InRound());
    std::vector<THttpResponse> got = Download();
    EXPECT_EQ(QApplication::activeModalWidget(), Box);
    ExpectEveryByte(got);
  }
};

}  // namespace

// A reactor timer's callback asks for a notice: it is shown after the round,
// and the server serves while it is open.
TEST_F(ModalServing, ANoticeFromATimerIsShownAfterTheRoundWhileClientsAreServed) {
  bool returned = false, answered = false;
  reactor.AddTimer(std::chrono::milliseconds(20), [&] {
    EXPECT_EQ(
        ui.MessageBox("Serwer działa.\r\nPliki są wysyłane.", "Ostrel - Informacja", TMsgIcon::Information),
        TMsgResult::Ok);
    returned = true;
  });
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    EXPECT_TRUE(returned);
    ExpectServedWhileOpen(box);
    EXPECT_EQ(box->text(), "Serwer działa.\nPliki są wysyłane.");
    EXPECT_EQ(box->windowTitle(), "Ostrel - Informacja");
    box->button(QMessageBox::Ok)->click();
    answered = true;
  });
  ASSERT_TRUE(SpinUntil([&] { return answered; }, 90000));
  EXPECT_TRUE(panel.Control().Active());
}

// Command code 3 runs the panel's stop action, which asks first. The question
// is open while the clients download; the answer decides.
struct ModalServingStop : ModalServing {
  // Sends code 3 as a script does and answers the question with Answer.
  void AskAndAnswer(QMessageBox::StandardButton Answer) {
    bool answered = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      ExpectServedWhileOpen(box);
      EXPECT_EQ(box->text(), "Czy na pewno chcesz wyłączyć serwer?    ");
      EXPECT_EQ(box->windowTitle(), "Ostrel - Ostrzeżenie");
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      EXPECT_TRUE(panel.Control().Active());
      box->button(Answer)->click();
      answered = true;
    });
    std::thread script([path = commands.Path()] { SendCommand(path, "3\n"); });
    EXPECT_TRUE(SpinUntil([&] { return answered; }, 90000));
    script.join();
  }
};

TEST_F(ModalServingStop, NoKeepsTheServerServing) {
  AskAndAnswer(QMessageBox::No);
  EXPECT_TRUE(panel.Control().Active());
  ExpectEveryByte(Download());
}

TEST_F(ModalServingStop, YesStopsTheServer) {
  AskAndAnswer(QMessageBox::Yes);
  EXPECT_TRUE(SpinUntil([&] { return !panel.Control().Active(); }, 5000));
  EXPECT_FALSE(TTestClient(port).Connected());
}
