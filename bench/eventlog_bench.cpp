// The cost of one logged event: LogEvent as it is (a held descriptor, checked
// against the path by one stat per event) against opening, writing and closing
// events.log for every event. Run by bench/eventlog.sh.
//   eventlog_bench [folder [events]]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "eventlog/Events.h"

namespace {

double Now(clockid_t Clock) {
  timespec t;
  clock_gettime(Clock, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Microseconds per event: wall time, and the processor time (user and kernel),
// which stays steady while other work shares the machine.
template <typename F>
void Measure(const char* Name, int Events, F&& LogOne) {
  double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
  for (int i = 0; i < Events; ++i) LogOne();
  wall = (Now(CLOCK_MONOTONIC) - wall) / Events;
  cpu = (Now(CLOCK_PROCESS_CPUTIME_ID) - cpu) / Events;
  std::printf("%-34s %6.2f us wall, %6.2f us processor per event\n", Name, wall, cpu);
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = argc > 1 ? argv[1] : ".";
  int events = argc > 2 ? std::atoi(argv[2]) : 50000;
  std::string tmpl = parent + "/eventlog-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  // A typical request line of the traffic level.
  const std::string source = "192.168.1.20", text = "GET /images/photo-0042.jpg HTTP/1.1";

  TEventLog log(dir, DEFAULT_EVENT_LOG_PASSPHRASE);
  Measure("LogEvent", events, [&] { log.LogEvent(0, source, text); });
  if (log.EventLogCount() != events) {
    std::fprintf(stderr, "expected %d records, found %lld\n", events, (long long)log.EventLogCount());
    return 1;
  }

  // The same bytes, the file opened and closed for each event.
  TEventRecord r = MakeEventRecord(0, NowLocal(), source, text);
  const std::string plain = dir + "/plain.log";
  Measure("open, fstat, pwrite, close", events, [&] {
    int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 ||
        pwrite(fd, &r, sizeof r, st.st_size / off_t(sizeof r) * off_t(sizeof r)) != ssize_t(sizeof r))
      std::abort();
    close(fd);
  });

  std::filesystem::remove_all(dir);
  return 0;
}
