// The observer list: many listeners, and listeners that come and go while a
// notification runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/ctrlObserver.h"

namespace {
struct ObserverTest : ::testing::Test {
  TObserverList<int> list;
  std::vector<std::string> heard;
  // A listener that records its name and the value.
  std::function<void(int)> Rec(const std::string& Name) {
    return [this, Name](int v) { heard.push_back(Name + std::to_string(v)); };
  }
};
}  // namespace

TEST_F(ObserverTest, EveryListenerHearsInOrderUntilItsSubscriptionGoes) {
  TSubscription a = list.Subscribe(Rec("a"));
  TSubscription b = list.Subscribe(Rec("b"));
  {
    TSubscription c = list.Subscribe(Rec("c"));
    list.Notify(1);
    EXPECT_EQ(list.Count(), 3u);
  }
  list.Notify(2);
  b.Reset();
  EXPECT_FALSE(b.Active());
  list.Notify(3);
  // A moved subscription keeps its listener; the one it replaces goes.
  TSubscription moved = std::move(a);
  list.Notify(4);
  TSubscription d = list.Subscribe(Rec("d"));
  moved = std::move(d);
  list.Notify(5);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "a4", "d5"}));
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ObserverTest, UnsubscribingDuringANotification) {
  TSubscription a, b, c;
  // a drops itself and c, which has not been called yet in this notification.
  a = list.Subscribe([&](int v) {
    heard.push_back("a" + std::to_string(v));
    a.Reset();
    c.Reset();
  });
  b = list.Subscribe(Rec("b"));
  c = list.Subscribe(Rec("c"));
  list.Notify(1);
  list.Notify(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(list.Count(), 1u);
}

TEST_F(ObserverTest, ASelfDroppingListenerFinishesWithItsCapturesAlive) {
  auto name = std::make_shared<std::string>("kept");
  TSubscription s;
  s = list.Subscribe([&, name](int) {
    s.Reset();
    heard.push_back(*name);  // the lambda's own copy must still be there
  });
  name.reset();
  list.Notify(0);
  EXPECT_EQ(heard, std::vector<std::string>{"kept"});
}

TEST_F(ObserverTest, SubscribingDuringANotificationHearsFromTheNextOne) {
  std::vector<TSubscription> added;
  TSubscription a = list.Subscribe([&](int v) {
    heard.push_back("a" + std::to_string(v));
    // Enough new entries to move the list's storage while it is walked.
    for (int i = 0; i < 20; ++i) added.push_back(list.Subscribe(Rec("n")));
  });
  TSubscription b = list.Subscribe(Rec("b"));
  list.Notify(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1"}));
  added.resize(1);
  a.Reset();
  heard.clear();
  list.Notify(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"b2", "n2"}));
}

TEST_F(ObserverTest, NestedNotificationsAndAListGoneFirst) {
  bool again = true;
  TSubscription a = list.Subscribe([&](int v) {
    heard.push_back("a" + std::to_string(v));
    if (again) {
      again = false;
      list.Notify(v + 10);
    }
  });
  TSubscription b = list.Subscribe(Rec("b"));
  list.Notify(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "a11", "b11", "b1"}));

  TSubscription outlives;
  {
    TObserverList<> gone;
    outlives = gone.Subscribe([] {});
    EXPECT_TRUE(outlives.Active());
  }
  EXPECT_FALSE(outlives.Active());
  outlives.Reset();  // nothing to unsubscribe from
}

TEST_F(ObserverTest, AListDestroyedByItsListenerCallsNoMore) {
  auto owned = std::make_unique<TObserverList<>>();
  int later = 0;
  TSubscription first = owned->Subscribe([&] { owned.reset(); });
  TSubscription second = owned->Subscribe([&] { ++later; });
  owned->Notify();
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(later, 0);
  EXPECT_FALSE(second.Active());
}
