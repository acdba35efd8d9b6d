// The threads of one module whose calls may block: its messages run here, at
// most as many at once as it has threads, so the loop never waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TModuleWorkers {
 public:
  using TJob = std::function<void()>;

  explicit TModuleWorkers(int Threads);
  // Joins: jobs still queued are dropped, a running one is waited for.
  ~TModuleWorkers();
  TModuleWorkers(const TModuleWorkers&) = delete;
  TModuleWorkers& operator=(const TModuleWorkers&) = delete;

  // Runs Job on the first free thread, in the order jobs were given.
  void Submit(TJob Job);
  // Waits up to Bound until no job waits or runs; true when none does.
  bool WaitIdle(std::chrono::milliseconds Bound);
  int Threads() const { return int(FThreads.size()); }

 private:
  void Work();

  std::mutex FLock;
  std::condition_variable FWake;  // a job came, or the end
  std::condition_variable FIdle;  // the last job ended
  std::deque<TJob> FJobs;
  int FBusy = 0;
  bool FQuit = false;
  std::vector<std::thread> FThreads;
};
