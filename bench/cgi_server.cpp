// The server side of the CGI benchmark: serves ROOT on 127.0.0.1:PORT with the
// modules of PLUGINS (php, spawner) installed through the module manager into a
// registry file of its own, until SIGTERM or SIGINT.
//   cgi_server ROOT PLUGINS PORT REGISTRY
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/StopSignals.h"
#include "core/ctrlServer.h"
#include "interfaces/ctrlReporting.h"
#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"

namespace {

// Serves as both reporter and user interface, so messages of the modules and the server go to
// standard error and nothing waits for a person.
class TConsole : public TEventReporter, public TUserInterface {
 public:
  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    // Events of level 0 are dropped here and cost no write while the benchmark runs; a direct
    // LogEvent call prints every level.
    if (Level >= 1) LogEvent(Level, Source, Text);
  }
  int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    std::fprintf(stderr, "[%u] %s: %s\n", unsigned(Level), Source.c_str(), Text.c_str());
    return 0;
  }
  TMsgResult MessageBox(const std::string& Text, const std::string&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "%s\n", Text.c_str());
    return TMsgResult::Ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "cgi_server ROOT PLUGINS PORT REGISTRY\n");
    return 2;
  }
  // Done before the other objects exist: threads inherit the signal mask, so those started later
  // also leave the two signals to the descriptor.
  int sigFd = StopSignalsDescriptor();

  TConsole console;
  TReactor reactor;
  TRegistryStore store(argv[4]);
  TPluginMng modules(store, console, &console);
  // Tasks are posted to the reactor instead of being run in place. The lambda holds a reference,
  // so the reactor must outlive the manager, as the order of declaration ensures.
  modules.SetLoop([&reactor](std::function<void()> Task) { reactor.PostFromAnyThread(std::move(Task)); });
  // With PLUGINS as /m this installs /m/php.kvd and /m/spawner.kvd.
  for (const char* m : {"php", "spawner"}) modules.Install(std::string(argv[2]) + "/" + m + ".kvd", false);
  modules.LoadList();
  modules.StartModules();

  TServerStats stats{};
  THttpServer server({.Reactor = reactor,
                      .Stats = stats,
                      .DataDir = std::string(OSTREL_DIR) + "/Data",
                      .Reporter = &console,
                      .Modules = &modules});
  TServerConfig config;
  config.ServerRoot = argv[1];
  server.SetConfig(config);
  server.SetAddr("127.0.0.1");
  server.SetPort(argv[3]);
  server.Start();
  reactor.Watch(sigFd, TReactor::rdRead, [&](uint32_t) {
    server.Stop();
    reactor.Quit();
  });
  reactor.Run();
  // One more round takes what Stop left ready, while the modules are still running.
  reactor.RunReady();
  modules.StopModules();
  return 0;
}
