#include "platform/ctrlSocketPolicy.h"

bool TAcceptFlood::Accepted() {
  // The clock is read once per kLook connections, not for each.
  if (++FAccepted < kLook || FFlooding) return false;
  TPolicyTime now = FNow();
  FFlooding = now - FCountedFrom < kSpan;
  FCountedFrom = now;
  FAccepted = 0;
  return FFlooding;
}

bool TAcceptFlood::SpanEnded() {
  bool over = FAccepted < kLook / 2;
  FAccepted = 0;
  if (over) {
    FFlooding = false;
    FCountedFrom = FNow();
  }
  return over;
}

void TAcceptFlood::Reset() {
  FAccepted = 0;
  FCountedFrom = FNow();
  FFlooding = false;
}
