// A whole panel on a temporary registry file, event log and document root, its
// reactor on a thread of its own so that blocking clients can talk to it.
//
//   TPanelRig rig;                  // panel built, not created
//   rig.Panel().Create(false);      // before RunLoop: on this thread
//   rig.UseTestSettings();          // 127.0.0.1, ephemeral port, rig.Root()
//   rig.RunLoop();
//   rig.Call([&] { rig.Panel().btStartClick(); });
//
// After RunLoop, reach the panel (and the UI, notifier and log it uses) only
// inside Call.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eventlog/Events.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"
#include "tests/panel/panel_fixture.h"

// One listener of the notices: what the tray would show.
class TRecordingNotifier {
 public:
  explicit TRecordingNotifier(TNotices& Notices)
      : FSubscription(Notices.Subscribe([this](const TNotice& n) { Balloons.push_back(n); })) {}
  std::vector<TNotice> Balloons;

 private:
  TSubscription FSubscription;
};

// The front end's answers, and what the panel asked of it.
class TRecordingFrontEnd : public TFrontEnd {
 public:
  void ProcessMessages() override { ++Pumps; }
  void Quit() override { Quitted = true; }
  void Terminate() override { Terminated = true; }
  bool PanelVisible() const override { return Visible; }
  void CheckForUpdate() override {
    if (OnCheckForUpdate) OnCheckForUpdate();
  }
  int Pumps = 0;
  bool Quitted = false;
  bool Terminated = false;
  bool Visible = false;
  std::function<void()> OnCheckForUpdate;
};

class TTestMachine : public TMachineInfo {
 public:
  std::string HostName() const override { return "testhost"; }
  std::vector<std::string> IpAddresses() const override { return Addresses; }
  std::vector<std::string> Addresses = {"192.0.2.9"};
};

class TPanelRig {
 public:
  TPanelRig()
      : FStore(FDir.Path() + "/user.reg"),
        FLog(FDir.Path(), DEFAULT_EVENT_LOG_PASSPHRASE),
        FReporter(FLog, FNotices),
        FModules(FStore, UI, &FReporter),
        FAutostart(FDir.Path() + "/autostart/ostrel.desktop") {
    std::filesystem::create_directories(Root());
    std::ofstream(Root() + "/index.htm") << "<p>hello</p>";
    std::filesystem::copy(std::string(OSTREL_SOURCE_DIR) + "/Data", DataDir());
    FPanel = std::make_unique<TPanel>(
        TPanelServices{FReactor, FStore, UI, FrontEnd, FNotices, FLog, FReporter, FModules, FAutostart,
                       Machine, "/opt/ostrel/ostrel", DataDir(), PublicDir(), PluginsDir()});
    TPanel& p = *FPanel;
    p.Statistics().SetDecimalSeparator(",");
    // Every start here listens on a port the system picks.
    p.Control().AllowPortZero = true;
  }
  ~TPanelRig() {
    if (FLoop.joinable()) {
      FReactor.Quit();
      FLoop.join();
    }
    FPanel.reset();
  }

  TPanel& Panel() { return *FPanel; }
  TReactor& Reactor() { return FReactor; }
  TRegistryStore& Store() { return FStore; }
  TEventLog& Log() { return FLog; }
  TPluginMng& Modules() { return FModules; }
  TAutostart& Autostart() { return FAutostart; }
  std::string Root() const { return FDir.Path() + "/www"; }
  const std::string& Dir() const { return FDir.Path(); }
  // The error page templates: a copy of Data/ that a test may change.
  std::string DataDir() const { return FDir.Path() + "/data"; }
  // The built-in settings' root folder, made when the defaults are applied.
  std::string PublicDir() const { return FDir.Path() + "/Public/"; }
  // The bundled modules: empty unless a test puts one there before Create.
  std::string PluginsDir() const { return FDir.Path() + "/Plugins"; }

  // Serve Root on an ephemeral port, every event logged.
  void UseTestSettings() {
    TPanelSettings& s = FPanel->Settings();
    s.SetText(TControl::edPort, "0");
    s.SetText(TControl::cbListen, "127.0.0.1");
    s.SetText(TControl::edServerRoot, Root());
    s.SetEventLevel(0);
  }

