// The one-thread event loop the server runs on: descriptors, timers and tasks
// queued to run after the current notification. Nothing of HTTP lives here.
//
// It can run alone (Run, for headless mode and tests) or be driven by another
// loop: watch Fd() for readability, call RunReady() when it is readable or when
// NextTimeout() has passed; timers, tasks and deferred work added outside a
// round make the descriptor readable, so the driver learns of them. Every
// method except PostFromAnyThread and Quit belongs to the thread that runs the
// loop.
//
// Rounds never nest: a round started inside another one aborts the program
// with a message. A modal window or a call that processes events runs rounds
// of its own (the driving loop keeps serving while it is open), so whatever may
// open one is handed to Defer and runs after the round, outside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

struct epoll_event;

class TReactor {
 public:
  enum : uint32_t { rdRead = 1, rdWrite = 2 };
  // Ready holds rdRead and/or rdWrite; an error or hang-up on the descriptor
  // reports both, so the owner's read or write finds out what happened.
  using TIoHandler = std::function<void(uint32_t Ready)>;
  using TTask = std::function<void()>;
  using TTimerId = uint64_t;

  TReactor();
  ~TReactor();
  TReactor(const TReactor&) = delete;
  TReactor& operator=(const TReactor&) = delete;

  // The epoll descriptor, readable whenever RunReady has work.
  int Fd() const { return FEpoll; }

  // Registers Fd (replacing an earlier registration) with a mask of interest.
  void Watch(int Fd, uint32_t Mask, TIoHandler Handler);
  // The same, but inside a round Fd joins the epoll set only as the round
  // ends: a descriptor that is done and closed before then (a connection
  // answered as soon as it was accepted) costs no system call.
  void WatchSoon(int Fd, uint32_t Mask, TIoHandler Handler);
  void SetMask(int Fd, uint32_t Mask);
  // Fd's notification comes after the others of its round. For a listener:
  // the clients it has are served before it takes new ones, which gives a new
  // client's request time to arrive before the first read.
  void SetLate(int Fd);
  // Forgets Fd; a notification already collected for it is not delivered. Safe
  // inside Fd's own handler. Call it before closing Fd. Closing = true: Fd is
  // closed next and shared with nobody, so the close alone takes it out of the
  // epoll set and the system call to do so is spared.
  void Unwatch(int Fd, bool Closing = false);
  // Counts the rounds of the loop: what happened in the same round is recent.
  uint64_t Round() const { return FRound; }
  // Whether most of the recent rounds found nothing ready and had to wait:
  // the peers are slower than the loop. Rounds of RunReady (a driving loop
  // does the waiting) count as busy. Once it turns, it holds for a while
  // before the rounds are counted anew (CountRound).
  bool MostlyWaiting() const { return FMostlyWaiting; }

  TTimerId AddTimer(std::chrono::milliseconds Interval, TTask Fn, bool Repeat = false);
  void CancelTimer(TTimerId Id);

  // Runs Task once the current notification (descriptor, timer or task) has
  // returned, before the next one.
  void Post(TTask Task);
  // As Post, but only once no posted task waits: after the tasks posted
  // before it and whatever tasks those post in turn.
  void PostLast(TTask Task);
  // The same from any thread; wakes the loop.
  void PostFromAnyThread(TTask Task);
  // Runs Task after the current round has ended (or after the next round,
  // when none is running): the place for work that may open a modal window or
  // process events.
  void Defer(TTask Task);
  // Inside a round: runs Task after it, as Defer, and returns true. Outside
  // one: false, and Task is not kept. For gathering what one round produced
  // into one piece of work after it.
  bool AfterRound(TTask Task);
  // Whether a round is running now: a modal window must not open here.
  bool InRound() const { return FInRound; }

  // Handles whatever is ready now, without waiting.
  void RunReady() { RunOnce(0); }
  // Waits up to TimeoutMs (-1: no limit) for something to happen, then handles it.
  void RunOnce(int TimeoutMs);
  // Milliseconds until the loop has something to do: 0 when tasks are queued
  // (or descriptors wait to join after a round that threw), the next timer's
  // delay, or -1 when only descriptors can wake it.
  int NextTimeout() const;

  // Runs until Quit. Quit may be called from any thread.
  void Run();
  void Quit();

 private:
  using TClock = std::chrono::steady_clock;
  struct TWatch {
    TIoHandler Handler;
    uint32_t Mask = 0;
    uint32_t Generation = 0;
    bool Active = false;
    bool Added = false;  // in the epoll set
    bool Late = false;
  };
  struct TTimer {
    TTimerId Id;
    TClock::time_point Due;
    std::chrono::milliseconds Interval;
    TTask Fn;
    bool Repeat;
  };

  void Apply(int Fd, uint32_t Mask, bool Add);
  void Register(int Fd, uint32_t Mask, TIoHandler Handler, bool Soon);
  void AddWaiting();
  void RunRound(int TimeoutMs);
  void Notify(const epoll_event& Event);
  void RunTimers();
  void RunTasks();
  void RunDeferred();
  void DrainWakeups();
  void Wake();
  void WakeOutsideRound();

  void CountRound(bool Waited);

  // Share of recent rounds that waited, in 65536ths. Each round weighs 1/128:
  // fast readers too leave the loop waiting in spells of some dozen rounds,
  // and a share weighing 1/32 turned on such spells several times a second.
  // Mostly: 5/8. The hold is long beside the time the share takes to turn
  // again, so slow readers seldom get short turns.
  static constexpr unsigned kShareScale = 1u << 16, kShareRounds = 128,
                            kWaitWeight = kShareScale / kShareRounds, kMostlyWaiting = 5 * kShareScale / 8;
  static constexpr std::chrono::milliseconds kHoldMostlyWaiting{1000};
  unsigned FWaitShare = 0;
  bool FMostlyWaiting = false;
  TClock::time_point FMostlyWaitingUntil;
  int FEpoll = -1;
  int FWake = -1;                // eventfd: other threads, Quit, work added outside a round
  std::vector<TWatch> FWatches;  // indexed by descriptor
  // Handlers dropped during a round live until its end: one may be running.
  std::vector<TIoHandler> FRetired;
  std::vector<int> FWaiting;  // watched by WatchSoon, added as the round ends
  std::vector<TTimer> FTimers;
  TTimerId FNextTimer = 1;
  std::deque<TTask> FTasks;
  std::deque<TTask> FLastTasks;
  std::deque<TTask> FDeferred;
  std::mutex FForeignLock;
  std::vector<TTask> FForeign;
  uint64_t FRound = 0;
  bool FQuit = false;
  bool FInRound = false;
  bool FForeignQuit = false;
};
