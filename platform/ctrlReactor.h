// The one-thread event loop the server runs on: descriptors, timers and tasks.
// Nothing of HTTP and no policy lives here.
//
// What runs in one round (RunOnce), in this order, and who may ask for it:
//
// | call              | from | runs                                 | kept for                              |
// |-------------------|------|--------------------------------------|---------------------------------------|
// | Watch             | loop | when Fd is ready, after the wait     | every descriptor                      |
// | Watch(.., Late)   | loop | after the round's other descriptors  | a listener: its clients before new    |
// |                   |      | and their tasks                      | ones, so that their requests arrive   |
// | AddTimer          | loop | when due, after the descriptors      | time limits, ticks                    |
// | Post              | loop | once the notification that posted it | an answer's last steps end before     |
// |                   |      | (descriptor, timer, task) returned   | the next client is served             |
// | PostLast          | loop | as Post, once no posted task waits,  | a listener takes its next client      |
// |                   |      | nor those they post                  | once the last one's answer ended      |
// | PostFromAnyThread | any  | as Post, in the wake-up's turn       | other threads' one way in             |
// | Defer             | loop | after the round, outside it          | may open a modal window (rounds       |
// |                   |      |                                      | never nest)                           |
//
// Each notification is followed by the tasks it posted; Quit too may be called
// from any thread. A descriptor watched inside a round joins the epoll set as
// the round ends: one done and closed before then (a connection answered as
// soon as it was accepted) costs no system call.
//
// The loop can run alone (Run, for headless mode and tests) or be driven by
// another one: watch Fd() for readability, call RunReady() when it is readable
// or when NextTimeout() has passed; work added outside a round makes Fd()
// readable, so the driver learns of it.
//
// Rounds never nest: a round started inside another one aborts the program
// with a message. A modal window or a call that processes events runs rounds
// of its own (the driving loop keeps serving while it is open), so whatever may
// open one is handed to Defer.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

struct epoll_event;

class TReactor {
 public:
  enum : uint32_t { rdRead = 1, rdWrite = 2 };
  // Where a descriptor's notification comes in its round.
  enum TPlace { InTurn, Late };
  // What becomes of a descriptor once it is no longer watched.
  enum TFdAfter { StaysOpen, ClosedNext };
  enum TTimerKind { Once, Repeating };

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
  void Watch(int Fd, uint32_t Mask, TIoHandler Handler, TPlace Place = InTurn);
  void SetMask(int Fd, uint32_t Mask);
  // Forgets Fd; a notification already collected for it is not delivered. Safe
  // inside Fd's own handler. Call it before closing Fd. ClosedNext: Fd is
  // closed next and shared with nobody, so the close alone takes it out of the
  // epoll set and the system call to do so is spared.
  void Unwatch(int Fd, TFdAfter After = StaysOpen);
  // Counts the rounds of the loop: what happened in the same round is recent.
  uint64_t Round() const { return FRound; }

  TTimerId AddTimer(std::chrono::milliseconds Interval, TTask Fn, TTimerKind Kind = Once);
  void CancelTimer(TTimerId Id);

  // See the table above.
  void Post(TTask Task);
  void PostLast(TTask Task);
  void PostFromAnyThread(TTask Task);
  // Inside a round, after it; outside one, after the next round.
  void Defer(TTask Task);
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
    std::chrono::milliseconds Interval;
    TTask Fn;
    bool Repeat;
  };
  // A place in the queue of due times; a cancelled timer leaves its place
  // behind until it comes to the front or the queue is rebuilt.
  struct TDue {
    TClock::time_point Due;
    TTimerId Id;
    // Earliest first, then in the order they were added.
    bool operator>(const TDue& O) const { return Due != O.Due ? Due > O.Due : Id > O.Id; }
  };

  void Apply(int Fd, uint32_t Mask, bool Add);
  void AddWaiting();
  void RunRound(int TimeoutMs);
  void Notify(const epoll_event& Event);
  void RunTimers();
  void Schedule(TClock::time_point Due, TTimerId Id);
  // Keeps a live timer (or nothing) at the front of FDue, and FDue within a
  // small multiple of the live timers.
  void DropCancelled();
  void RunTasks();
  void RunDeferred();
  void DrainWakeups();
  void Wake();
  void WakeOutsideRound();

  int FEpoll = -1;
  int FWake = -1;                // eventfd: other threads, Quit, work added outside a round
  std::vector<TWatch> FWatches;  // indexed by descriptor
  // Handlers dropped during a round live until its end: one may be running.
  std::vector<TIoHandler> FRetired;
  std::vector<int> FWaiting;  // watched inside the round, added as it ends
  // A binary heap of due times beside the timers by id: adding, cancelling
  // and taking the next one cost the same with thousands of time limits set.
  std::unordered_map<TTimerId, TTimer> FTimers;
  std::vector<TDue> FDue;
  std::vector<TTimerId> FDueNow;  // the round's due timers, kept for its capacity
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
