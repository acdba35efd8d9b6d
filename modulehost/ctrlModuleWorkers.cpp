/*
 * A fixed set of threads takes jobs from one queue; FLock guards the queue, FBusy and FQuit, and
 * is released while a job runs.
 */
#include "modulehost/ctrlModuleWorkers.h"

#include <utility>

TModuleWorkers::TModuleWorkers(int Threads) {
  for (int i = 0; i < Threads; ++i) FThreads.emplace_back([this] { Work(); });
}

TModuleWorkers::~TModuleWorkers() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQuit = true;
    FJobs.clear();
  }
  FWake.notify_all();
  for (std::thread& t : FThreads) t.join();
}

void TModuleWorkers::Submit(TJob Job) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.push_back(std::move(Job));
  }
  FWake.notify_one();
}

bool TModuleWorkers::WaitIdle(std::chrono::milliseconds Bound) {
  std::unique_lock<std::mutex> lock(FLock);
  return FIdle.wait_for(lock, Bound, [this] { return FJobs.empty() && FBusy == 0; });
}

void TModuleWorkers::Work() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
    if (FQuit) return;
    TJob job = std::move(FJobs.front());
    FJobs.pop_front();
    // Counted before the lock is released, or WaitIdle could report idle while this job runs.
    ++FBusy;
    lock.unlock();
    // An exception leaving the job would end the program, so jobs must catch their own.
    job();
    // Frees what the job captured outside the lock and before the job counts as ended.
    job = nullptr;
    lock.lock();
    if (--FBusy == 0 && FJobs.empty()) FIdle.notify_all();
  }
}
