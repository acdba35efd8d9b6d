// ostrel --headless --root DIR [--port N] [--address A]: serves one folder with
// the default settings until Ctrl+C or SIGTERM.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/ctrlInstall.h"
#include "core/ctrlReporting.h"
#include "core/ctrlServer.h"

namespace {

// Program events and errors go to the standard error, as the default event
// filter would log them.
class TConsoleReporter : public TEventReporter {
 public:
  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    if (Level >= 1) LogEvent(Level, Source, Text);
  }
  int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    std::fprintf(stderr, "[%u] %s%s%s\n", unsigned(Level), Source.c_str(), Source.empty() ? "" : ": ", Text.c_str());
    return 0;
  }
};

int Usage() {
  std::fprintf(stderr, "Użycie: ostrel --headless --root FOLDER [--port PORT] [--address ADRES]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (RunInstallMode(argc, argv)) return 0;
  bool headless = false;
  std::string root, port = "80", addr = "0.0.0.0";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--headless") {
      headless = true;
    } else if (a == "--root" && hasValue) {
      root = argv[++i];
    } else if (a == "--port" && hasValue) {
      port = argv[++i];
    } else if (a == "--address" && hasValue) {
      addr = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!headless || root.empty()) return Usage();
  while (root.size() > 1 && root.back() == '/') root.pop_back();

  // Ctrl+C and SIGTERM arrive as a readable descriptor on the loop.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  int sigFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);

  TReactor reactor;
  TConsoleReporter reporter;
  THttpServer server(reactor);
  server.Reporter = &reporter;
  server.Config.ServerRoot = root;
  server.Config.ServerName = server.Config.ServerAddr;
  server.ParseDefaultDocuments();
  server.SetAddr(addr);
  server.SetPort(port);
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "Serwer %s nasłuchuje na %s:%s, folder %s\n", THttpServer::SrcVersion().c_str(), addr.c_str(),
               server.BoundPort().c_str(), root.c_str());

  reactor.Watch(sigFd, TReactor::rdRead, [&](uint32_t) {
    signalfd_siginfo info;
    [[maybe_unused]] ssize_t n = read(sigFd, &info, sizeof info);
    server.Stop();
    reactor.Quit();
  });
  reactor.Run();
  // One more round delivers the disconnections of the clients Stop aborted.
  reactor.RunReady();
  reactor.Unwatch(sigFd);
  close(sigFd);
  return 0;
}
