#include "app/ctrlHeadless.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"

namespace {
void WriteLine(const std::string& Line) {
  std::string text = Line + "\n";
  // One write, so that lines of concurrent writers do not mix.
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, text.data(), text.size());
}

// SIGINT and SIGTERM as a readable descriptor on the reactor.
class TStopSignals {
 public:
  TStopSignals(TReactor& Reactor, std::function<void()> OnSignal) : FReactor(Reactor) {
    sigemptyset(&FSet);
    sigaddset(&FSet, SIGINT);
    sigaddset(&FSet, SIGTERM);
    sigprocmask(SIG_BLOCK, &FSet, &FOld);
    FFd = signalfd(-1, &FSet, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FFd < 0) return;
    FReactor.Watch(FFd, TReactor::rdRead, [this, OnSignal](uint32_t) {
      signalfd_siginfo info;
      while (read(FFd, &info, sizeof info) == ssize_t(sizeof info)) {
      }
      OnSignal();
    });
  }
  ~TStopSignals() {
    if (FFd >= 0) {
      FReactor.Unwatch(FFd);
      close(FFd);
    }
    sigprocmask(SIG_SETMASK, &FOld, nullptr);
  }

 private:
  TReactor& FReactor;
  sigset_t FSet, FOld;
  int FFd = -1;
};
}  // namespace

THeadlessArgs ParseHeadlessArgs(int argc, char** argv, THeadlessOptions& Options) {
  if (argc < 2 || std::strcmp(argv[1], "--headless") != 0) return THeadlessArgs::NotHeadless;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    std::optional<std::string>* target = a == "--root"      ? &Options.Root
                                         : a == "--port"    ? &Options.Port
                                         : a == "--address" ? &Options.Address
                                                            : nullptr;
    if (!target || i + 1 >= argc) return THeadlessArgs::Invalid;
    *target = argv[++i];
  }
  return THeadlessArgs::Run;
}

const char* HeadlessUsage() {
  return "Użycie: ostrel --headless [--root FOLDER] [--port PORT] [--address ADRES]";
}

TMsgResult THeadlessUI::MessageBox(const std::string& Text, const std::string& Title, TMsgIcon,
                                   TMsgButtons Buttons) {
  if (Buttons == TMsgButtons::Ok) {
    WriteLine(NoticeLine(Title, Text));
    return TMsgResult::Ok;
  }
  WriteLine(NoticeLine(Title, Text) + " [Nie]");
  return TMsgResult::No;
}

void THeadlessFrontEnd::Quit() { FReactor.Quit(); }

void THeadlessFrontEnd::Terminate() {
  if (!FCommandSocket.empty()) unlink(FCommandSocket.c_str());
  std::_Exit(0);
}

int RunHeadless(const THeadlessOptions& Options, TPanel& Panel, TReactor& Reactor,
                const THeadlessFrontEnd& FrontEnd) {
  // The signal arrives inside a round; the close runs after it.
  TStopSignals signals(Reactor, [&] { Reactor.Defer([&] { Panel.CloseProgram(TCloseMode::Signal); }); });
  TSubscription notices = Panel.Notices().Subscribe(WriteNoticeLine);
  Panel.Create(false);

  // The options hold for this run only: the working copy gets the stored
  // settings back once the server has taken its own copy.
  TPanelSettings& s = Panel.Settings();
  TStoredConfig stored = s.Read();
  int preset = s.PresetIndex();
  if (Options.Root) s.SetText(TControl::edServerRoot, *Options.Root);
  if (Options.Port) {
    s.SetText(TControl::edPort, *Options.Port);
    // Port 0 (a free port of the system's choice) is for scripts and tests.
    Panel.Control().AllowPortZero = true;
  }
  if (Options.Address) s.SetText(TControl::cbAddress, *Options.Address);
  Panel.Control().btStartClick();
  {
    TUntracked quiet(s);
    s.Apply(stored);
    s.SetPresetIndex(preset);
  }
  if (!Panel.Control().Active()) return 1;

  TCommandSocket commands(Reactor, [&](int Code) { Panel.OstrelCommand(Code); });
  if (!FrontEnd.CommandSocket().empty()) {
    try {
      commands.Open(FrontEnd.CommandSocket());
    } catch (const std::exception& e) {
      WriteLine(std::string("Gniazdo poleceń niedostępne: ") + e.what());
    }
  }
  // The line that says the program is ready: commands are taken from here on.
  const TServerState& state = Panel.Control().State();
  WriteLine(state.State + ". " + state.Status + ".");
  Reactor.Run();
  // One more round reports the disconnections of the clients the stop aborted.
  Reactor.RunReady();
  return 0;
}
