// The event loop the core runs on: order of notifications and tasks, dropped
// descriptors, timers, waking it from another thread, and rounds that never nest.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ctrlGathered.h"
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
  void Drain() {
    char c;
    EXPECT_EQ(read(Fd[0], &c, 1), 1);
  }
};

bool Readable(int Fd) {
  pollfd p{Fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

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

// A task posted last waits for every posted task, those they post included:
// a listener takes its next client only after the last one's answer ended.
TEST(Reactor, ATaskPostedLastWaitsForTheChainsBeforeIt) {
  TReactor r;
  std::vector<std::string> order;
  r.Post([&] {
    r.PostLast([&] { order.push_back("last"); });
    r.Post([&] {
      order.push_back("a");
      r.Post([&] { order.push_back("task of a"); });
    });
    r.Post([&] { order.push_back("b"); });
  });
  r.RunReady();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "task of a", "last"}));
}

// A late descriptor (a listener) is notified after the others of its round and
// their tasks, whenever it became ready; a new registration of its number is
// not late.
TEST(Reactor, ALateDescriptorComesAfterTheRoundsOthers) {
  TReactor r;
  TPipe late, a, b;
  std::vector<std::string> order;
  auto handler = [&](const char* name, TPipe& p) {
    return [&, name](uint32_t) {
      p.Drain();
      order.push_back(name);
      r.Post([&, name] { order.push_back(std::string("task of ") + name); });
    };
  };
  r.Watch(late.Fd[0], TReactor::rdRead, handler("late", late), TReactor::Late);
  r.Watch(a.Fd[0], TReactor::rdRead, handler("a", a));
  r.Watch(b.Fd[0], TReactor::rdRead, handler("b", b));
  late.Fill();
  a.Fill();
  b.Fill();
  r.RunOnce(1000);
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order[4], "late");
  EXPECT_EQ(order[5], "task of late");

  // (A fresh pipe: epoll lists a descriptor it reported before behind the
  // others, whenever it became ready again.)
  TPipe c;
  r.Unwatch(late.Fd[0]);
  r.Watch(late.Fd[0], TReactor::rdRead, handler("again", late));
  r.Watch(c.Fd[0], TReactor::rdRead, handler("c", c));
  order.clear();
  late.Fill();
  c.Fill();
  r.RunOnce(1000);
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "again");
  for (int fd : {late.Fd[0], a.Fd[0], b.Fd[0], c.Fd[0]}) r.Unwatch(fd);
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
    r.Unwatch(fd, TReactor::ClosedNext);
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
  r.AddTimer(
      std::chrono::milliseconds(5), [&] { ++repeated; }, TReactor::Repeating);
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

// Timers in the thousands, as time limits of idle connections: due ones run
// earliest first within a round, one may cancel another that is due with it
// or itself, and cancelled ones never run nor hold the next timeout.
TEST(Reactor, ManyTimersCancelledAndDueTogether) {
  TReactor r;
  std::vector<TReactor::TTimerId> far;
  for (int i = 0; i < 20000; ++i) far.push_back(r.AddTimer(std::chrono::hours(1), [] { ADD_FAILURE(); }));
  EXPECT_GT(r.NextTimeout(), 3500 * 1000);
  std::vector<std::string> ran;
  TReactor::TTimerId second = 0, self = 0;
  r.AddTimer(std::chrono::milliseconds(2), [&] { ran.push_back("late"); });
  r.AddTimer(std::chrono::milliseconds(1), [&] {
    ran.push_back("first");
    r.CancelTimer(second);
  });
  second = r.AddTimer(std::chrono::milliseconds(1), [&] { ran.push_back("cancelled by first"); });
  self = r.AddTimer(
      std::chrono::milliseconds(1),
      [&] {
        ran.push_back("self");
        r.CancelTimer(self);
      },
      TReactor::Repeating);
  for (TReactor::TTimerId id : far) r.CancelTimer(id);
  EXPECT_LE(r.NextTimeout(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  r.RunOnce(0);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "self", "late"}));
  EXPECT_EQ(r.NextTimeout(), -1);
  r.RunOnce(10);
  EXPECT_EQ(ran.size(), 3u);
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

