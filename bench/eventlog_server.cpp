// The server side of the event log benchmark: serves ROOT on 127.0.0.1:PORT,
// reporting through the panel's reporter into events.log in LOGDIR with the
// event level filter LEVEL (0 logs every request), until SIGTERM or SIGINT.
// Connections and disconnections are reported as the panel's admission does.
//   eventlog_server ROOT PORT LOGDIR LEVEL
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/StopSignals.h"
#include "core/ctrlConnection.h"
#include "core/ctrlServer.h"
#include "eventlog/Events.h"
#include "panel/ctrlReport.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "eventlog_server ROOT PORT LOGDIR LEVEL\n");
    return 2;
  }
  int sigFd = StopSignalsDescriptor();

  TEventLog log(argv[3], DEFAULT_EVENT_LOG_PASSPHRASE);
  TNotices notices;
  TSubscription toStderr = notices.Subscribe(WriteNoticeLine);
  TPanelReporter reporter(log, notices);
  reporter.SetEventLevel(std::atoi(argv[4]));

  TReactor reactor;
  TServerStats stats{};
  long served = 0;
  TServerHooks hooks;
  hooks.OnClientConnect = [&](THttpServer&, THttpConnection& c, uint16_t) {
    reporter.ReportEvent(0, c.PeerAddr(), "Nowe połączenie.");
  };
  hooks.OnClientDisconnect = [&](THttpServer&, THttpConnection& c, uint16_t) {
    reporter.ReportEvent(0, c.PeerAddr(), "Rozłączony.");
    ++served;
  };
  THttpServer server({.Reactor = reactor,
                      .Stats = stats,
                      .DataDir = std::string(OSTREL_DIR) + "/Data",
                      .Reporter = &reporter,
                      .Hooks = std::move(hooks)});
  TServerConfig config;
  config.ServerRoot = argv[1];
  server.SetConfig(config);
  server.SetAddr("127.0.0.1");
  server.SetPort(argv[2]);
  server.Start();
  reactor.Watch(sigFd, TReactor::rdRead, [&](uint32_t) {
    server.Stop();
    reactor.Quit();
  });
  reactor.Run();
  reactor.RunReady();
  // Processor time (user and system) per connection: steadier than wall time
  // on a machine that is busy with other work.
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e6 +
               double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
  std::printf("level filter %s: %ld connections, %.1f us of processor time each, %lld events logged\n",
              argv[4], served, served ? cpu / double(served) : 0.0, (long long)log.EventLogCount());
  return 0;
}