  void RunLoop() {
    FLoop = std::thread([this] { FReactor.Run(); });
  }
  // Runs Fn on the loop's thread and waits for it.
  template <typename F>
  auto Call(F&& Fn) -> decltype(Fn()) {
    std::packaged_task<decltype(Fn())()> task(std::forward<F>(Fn));
    auto result = task.get_future();
    FReactor.PostFromAnyThread([&task] { task(); });
    return result.get();
  }
  // Polls Pred on the loop's thread until it holds (false after TimeoutMs).
  template <typename F>
  bool WaitFor(F&& Pred, int TimeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      if (Call([&] { return bool(Pred()); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  uint16_t Port() {
    return uint16_t(std::stoi(Call([this] { return FPanel->Server().BoundPort(); })));
  }
  // The texts of the logged events, oldest first (call on the loop's thread
  // once it runs).
  std::vector<std::string> Logged() {
    std::vector<std::string> texts;
    for (const auto& r : Records()) texts.push_back(GetShort(r.Source) + "|" + GetShort(r.Text));
    return texts;
  }
  std::vector<TEventRecord> Records() {
    std::vector<TEventRecord> records;
    FLog.ReadEventLog(FLog.LogPath(), records);
    return records;
  }

 private:
  TNotices FNotices;  // before its listener below

 public:
  TRecordingUI UI;
  TRecordingNotifier Notifier{FNotices};
  TRecordingFrontEnd FrontEnd;
  TTestMachine Machine;

 private:
  TTempDir FDir;
  TReactor FReactor;
  TRegistryStore FStore;
  TEventLog FLog;
  TPanelReporter FReporter;
  TPluginMng FModules;
  TAutostart FAutostart;
  std::unique_ptr<TPanel> FPanel;
  std::thread FLoop;
};

// A blocking client on 127.0.0.1, optionally from another loopback source
// address (127.0.0.2 stands for a remote machine).
class TClient {
 public:
  // Target and Source are numeric addresses of one family, IPv4 or IPv6.
  explicit TClient(uint16_t Port, const char* Source = nullptr, const char* Target = "127.0.0.1") {
    sockaddr_storage sa{}, src{};
    socklen_t len = Address(Target, Port, sa);
    FFd = socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Source) {
      socklen_t srcLen = Address(Source, 0, src);
      bind(FFd, reinterpret_cast<sockaddr*>(&src), srcLen);
    }
    Connected = connect(FFd, reinterpret_cast<sockaddr*>(&sa), len) == 0;
  }
  ~TClient() { Close(); }
  void Close() {
    if (FFd >= 0) close(FFd);
    FFd = -1;
  }
  void Send(const std::string& Bytes) { (void)!send(FFd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL); }
  // Everything until the server closes (or the time runs out).
  std::string ReadAll(int TimeoutMs = 5000) {
    std::string all;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{FFd, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(FFd, buf, sizeof buf, 0);
      if (n <= 0) break;
      all.append(buf, size_t(n));
    }
    return all;
  }
  bool Connected = false;

 private:
  static socklen_t Address(const char* Text, uint16_t Port, sockaddr_storage& Sa) {
    auto* in = reinterpret_cast<sockaddr_in*>(&Sa);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&Sa);
    if (inet_pton(AF_INET6, Text, &in6->sin6_addr) == 1) {
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(Port);
      return sizeof *in6;
    }
    inet_pton(AF_INET, Text, &in->sin_addr);
    in->sin_family = AF_INET;
    in->sin_port = htons(Port);
    return sizeof *in;
  }
  int FFd = -1;
};

inline bool Contains(const std::vector<std::string>& List, const std::string& Item) {
  return std::find(List.begin(), List.end(), Item) != List.end();
}

// The panel tests' base: a rig and short names for its panel and settings.
struct TPanelTest : ::testing::Test {
  TPanelRig rig;
  TPanel& panel = rig.Panel();
  TPanelSettings& s = panel.Settings();
};