// A modal window opened inside a callback would run a round inside the round;
// the reactor refuses at once instead of corrupting its lists.
TEST(ReactorDeathTest, ARoundStartedInsideARoundAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* message = "a round was started inside another round.*TReactor::Defer";
  EXPECT_DEATH(
      {
        TReactor r;
        r.AddTimer(std::chrono::milliseconds(0), [&] { r.RunReady(); });
        r.RunOnce(100);
      },
      message);
  EXPECT_DEATH(
      {
        TReactor r;
        TPipe p;
        r.Watch(p.Fd[0], TReactor::rdRead, [&](uint32_t) { r.RunReady(); });
        p.Fill();
        r.RunOnce(100);
      },
      message);
}

// Deferred tasks start after the round, outside it, in the order they were
// deferred; one may run rounds of its own (a modal window's loop), and those
// rounds' ends take the tasks that follow it.
TEST(Reactor, DeferredTasksRunAfterTheRoundInOrderAndMayRunRounds) {
  TReactor r;
  TPipe a, b;
  std::vector<std::string> order;
  auto deferred = [&](std::string Name, std::function<void()> Body = {}) {
    r.Defer([&, Name, Body] {
      order.push_back(Name + (r.InRound() ? " in round" : ""));
      if (Body) Body();
    });
  };
  r.Watch(a.Fd[0], TReactor::rdRead, [&](uint32_t) {
    a.Drain();
    order.push_back("handler a");
    deferred("first", [&] {
      deferred("third");  // deferred by a deferred task: after those already waiting
      b.Fill();
      r.RunReady();  // the modal window's loop
      order.push_back("first ends");
    });
    deferred("second");
  });
  r.Watch(b.Fd[0], TReactor::rdRead, [&](uint32_t) {
    b.Drain();
    order.push_back("handler b");
  });
  r.AddTimer(std::chrono::milliseconds(0), [&] { order.push_back("timer"); });
  a.Fill();
  r.RunOnce(100);
  EXPECT_EQ(order, (std::vector<std::string>{"handler a", "timer", "first", "handler b", "second", "third",
                                             "first ends"}));
  EXPECT_FALSE(r.InRound());
  EXPECT_EQ(r.NextTimeout(), -1);
}

// Work gathered in a round runs after the round's last handler; outside a
// round there is no end to wait for, and the caller does the work itself.
TEST(Reactor, AfterRoundOfTakesWorkOnlyInsideARound) {
  TReactor r;
  TGatheredWrites::TLater afterRound = AfterRoundOf(r);
  TPipe a, b;
  std::vector<std::string> order;
  EXPECT_FALSE(afterRound([&] { order.push_back("outside"); }));
  auto handler = [&](TPipe& p, std::string Name) {
    return [&, Name](uint32_t) {
      p.Drain();
      order.push_back(Name);
      EXPECT_TRUE(
          afterRound([&, Name] { order.push_back("after " + Name + (r.InRound() ? " in round" : "")); }));
    };
  };
  r.Watch(a.Fd[0], TReactor::rdRead, handler(a, "a"));
  r.Watch(b.Fd[0], TReactor::rdRead, handler(b, "b"));
  a.Fill();
  b.Fill();
  r.RunOnce(100);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "after a", "after b"}));
  EXPECT_FALSE(Readable(r.Fd()));
}

