// The decisions the sockets make from the load they see, as plain objects:
// what happened and when go in, the decision comes out. The clock is passed
// in, so a test can play any sequence in no time.
#pragma once

#include <chrono>
#include <functional>

using TPolicyTime = std::chrono::steady_clock::time_point;
using TPolicyClock = std::function<TPolicyTime()>;

// Whether connections come in a flood: kLook of them within kSpan. While one
// lasts, the listener takes a client in only once its request has arrived: the
// kernel keeps the others, so no read finds nothing and no client waits in the
// loop for its request. A client that connects and says nothing is then taken
// in about a second late (its connection, its place under the client limit,
// its time limit), which is why this lasts only as long as the flood: it ends
// with a span of fewer than half as many.
class TAcceptFlood {
 public:
  static constexpr unsigned kLook = 128;
  static constexpr std::chrono::milliseconds kSpan{100};

  // Counts from now.
  explicit TAcceptFlood(TPolicyClock Now = std::chrono::steady_clock::now)
      : FNow(std::move(Now)), FCountedFrom(FNow()) {}

  // A client was taken in: true when a flood begins with it.
  bool Accepted();
  // Called every kSpan while a flood lasts: true when it is over.
  bool SpanEnded();
  bool Flooding() const { return FFlooding; }
  // No flood, and counting starts anew: for a new listening socket.
  void Reset();

 private:
  TPolicyClock FNow;
  unsigned FAccepted = 0;  // since the clock was last read, or in this span of a flood
  TPolicyTime FCountedFrom;
  bool FFlooding = false;
};
