#include "platform/ctrlReactor.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Fail(const char* What) {
  throw std::runtime_error(std::string(What) + ": " + std::strerror(errno));
}

uint32_t EpollMask(uint32_t Mask) {
  uint32_t m = 0;
  if (Mask & TReactor::rdRead) m |= EPOLLIN;
  if (Mask & TReactor::rdWrite) m |= EPOLLOUT;
  return m;
}

// The descriptor and its registration's generation travel in the event, so a
// stale event for a descriptor number that was closed and reused is dropped.
uint64_t Tag(int Fd, uint32_t Generation) { return uint64_t(Generation) << 32 | uint32_t(Fd); }

[[noreturn]] void NestedRound() {
  std::fputs(
      "TReactor: a round was started inside another round. A modal window or an event-processing call was "
      "made from a reactor callback; hand such work to TReactor::Defer.\n",
      stderr);
  std::abort();
}

}  // namespace

TReactor::TReactor() {
  FEpoll = epoll_create1(EPOLL_CLOEXEC);
  if (FEpoll < 0) Fail("epoll_create1");
  FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (FWake < 0) {
    close(FEpoll);
    Fail("eventfd");
  }
  Watch(FWake, rdRead, [this](uint32_t) { DrainWakeups(); });
}

TReactor::~TReactor() {
  close(FWake);
  close(FEpoll);
}

void TReactor::Apply(int Fd, uint32_t Mask, bool Add) {
  epoll_event ev{};
  ev.events = EpollMask(Mask);
  ev.data.u64 = Tag(Fd, FWatches[size_t(Fd)].Generation);
  if (epoll_ctl(FEpoll, Add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, Fd, &ev) != 0) Fail("epoll_ctl");
}

void TReactor::Watch(int Fd, uint32_t Mask, TIoHandler Handler, TPlace Place) {
  if (Fd < 0) throw std::invalid_argument("TReactor::Watch: bad descriptor");
  if (size_t(Fd) >= FWatches.size()) FWatches.resize(size_t(Fd) + 64);
  TWatch& w = FWatches[size_t(Fd)];
  if (w.Active) {
    FRetired.push_back(std::move(w.Handler));
  } else {
    ++w.Generation;
  }
  w.Handler = std::move(Handler);
  w.Mask = Mask;
  w.Active = true;
  w.Late = Place == Late;
  if (w.Added) {
    Apply(Fd, Mask, false);
  } else if (FInRound) {
    FWaiting.push_back(Fd);
  } else {
    Apply(Fd, Mask, true);
    w.Added = true;
  }
}

void TReactor::AddWaiting() {
  for (int fd : FWaiting) {
    TWatch& w = FWatches[size_t(fd)];
    if (!w.Active || w.Added) continue;
    Apply(fd, w.Mask, true);
    w.Added = true;
  }
  FWaiting.clear();
}

void TReactor::SetMask(int Fd, uint32_t Mask) {
  if (Fd < 0 || size_t(Fd) >= FWatches.size() || !FWatches[size_t(Fd)].Active) return;
  TWatch& w = FWatches[size_t(Fd)];
  if (w.Mask == Mask) return;
  w.Mask = Mask;
  if (w.Added) Apply(Fd, Mask, false);
}

void TReactor::Unwatch(int Fd, TFdAfter After) {
  if (Fd < 0 || size_t(Fd) >= FWatches.size() || !FWatches[size_t(Fd)].Active) return;
  TWatch& w = FWatches[size_t(Fd)];
  if (After == StaysOpen && w.Added) epoll_ctl(FEpoll, EPOLL_CTL_DEL, Fd, nullptr);
  w.Added = false;
  w.Active = false;
  ++w.Generation;
  FRetired.push_back(std::move(w.Handler));
  w.Handler = nullptr;
}

TReactor::TTimerId TReactor::AddTimer(std::chrono::milliseconds Interval, TTask Fn, TTimerKind Kind) {
  TTimerId id = FNextTimer++;
  FTimers.emplace(id, TTimer{Interval, std::move(Fn), Kind == Repeating});
  Schedule(TClock::now() + Interval, id);
  WakeOutsideRound();
  return id;
}

void TReactor::CancelTimer(TTimerId Id) {
  // RunTimers runs its own copy of a timer's function, so one may cancel itself.
  if (FTimers.erase(Id)) DropCancelled();
}

void TReactor::Schedule(TClock::time_point Due, TTimerId Id) {
  FDue.push_back({Due, Id});
  std::push_heap(FDue.begin(), FDue.end(), std::greater<>());
}

void TReactor::DropCancelled() {
  if (FDue.size() > 2 * FTimers.size() + 64) {
    std::erase_if(FDue, [this](const TDue& d) { return !FTimers.contains(d.Id); });
    std::make_heap(FDue.begin(), FDue.end(), std::greater<>());
  }
  while (!FDue.empty() && !FTimers.contains(FDue.front().Id)) {
    std::pop_heap(FDue.begin(), FDue.end(), std::greater<>());
    FDue.pop_back();
  }
}

void TReactor::Post(TTask Task) {
  FTasks.push_back(std::move(Task));
  WakeOutsideRound();
}

void TReactor::PostLast(TTask Task) {
  FLastTasks.push_back(std::move(Task));
  WakeOutsideRound();
}

void TReactor::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(FWake, &one, sizeof one);
}

