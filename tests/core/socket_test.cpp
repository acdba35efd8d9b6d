// The sockets' load policies: tables of what happened when, in milliseconds of
// a test clock, and the decision each step must give; then the listener live
// over a real socket, its clock standing still so that it sees a flood.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ctrlReactor.h"
#include "platform/ctrlSocket.h"
#include "platform/ctrlSocketPolicy.h"
#include "tests/support/ostrelTestServer.h"

namespace {

using std::chrono::milliseconds;

// A clock that moves only when told.
struct TTestClock {
  TPolicyTime Now{};
  void At(int Ms) { Now = TPolicyTime{} + milliseconds(Ms); }
  TPolicyClock Clock() {
    return [this] { return Now; };
  }
};

}  // namespace

// One step of a table: Count clients taken in at AtMs, then, for a span's
// end, the flood's check. Expect: a flood began with the last client, or the
// span's check ended the flood.
struct TFloodStep {
  int AtMs;
  unsigned Count;
  bool SpanEnds;
  bool Expect;
};
TFloodStep Accepts(int AtMs, unsigned Count, bool Begins) { return {AtMs, Count, false, Begins}; }
TFloodStep SpanEnds(int AtMs, unsigned Accepted, bool Over) { return {AtMs, Accepted, true, Over}; }

TEST(AcceptFlood, DecisionsFollowTheClientsInEachSpan) {
  struct TCase {
    const char* Name;
    std::vector<TFloodStep> Steps;
  };
  constexpr unsigned look = TAcceptFlood::kLook, half = look / 2;
  const TCase cases[] = {
      {"128 within 100 ms are a flood", {Accepts(0, look - 1, false), Accepts(99, 1, true)}},
      {"128 in 100 ms or more are none", {Accepts(0, look - 1, false), Accepts(100, 1, false)}},
      {"the span counts from the last look", {Accepts(500, look, false), Accepts(599, look, true)}},
      {"steady clients never make one",
       {Accepts(100, look, false), Accepts(200, look, false), Accepts(300, look, false)}},
      {"half as many in a span keep it",
       {Accepts(0, look, true), SpanEnds(100, half, false), SpanEnds(200, half, false)}},
      {"fewer than half end it",
       {Accepts(0, look, true), SpanEnds(100, half, false), SpanEnds(200, half - 1, true)}},
      {"a quiet span ends it", {Accepts(0, look, true), SpanEnds(100, 0, true)}},
      {"clients during a flood begin no other", {Accepts(0, look, true), Accepts(50, 5 * look, false)}},
      {"after a flood the count starts at its end",
       {Accepts(0, look, true), SpanEnds(100, 0, true), Accepts(150, look, true), SpanEnds(250, 0, true),
        Accepts(400, look, false)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestClock clock;
    TAcceptFlood flood(clock.Clock());
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      const TFloodStep& s = c.Steps[i];
      SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.AtMs) + " ms");
      clock.At(s.AtMs);
      const bool before = flood.Flooding();
      const unsigned quiet = s.SpanEnds ? s.Count : s.Count - 1;
      for (unsigned k = 0; k < quiet; ++k) ASSERT_FALSE(flood.Accepted()) << "client " << k + 1;
      if (s.SpanEnds) {
        ASSERT_TRUE(before);
        EXPECT_EQ(flood.SpanEnded(), s.Expect);
        EXPECT_EQ(flood.Flooding(), !s.Expect);
      } else {
        EXPECT_EQ(flood.Accepted(), s.Expect);
        EXPECT_EQ(flood.Flooding(), before || s.Expect);
      }
    }
  }
}

TEST(AcceptFlood, AResetEndsTheFloodAndCountsFromThen) {
  TTestClock clock;
  TAcceptFlood flood(clock.Clock());
  for (unsigned k = 0; k < TAcceptFlood::kLook; ++k) flood.Accepted();
  ASSERT_TRUE(flood.Flooding());
  clock.At(1000);
  flood.Reset();
  EXPECT_FALSE(flood.Flooding());
  clock.At(1099);
  for (unsigned k = 1; k < TAcceptFlood::kLook; ++k) ASSERT_FALSE(flood.Accepted());
  EXPECT_TRUE(flood.Accepted()) << "the count did not start at the reset";
}

namespace {

// A listener on the loopback whose clock stands still, with the ports of the
// clients it took in.
struct TListenRig {
  TReactor Reactor;
  TTestClock Clock;
  TListenSocket Listener{Reactor, Clock.Clock()};
  std::vector<std::string> Taken;

  TListenRig() {
    Listener.OnAccept = [this](int Fd, const std::string&, const std::string& Port) {
      Taken.push_back(Port);
      close(Fd);
    };
    Listener.Listen("127.0.0.1", "0");
  }
  uint16_t Port() const { return uint16_t(std::stoi(Listener.BoundPort())); }
  bool IsTaken(const TTestClient& Client) const {
    return std::find(Taken.begin(), Taken.end(), std::to_string(Client.LocalPort())) != Taken.end();
  }
  // Runs the loop until Client is taken in or Ms have passed.
  bool TakenWithin(const TTestClient& Client, int Ms) {
    auto until = std::chrono::steady_clock::now() + milliseconds(Ms);
    while (!IsTaken(Client) && std::chrono::steady_clock::now() < until) Reactor.RunOnce(10);
    return IsTaken(Client);
  }
};

}  // namespace

TEST(Listener, UnderAFloodASilentClientIsTakenInWhenItSpeaksOrAfterASecond) {
  TListenRig rig;
  {
    TTestClient quiet(rig.Port());
    EXPECT_TRUE(rig.TakenWithin(quiet, 1000)) << "without a flood a silent client is taken in at once";
  }
  // Clients at one instant of the listener's clock: the look after kLook of
  // them sees a flood.
  for (unsigned k = 0; k < 2 * TAcceptFlood::kLook && !rig.Listener.Flooded(); ++k) {
    TTestClient c(rig.Port());
    ASSERT_TRUE(rig.TakenWithin(c, 1000));
  }
  ASSERT_TRUE(rig.Listener.Flooded());

  TTestClient silent(rig.Port()), speaking(rig.Port());
  speaking.Send("G");
  EXPECT_TRUE(rig.TakenWithin(speaking, 1000)) << "a client is taken in as its first bytes arrive";
  EXPECT_FALSE(rig.IsTaken(silent)) << "the flood did not keep a silent client out";
  // The span after the flood's beginning is quiet, which ends it; the client
  // already kept waits for the kernel's second.
  EXPECT_TRUE(rig.TakenWithin(silent, 5000)) << "a silent client is taken in after about a second";
  EXPECT_FALSE(rig.Listener.Flooded());

  TTestClient after(rig.Port());
  EXPECT_TRUE(rig.TakenWithin(after, 500)) << "after the flood a silent client is taken in at once";
}
