#include "platform/ctrlProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/ctrlFiles.h"

namespace {

using TClock = std::chrono::steady_clock;

class TFd {
 public:
  TFd() = default;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }
  int Get() const { return FFd; }
  bool Open() const { return FFd >= 0; }
  void Reset(int Fd = -1) {
    if (FFd >= 0) close(FFd);
    FFd = Fd;
  }

 private:
  int FFd = -1;
};

// Both ends close-on-exec and above the standard descriptors: a server started
// with 0 or 1 closed would otherwise get them here, and placing the child's ends
// on 0 and 1 could then overwrite one with the other.
int MakePipe(TFd& Read, TFd& Write) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  Read.Reset(fds[0]);
  Write.Reset(fds[1]);
  for (TFd* fd : {&Read, &Write}) {
    if (fd->Get() > 2) continue;
    int high = fcntl(fd->Get(), F_DUPFD_CLOEXEC, 3);
    if (high < 0) return errno;
    fd->Reset(high);
  }
  return 0;
}

// Writing to a program that no longer reads raises SIGPIPE. It is held back on
// this thread while the run lasts, and dropped if the run raised it.
class TSigPipeGuard {
 public:
  TSigPipeGuard() {
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
    FWasPending = Pending();
  }
  ~TSigPipeGuard() {
    if (!FWasPending && Pending()) {
      timespec zero{};
      sigtimedwait(&FPipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }

 private:
  static bool Pending() {
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, SIGPIPE) == 1;
  }
  sigset_t FPipe, FOld;
  bool FWasPending = false;
};

int Spawn(pid_t& Pid, const std::string& Program, std::string_view Environment, int In, int Out) {
  std::string block(Environment);
  std::vector<char*> env;
  for (size_t i = 0; i < block.size() && block[i] != '\0'; i += std::strlen(&block[i]) + 1)
    env.push_back(&block[i]);
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(Program.c_str()), nullptr};

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, In, 0);
  posix_spawn_file_actions_adddup2(&fa, Out, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Whatever the server left inheritable stays with the server.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  // The child starts clean whatever this thread blocks or ignores, and leads a
  // process group of its own so that ending it ends what it started too.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  int rc = posix_spawn(&Pid, Program.c_str(), &fa, &attr, argv, env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc;
}

pid_t WaitPid(pid_t Pid, int Options) {
  pid_t w;
  do w = waitpid(Pid, nullptr, Options);
  while (w < 0 && errno == EINTR);
  return w;
}

// Collects the child on every way out of the run, an exception included; one
// still running (or any run cut short) is killed first, with its process group.
class TChild {
 public:
  explicit TChild(pid_t Pid) : FPid(Pid) {}
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() { End(true); }
  void End(bool Force) {
    if (FPid <= 0) return;
    pid_t pid = std::exchange(FPid, 0);
    if (!Force && WaitPid(pid, WNOHANG) != 0) return;
    kill(-pid, SIGKILL);
    WaitPid(pid, 0);
  }

 private:
  pid_t FPid;
};

// How long poll may wait before a limit runs out (-1: no limit); None while
// none has run out, else the limit that has.
TProcessFailure WaitBudget(const TProcessLimits& Limits, TClock::time_point Start,
                           TClock::time_point LastMove, int& Timeout) {
  auto until = [](TClock::time_point From, int Ms) {
    auto left = From + std::chrono::milliseconds(Ms) - TClock::now();
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  };
  Timeout = -1;
  if (Limits.TotalMs > 0) {
    Timeout = until(Start, Limits.TotalMs);
    if (Timeout <= 0) return TProcessFailure::TimeLimit;
  }
  if (Limits.IdleMs > 0) {
    int idle = until(LastMove, Limits.IdleMs);
    if (idle <= 0) return TProcessFailure::IdleLimit;
    if (Timeout < 0 || idle < Timeout) Timeout = idle;
  }
  return TProcessFailure::None;
}

// Writes what the program's input takes now; true when bytes moved. The input
// is closed once all is written, or when the program no longer reads it.
bool FeedInput(TFd& In, short Revents, std::string_view Input, size_t& Written) {
  ssize_t w = -1;
  if (Revents & POLLOUT)
    w = write(In.Get(), Input.data() + Written, std::min<size_t>(Input.size() - Written, 65536));
  if (w > 0) {
    Written += size_t(w);
    if (Written == Input.size()) In.Reset();
    return true;
  }
  // An error without POLLOUT, or EPIPE: the rest of the body is not wanted.
  if (!(Revents & POLLOUT) || (errno != EAGAIN && errno != EINTR)) In.Reset();
  return false;
}

}  // namespace

TProcessResult RunProcess(const std::string& Program, std::string_view Environment, std::string_view Input,
                          const TProcessLimits& Limits) {
  TProcessResult r;
  auto fail = [&r](TProcessFailure F, int E) {
    r.Failure = F;
    r.Error = E;
  };
  TSigPipeGuard sigpipe;
  TFd outRead, outWrite, inRead, inWrite;
  if (int e = MakePipe(outRead, outWrite)) return {TProcessFailure::OutputPipe, e};
  if (int e = MakePipe(inRead, inWrite)) return {TProcessFailure::InputPipe, e};
  pid_t pid;
  if (int e = Spawn(pid, Program, Environment, inRead.Get(), outWrite.Get()))
    return {TProcessFailure::Start, e};
  TChild child(pid);
  inRead.Reset();
  outWrite.Reset();
  fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
  fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);
  if (Input.empty()) inWrite.Reset();

  const TClock::time_point start = TClock::now();
  TClock::time_point lastMove = start;
  size_t written = 0;
  std::vector<char> buf(65536);
  for (;;) {
    int timeout;
    if (TProcessFailure expired = WaitBudget(Limits, start, lastMove, timeout);
        expired != TProcessFailure::None) {
      fail(expired, 0);
      break;
    }
    pollfd p[2] = {{outRead.Get(), POLLIN, 0}, {inWrite.Get(), POLLOUT, 0}};
    int k = poll(p, inWrite.Open() ? 2 : 1, timeout);
    if (k < 0 && errno != EINTR) {
      fail(TProcessFailure::Read, errno);
      break;
    }
    if (k <= 0) continue;

    if (inWrite.Open() && p[1].revents != 0 && FeedInput(inWrite, p[1].revents, Input, written))
      lastMove = TClock::now();
    if (p[0].revents == 0) continue;
    ssize_t got = read(outRead.Get(), buf.data(), buf.size());
    if (got > 0) {
      if (Limits.MaxOutput > 0 && size_t(got) > Limits.MaxOutput - r.Output.Size()) {
        fail(TProcessFailure::OutputLimit, 0);
        break;
      }
      if (!r.Output.Append({buf.data(), size_t(got)})) {
        fail(TProcessFailure::Spill, errno);
        break;
      }
      lastMove = TClock::now();
    } else if (got == 0) {
      break;  // the output is complete
    } else if (errno != EAGAIN && errno != EINTR) {
      fail(TProcessFailure::Read, errno);
      break;
    }
  }
  child.End(r.Failure != TProcessFailure::None);
  if (r.Failure != TProcessFailure::None) r.Output.Clear();
  return r;
}

void EndChildProgramGroups() {
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* d = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(d->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat(std::string("/proc/") + d->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and ")".
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (ppid == self && pgrp == pid) kill(-pid_t(pid), SIGKILL);
  }
  closedir(proc);
}