// A front end drives the reactor only when its descriptor is readable or the
// deadline it was last given has passed: work added from outside a round (a
// click handler) must make it call in, or it would wait for unrelated traffic.
TEST(Reactor, WorkAddedOutsideARoundWakesTheDrivingLoop) {
  struct TCase {
    const char* Name;
    std::function<void(TReactor&, int&)> Add;
  };
  const TCase cases[] = {
      {"Defer", [](TReactor& r, int& ran) { r.Defer([&ran] { ++ran; }); }},
      {"Post", [](TReactor& r, int& ran) { r.Post([&ran] { ++ran; }); }},
      {"PostLast", [](TReactor& r, int& ran) { r.PostLast([&ran] { ++ran; }); }},
      {"AddTimer",
       [](TReactor& r, int& ran) { r.AddTimer(std::chrono::milliseconds(0), [&ran] { ++ran; }); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TReactor r;
    r.RunReady();
    ASSERT_FALSE(Readable(r.Fd()));
    ASSERT_EQ(r.NextTimeout(), -1);
    int ran = 0;
    c.Add(r, ran);
    EXPECT_TRUE(Readable(r.Fd()));
    EXPECT_EQ(r.NextTimeout(), 0);
    EXPECT_EQ(ran, 0);
    r.RunReady();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(Readable(r.Fd()));
    EXPECT_EQ(r.NextTimeout(), -1);
  }
}

// An exception that leaves a round ends that round only: the reactor takes the
// next one, and work queued before the throw still runs.
TEST(Reactor, AnExceptionLeavingARoundLeavesTheReactorUsable) {
  TReactor r;
  TPipe p;
  std::vector<std::string> order;
  bool thrown = false;
  r.Watch(p.Fd[0], TReactor::rdRead, [&](uint32_t) {
    p.Drain();
    order.push_back("handler");
    r.Defer([&] { order.push_back("deferred"); });
    r.Post([&] { order.push_back("posted"); });
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("boom");
    }
  });
  p.Fill();
  EXPECT_THROW(r.RunOnce(100), std::runtime_error);
  EXPECT_FALSE(r.InRound());
  EXPECT_EQ(r.NextTimeout(), 0);  // the queued work is still there
  r.RunReady();                   // no abort: the round had ended
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "posted", "deferred"}));

  // A deferred task that throws leaves the others queued.
  order.clear();
  r.Defer([] { throw std::runtime_error("deferred boom"); });
  r.Defer([&] { order.push_back("after"); });
  EXPECT_THROW(r.RunReady(), std::runtime_error);
  EXPECT_FALSE(r.InRound());
  r.RunReady();
  p.Fill();
  r.RunOnce(100);
  EXPECT_EQ(order, (std::vector<std::string>{"after", "handler", "posted", "deferred"}));
}

// A descriptor watched inside a round joins the epoll set as the round ends,
// so a driving loop that waits on Fd() hears of it; one closed within the
// round never joins, and its number may be watched again at once.
TEST(Reactor, AWatchInsideARoundJoinsAsTheRoundEnds) {
  TReactor r;
  TPipe outside;
  int outsideCalls = 0;
  r.Watch(outside.Fd[0], TReactor::rdRead, [&](uint32_t) {
    ++outsideCalls;
    outside.Drain();
  });
  outside.Fill();
  EXPECT_TRUE(Readable(r.Fd())) << "outside a round it joins at once";
  r.RunOnce(1000);
  EXPECT_EQ(outsideCalls, 1);
  r.Unwatch(outside.Fd[0]);

  TPipe later;
  auto closed = std::make_unique<TPipe>();
  std::unique_ptr<TPipe> again;
  std::vector<std::string> heard;
  later.Fill();
  r.Post([&] {
    const int fd = closed->Fd[0];
    r.Watch(fd, TReactor::rdRead, [&](uint32_t) { heard.push_back("closed"); });
    r.Unwatch(fd, TReactor::ClosedNext);
    closed.reset();
    again = std::make_unique<TPipe>();  // most likely under the same numbers
    r.Watch(again->Fd[0], TReactor::rdRead, [&](uint32_t) { heard.push_back("again"); });
    r.Watch(later.Fd[0], TReactor::rdRead, [&](uint32_t) {
      heard.push_back("later");
      later.Drain();
    });
    EXPECT_FALSE(Readable(r.Fd())) << "not before the round ends";
  });
  r.RunReady();
  EXPECT_TRUE(Readable(r.Fd()));
  EXPECT_EQ(r.NextTimeout(), -1);
  r.RunOnce(1000);
  EXPECT_EQ(heard, std::vector<std::string>{"later"});
  r.Unwatch(later.Fd[0]);
  r.Unwatch(again->Fd[0]);

  // A round that throws leaves its descriptors to the next one, which the
  // driving loop is told to run at once.
  TPipe afterThrow;
  afterThrow.Fill();
  r.Post([&] {
    r.Watch(afterThrow.Fd[0], TReactor::rdRead, [&](uint32_t) {
      heard.push_back("after throw");
      afterThrow.Drain();
    });
    throw std::runtime_error("boom");
  });
  EXPECT_THROW(r.RunReady(), std::runtime_error);
  EXPECT_EQ(r.NextTimeout(), 0);
  r.RunOnce(1000);
  EXPECT_EQ(heard.back(), "after throw");
  r.Unwatch(afterThrow.Fd[0]);
}
