// The cost of one logged event: LogEvent opens, writes and closes events.log
// every time. Run by bench/eventlog.sh.
//   eventlog_bench [folder [events]]
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "eventlog/Events.h"

namespace {

double Seconds(std::chrono::steady_clock::duration D) {
  return std::chrono::duration<double>(D).count();
}

template <typename F>
double PerEventMicros(int Events, F&& LogOne) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Events; ++i) LogOne(i);
  return Seconds(std::chrono::steady_clock::now() - start) * 1e6 / Events;
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = argc > 1 ? argv[1] : ".";
  int events = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::string tmpl = parent + "/eventlog-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  TEventLog log(dir, DEFAULT_EVENT_LOG_PASSPHRASE, nullptr);
  // A typical request line of the traffic level.
  const std::string text = "GET /images/photo-0042.jpg HTTP/1.1";

  double logEvent = PerEventMicros(events, [&](int) { log.LogEvent(0, "192.168.1.20", text); });
  if (log.EventLogCount() != events) {
    std::fprintf(stderr, "expected %d records, found %lld\n", events, (long long)log.EventLogCount());
    return 1;
  }

  // The same bytes through one descriptor held open: what open and close cost.
  TEventRecord r = MakeEventRecord(0, NowLocal(), "192.168.1.20", text);
  int fd = open((dir + "/held.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  double held = PerEventMicros(events, [&](int) {
    if (write(fd, &r, sizeof r) != ssize_t(sizeof r)) std::abort();
  });
  close(fd);

  std::filesystem::remove_all(dir);
  std::printf("events:                         %d\n", events);
  std::printf("LogEvent (open, write, close):  %.2f us/event, %.0f events/s\n", logEvent,
              1e6 / logEvent);
  std::printf("write on a held descriptor:     %.2f us/event\n", held);
  // Traffic level: connected, the request line, disconnected.
  std::printf("per request at level filter 0:  %.2f us (3 events)\n", 3 * logEvent);
  return 0;
}