void TReactor::PostFromAnyThread(TTask Task) {
  {
    std::lock_guard<std::mutex> lock(FForeignLock);
    FForeign.push_back(std::move(Task));
  }
  Wake();
}

void TReactor::Defer(TTask Task) {
  FDeferred.push_back(std::move(Task));
  WakeOutsideRound();
}

void TReactor::WakeOutsideRound() {
  // A driving loop calls in only when the descriptor is readable or the
  // deadline it was last given has passed; inside a round it asks again anyway.
  if (!FInRound) Wake();
}

void TReactor::Quit() {
  {
    std::lock_guard<std::mutex> lock(FForeignLock);
    FForeignQuit = true;
  }
  Wake();
}

void TReactor::DrainWakeups() {
  uint64_t count;
  [[maybe_unused]] ssize_t n = read(FWake, &count, sizeof count);
  std::vector<TTask> foreign;
  {
    std::lock_guard<std::mutex> lock(FForeignLock);
    foreign.swap(FForeign);
    if (FForeignQuit) FQuit = true;
    FForeignQuit = false;
  }
  for (TTask& t : foreign) FTasks.push_back(std::move(t));
}

int TReactor::NextTimeout() const {
  if (!FTasks.empty() || !FLastTasks.empty() || !FDeferred.empty() || !FWaiting.empty()) return 0;
  // The front is always a live timer (DropCancelled).
  if (FDue.empty()) return -1;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(FDue.front().Due - TClock::now()).count();
  return ms <= 0 ? 0 : int(std::min<int64_t>(ms, 1 << 30));
}

void TReactor::RunOnce(int TimeoutMs) {
  if (FInRound) NestedRound();
  struct TRoundScope {
    TReactor& R;
    explicit TRoundScope(TReactor& Reactor) : R(Reactor) { R.FInRound = true; }
    ~TRoundScope() {
      R.FRetired.clear();
      R.FInRound = false;
    }
  };
  {
    TRoundScope round(*this);
    RunRound(TimeoutMs);
  }
  RunDeferred();
}

void TReactor::RunDeferred() {
  // One at a time from the front: a task may run rounds (a modal window) whose
  // own ends take the following tasks.
  while (!FDeferred.empty()) {
    TTask t = std::move(FDeferred.front());
    FDeferred.pop_front();
    t();
  }
}

void TReactor::RunRound(int TimeoutMs) {
  // Left over by a round that ended in an exception.
  AddWaiting();
  int next = NextTimeout();
  int timeout = TimeoutMs;
  if (next >= 0 && (timeout < 0 || next < timeout)) timeout = next;

  epoll_event events[256];
  int n = epoll_wait(FEpoll, events, 256, timeout);
  ++FRound;
  if (n < 0 && errno != EINTR) Fail("epoll_wait");
  for (int i = 0; i < n; ++i) {
    size_t fd = uint32_t(events[i].data.u64);
    if (fd < FWatches.size() && FWatches[fd].Late) continue;
    Notify(events[i]);
    events[i].events = 0;
  }
  // Then the late ones, still there.
  for (int i = 0; i < n; ++i)
    if (events[i].events) Notify(events[i]);
  RunTimers();
  RunTasks();
  AddWaiting();
}

void TReactor::Notify(const epoll_event& Event) {
  int fd = int(uint32_t(Event.data.u64));
  uint32_t gen = uint32_t(Event.data.u64 >> 32);
  // An earlier handler of this round may have dropped or replaced this one.
  if (size_t(fd) >= FWatches.size()) return;
  TWatch& w = FWatches[size_t(fd)];
  if (!w.Active || w.Generation != gen) return;
  uint32_t ready = 0;
  if (Event.events & (EPOLLHUP | EPOLLERR)) {
    ready = rdRead | rdWrite;
  } else {
    if (Event.events & EPOLLIN) ready |= rdRead;
    if (Event.events & EPOLLOUT) ready |= rdWrite;
    ready &= w.Mask;
  }
  if (!ready) return;
  w.Handler(ready);
  // Tasks run when the notification that queued them has returned, before
  // the next one: a response ends before the next client is taken in.
  RunTasks();
}

void TReactor::RunTimers() {
  if (FDue.empty()) return;
  auto now = TClock::now();
  // Taken out before any runs: timers added by a timer wait for the next round.
  FDueNow.clear();
  while (!FDue.empty() && FDue.front().Due <= now) {
    FDueNow.push_back(FDue.front().Id);
    std::pop_heap(FDue.begin(), FDue.end(), std::greater<>());
    FDue.pop_back();
  }
  for (TTimerId id : FDueNow) {
    auto it = FTimers.find(id);
    if (it == FTimers.end()) continue;  // cancelled by an earlier one
    TTask fn;
    if (it->second.Repeat) {
      fn = it->second.Fn;
      Schedule(now + it->second.Interval, id);
    } else {
      fn = std::move(it->second.Fn);
      FTimers.erase(it);
    }
    fn();
    RunTasks();
  }
  DropCancelled();
}

void TReactor::RunTasks() {
  // Tasks that queue tasks (a response's last steps) run on in this round, up
  // to a bound, so a chain of them cannot starve I/O.
  for (int i = 0; i < 1024; ++i) {
    std::deque<TTask>& from = FTasks.empty() ? FLastTasks : FTasks;
    if (from.empty()) return;
    TTask t = std::move(from.front());
    from.pop_front();
    t();
  }
}

void TReactor::Run() {
  FQuit = false;
  while (!FQuit) RunOnce(-1);
}
