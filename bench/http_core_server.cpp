// The HTTP core alone for bench/http.sh: one THttpServer on its reactor, no
// panel, no modules, errors to the standard error as the default event filter
// would log them.
//   http_core_server ROOT PORT ADDRESS
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/StopSignals.h"
#include "core/ctrlServer.h"
#include "interfaces/ctrlReporting.h"

namespace {

class TStderrReporter : public TEventReporter {
 public:
  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    if (Level >= 1) LogEvent(Level, Source, Text);
  }
  int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    std::fprintf(stderr, "[%u] %s: %s\n", unsigned(Level), Source.c_str(), Text.c_str());
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: http_core_server ROOT PORT ADDRESS\n");
    return 2;
  }
  int sigFd = StopSignalsDescriptor();

  TReactor reactor;
  TStderrReporter reporter;
  TServerStats stats{};
  THttpServer server({.Reactor = reactor,
                      .Stats = stats,
                      .DataDir = std::string(OSTREL_DIR) + "/Data",
                      .Reporter = &reporter});
  TServerConfig config;
  config.ServerRoot = argv[1];
  server.SetConfig(config);
  server.SetPort(argv[2]);
  server.SetAddr(argv[3]);
  server.Start();
  reactor.Watch(sigFd, TReactor::rdRead, [&](uint32_t) { reactor.Quit(); });
  reactor.Run();
  server.Stop();
  reactor.RunReady();
  reactor.Unwatch(sigFd);
  close(sigFd);
  return 0;
}
