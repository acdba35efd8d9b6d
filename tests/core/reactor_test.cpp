// The event loop the core runs on: order of notifications and tasks, dropped
// descriptors, timers, and waking it from another thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/ctrlReactor.h"

namespace {

struct TPipe {
  int Fd[2];
  TPipe() { EXPECT_EQ(pipe(Fd), 0); }
  ~TPipe() {
    if (Fd[0] >= 0) close(Fd[0]);
    close(Fd[1]);
  }
  void Fill() { EXPECT_EQ(write(Fd[1], "x", 1), 1); }
};

}  // namespace

TEST(Reactor, TasksRunWhenTheirNotificationReturnsBeforeTheNext) {
  TReactor r;
  TPipe a, b;
  std::vector<std::string> order;
  auto handler = [&](const char* name) {
    return [&, name](uint32_t) {
      order.push_back(name);
      r.Post([&, name] {
        order.push_back(std::string("task of ") + name);
        r.Post([&, name] { order.push_back(std::string("task of task of ") + name); });
      });
    };
  };
  r.Watch(a.Fd[0], TReactor::rdRead, handler("a"));
  r.Watch(b.Fd[0], TReactor::rdRead, handler("b"));
  a.Fill();
  b.Fill();
  r.RunOnce(1000);
  ASSERT_EQ(order.size(), 6u);
  // Whichever descriptor came first, its tasks end before the other begins.
  std::string first = order[0];
  EXPECT_EQ(order[1], "task of " + first);
  EXPECT_EQ(order[2], "task of task of " + first);
  EXPECT_EQ(order[4], "task of " + order[3]);
  r.Unwatch(a.Fd[0]);
  r.Unwatch(b.Fd[0]);
}

// A handler may drop another descriptor whose event is already collected in
// the same round; the reused number must not reach the new owner's handler
// with the old event.
TEST(Reactor, DroppedDescriptorGetsNoStaleEvent) {
  TReactor r;
  TPipe a, b;
  int calls = 0;
  auto drop = [&](int self, int other) {
    return [&, self, other](uint32_t) {
      ++calls;
      char c;
      EXPECT_EQ(read(self, &c, 1), 1);
      r.Unwatch(other);
    };
  };
  r.Watch(a.Fd[0], TReactor::rdRead, drop(a.Fd[0], b.Fd[0]));
  r.Watch(b.Fd[0], TReactor::rdRead, drop(b.Fd[0], a.Fd[0]));
  a.Fill();
  b.Fill();
  r.RunOnce(1000);
  EXPECT_EQ(calls, 1);  // the first handler dropped the other one

  // Unwatching inside one's own handler is safe, and closing too.
  TPipe c;
  int fd = c.Fd[0];
  r.Watch(fd, TReactor::rdRead, [&](uint32_t) {
    r.Unwatch(fd, true);
    close(fd);
    c.Fd[0] = -1;
  });
  c.Fill();
  r.RunOnce(1000);
  EXPECT_EQ(c.Fd[0], -1);
}

TEST(Reactor, TimersAndNextTimeout) {
  TReactor r;
  EXPECT_EQ(r.NextTimeout(), -1);
  int once = 0, repeated = 0, cancelled = 0;
  r.AddTimer(std::chrono::milliseconds(5), [&] { ++once; });
  r.AddTimer(std::chrono::milliseconds(5), [&] { ++repeated; }, true);
  auto id = r.AddTimer(std::chrono::milliseconds(5), [&] { ++cancelled; });
  int next = r.NextTimeout();
  EXPECT_GE(next, 0);
  EXPECT_LE(next, 5);
  r.CancelTimer(id);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < end && repeated < 3) r.RunOnce(50);
  EXPECT_EQ(once, 1);
  EXPECT_GE(repeated, 3);
  EXPECT_EQ(cancelled, 0);
  r.Post([] {});
  EXPECT_EQ(r.NextTimeout(), 0);  // a queued task: nothing to wait for
}

TEST(Reactor, OtherThreadsPostAndQuit) {
  TReactor r;
  std::thread::id ranOn;
  std::thread loop([&] { r.Run(); });
  std::thread::id loopId = loop.get_id();
  r.PostFromAnyThread([&] { ranOn = std::this_thread::get_id(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  r.Quit();
  loop.join();  // Run returned: Quit woke it
  EXPECT_EQ(ranOn, loopId);
}
