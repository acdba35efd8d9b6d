// The reactor on Qt's loop: descriptors, timers and work added from Qt, and a
// deferred task whose modal loop calls back into the driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/ctrlReactor.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/QtLoop.h"
#include "ui/ctrlReactorDriver.h"

namespace {

struct TPipe {
  int Fd[2];
  TPipe() { EXPECT_EQ(pipe(Fd), 0); }
  ~TPipe() {
    close(Fd[0]);
    close(Fd[1]);
  }
  void Fill() { EXPECT_EQ(write(Fd[1], "x", 1), 1); }
  void Drain() {
    char c;
    EXPECT_EQ(read(Fd[0], &c, 1), 1);
  }
};

struct QtReactorDriver : TQtSuite {
  TReactor reactor;
  TQtReactorDriver driver{reactor};
};

using TClock = std::chrono::steady_clock;
int MsSince(TClock::time_point Start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - Start).count());
}

}  // namespace

TEST_F(QtReactorDriver, RunsOnTheDispatcherThisRunAsksFor) {
  EXPECT_EQ(GlibDispatcher(), !qEnvironmentVariableIsSet("QT_NO_GLIB"));
}

// Work a click handler adds, outside any call into the reactor, must not wait
// for unrelated traffic; a timer especially, which the driver's own timer
// knew nothing of.
TEST_F(QtReactorDriver, ServesDescriptorsAndWorkAddedFromQt) {
  TPipe p;
  int reads = 0;
  reactor.Watch(p.Fd[0], TReactor::rdRead, [&](uint32_t) {
    p.Drain();
    ++reads;
  });
  p.Fill();
  ASSERT_TRUE(SpinUntil([&] { return reads == 1; }, 5000));
  p.Fill();
  p.Fill();
  ASSERT_TRUE(SpinUntil([&] { return reads == 3; }, 5000));
  reactor.Unwatch(p.Fd[0]);

  struct TCase {
    const char* Name;
    std::function<void(std::function<void()>)> Add;
  };
  const TCase cases[] = {
      {"AddTimer", [&](std::function<void()> Fn) { reactor.AddTimer(std::chrono::milliseconds(60), Fn); }},
      {"Post", [&](std::function<void()> Fn) { reactor.Post(Fn); }},
      {"Defer", [&](std::function<void()> Fn) { reactor.Defer(Fn); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(reactor.NextTimeout(), -1);  // the driver waits for its descriptor alone
    int ranAfterMs = -1;
    auto start = TClock::now();
    QTimer::singleShot(0, [&] { c.Add([&] { ranAfterMs = MsSince(start); }); });
    ASSERT_TRUE(SpinUntil([&] { return ranAfterMs >= 0; }, 5000));
    EXPECT_LT(ranAfterMs, 1000);
    if (std::string(c.Name) == "AddTimer") {
      EXPECT_GE(ranAfterMs, 60);
    }
  }
}

// A deferred task that runs Qt's loop (a modal window does), called from the
// notifier, from the driver's timer or after a wake-up: the reactor keeps
// serving from inside that loop, and a timer added there still fires once
// every call has returned.
TEST_F(QtReactorDriver, AModalLoopInADeferredTaskKeepsTheReactorServed) {
  enum TFrom { fromDescriptor, fromTimer, fromQt };
  for (TFrom from : {fromDescriptor, fromTimer, fromQt}) {
    SCOPED_TRACE(from);
    TPipe trigger, during;
    std::vector<std::string> seen;
    bool lateTimer = false;
    auto modal = [&] {
      EXPECT_FALSE(reactor.InRound());
      seen.push_back("modal opens");
      during.Fill();
      reactor.AddTimer(std::chrono::milliseconds(10), [&] { seen.push_back("timer"); });
      reactor.Defer([&] { seen.push_back("deferred"); });
      // Ends after the modal loop and the outer call have returned: only a
      // timer re-armed from the reactor's state then fires it.
      reactor.AddTimer(std::chrono::milliseconds(300), [&] { lateTimer = true; });
      EXPECT_TRUE(SpinUntil([&] { return seen.size() == 4; }, 5000));
      seen.push_back("modal closes");
    };
    reactor.Watch(during.Fd[0], TReactor::rdRead, [&](uint32_t) {
      during.Drain();
      seen.push_back("descriptor");
    });
    reactor.Watch(trigger.Fd[0], TReactor::rdRead, [&](uint32_t) {
      trigger.Drain();
      reactor.Defer(modal);
    });
    switch (from) {
      case fromDescriptor:
        trigger.Fill();
        break;
      case fromTimer:
        reactor.AddTimer(std::chrono::milliseconds(5), [&] { reactor.Defer(modal); });
        break;
      case fromQt:
        QTimer::singleShot(0, [&] { reactor.Defer(modal); });
        break;
    }
    ASSERT_TRUE(SpinUntil([&] { return seen.size() == 5; }, 8000)) << seen.size();
    EXPECT_EQ(seen.front(), "modal opens");
    EXPECT_EQ(seen.back(), "modal closes");
    std::sort(seen.begin() + 1, seen.end() - 1);  // the three come in any order
    EXPECT_EQ(seen[1] + "," + seen[2] + "," + seen[3], "deferred,descriptor,timer");
    EXPECT_TRUE(SpinUntil([&] { return lateTimer; }, 3000));
    reactor.Unwatch(during.Fd[0]);
    reactor.Unwatch(trigger.Fd[0]);
  }
}
