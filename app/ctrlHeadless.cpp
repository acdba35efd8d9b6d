#include "app/ctrlHeadless.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"

namespace {
// SIGINT and SIGTERM through a pipe on the reactor. The first one starts the
// orderly close; a second one that comes before the process has ended means the
// loop is stuck (a module call that never returns) or nobody will wait for it,
// and ends the process at once, since the loop could never take it.
int gSignalPipe = -1;
volatile sig_atomic_t gSignalsSeen = 0;
char gSocketPath[sizeof(sockaddr_un::sun_path)] = {};

void OnStopSignal(int Sig) {
  if (gSignalsSeen) {
    if (gSocketPath[0]) unlink(gSocketPath);
    _exit(128 + Sig);
  }
  gSignalsSeen = 1;
  int saved = errno;
  char c = char(Sig);
  [[maybe_unused]] ssize_t n = write(gSignalPipe, &c, 1);
  errno = saved;
}

class TStopSignals {
 public:
  TStopSignals(TReactor& Reactor, const std::string& CommandSocket, std::function<void()> OnSignal)
      : FReactor(Reactor) {
    if (pipe2(FPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    gSignalPipe = FPipe[1];
    gSignalsSeen = 0;
    std::strncpy(gSocketPath, CommandSocket.c_str(), sizeof gSocketPath - 1);
    FReactor.Watch(FPipe[0], TReactor::rdRead, [this, OnSignal](uint32_t) {
      char buf[64];
      while (read(FPipe[0], buf, sizeof buf) > 0) {
      }
      OnSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    // Both blocked while either is handled, so the flag is never raced.
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaction(SIGINT, &sa, &FOldInt);
    sigaction(SIGTERM, &sa, &FOldTerm);
    FInstalled = true;
  }
  ~TStopSignals() {
    if (FInstalled) {
      sigaction(SIGINT, &FOldInt, nullptr);
      sigaction(SIGTERM, &FOldTerm, nullptr);
    }
    if (FPipe[0] >= 0) {
      FReactor.Unwatch(FPipe[0]);
      close(FPipe[0]);
      close(FPipe[1]);
    }
    gSignalPipe = -1;
  }

 private:
  TReactor& FReactor;
  int FPipe[2] = {-1, -1};
  bool FInstalled = false;
  struct sigaction FOldInt {
  }, FOldTerm{};
};
}  // namespace

void THeadlessFrontEnd::Quit() { FReactor.Quit(); }

void THeadlessFrontEnd::Terminate() {
  if (!FCommandSocket.empty()) unlink(FCommandSocket.c_str());
  FlushConsoleLines();
  std::_Exit(0);
}

int RunHeadless(const THeadlessOptions& Options, TPanel& Panel, TReactor& Reactor,
                const THeadlessFrontEnd& FrontEnd, THeadlessUI& UI) {
  // The signal arrives inside a round; the close runs after it.
  TStopSignals signals(Reactor, FrontEnd.CommandSocket(),
                       [&] { Reactor.Defer([&] { Panel.CloseProgram(TCloseMode::Signal); }); });
  TSubscription notices = Panel.Notices().Subscribe(WriteNoticeLine);
  GatherConsoleLines(AfterRoundOf(Reactor));
  struct TStopGathering {
    ~TStopGathering() { GatherConsoleLines(nullptr); }
  } stopGathering;
  Panel.Reach = TReach::Console;
  Panel.Create(false);

  // The options hold for this run only: the working copy gets the stored
  // settings back once the server has taken its own copy.
  TPanelSettings& s = Panel.Settings();
  TStoredConfig stored = s.Read();
  int preset = s.PresetIndex();
  const std::string listen = s.Text(TControl::cbListen);
  if (Options.Root) s.SetText(TControl::edServerRoot, *Options.Root);
  if (Options.Port) {
    s.SetText(TControl::edPort, *Options.Port);
    // Port 0 (a free port of the system's choice) is for scripts and tests.
    Panel.Control().AllowPortZero = true;
  }
  if (Options.Address) s.SetText(TControl::cbAddress, *Options.Address);
  // Checked like the panel's own field: a refused number ends the program.
  if (Options.MaxClients) s.SetText(TControl::edMaxClient, *Options.MaxClients);
  if (Options.Listen) s.SetText(TControl::cbListen, *Options.Listen);
  Panel.Control().btStartClick();
  {
    TUntracked quiet(s);
    s.Apply(stored);
    s.SetPresetIndex(preset);
    s.SetText(TControl::cbListen, listen);
  }
  if (!Panel.Control().Active()) return 1;

  TCommandSocket commands(Reactor, [&](int Code) {
    // Codes 0 (close) and 3 (stop) ask for confirmation; whoever sent the
    // command has asked for exactly that, so the command is the Yes.
    UI.SetOperatorRequest(Code == 0 || Code == 3);
    Panel.OstrelCommand(Code);
    UI.SetOperatorRequest(false);
  });
  if (!FrontEnd.CommandSocket().empty()) {
    try {
      commands.Open(FrontEnd.CommandSocket());
    } catch (const std::exception& e) {
      WriteConsoleLine(std::string("Gniazdo poleceń niedostępne: ") + e.what());
    }
  }
  // The line that says the program is ready: commands are taken from here on.
  const TServerState& state = Panel.Control().State();
  WriteConsoleLine(state.State + ". " + state.Status + ".");
  Reactor.Run();
  // One more round reports the disconnections of the clients the stop aborted.
  Reactor.RunReady();
  return 0;
}
