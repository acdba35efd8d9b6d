// The benchmark servers end on SIGINT or SIGTERM: both are blocked and arrive
// on the descriptor returned, which the server's loop watches.
#pragma once

#include <signal.h>
#include <sys/signalfd.h>

inline int StopSignalsDescriptor() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
}
