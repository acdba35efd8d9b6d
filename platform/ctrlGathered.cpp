#include "platform/ctrlGathered.h"

#include "platform/ctrlReactor.h"

bool TGatheredWrites::Add(std::string_view Bytes, const TLater& Later) {
  FKept.append(Bytes);
  if (FTaskWaiting && FKept.size() < FMaxKept) return true;
  if (!FTaskWaiting && Later && Later([this, alive = std::weak_ptr<bool>(FAlive)] {
        if (!alive.lock()) return;
        FTaskWaiting = false;
        Flush();
      })) {
    FTaskWaiting = true;
    return true;
  }
  return Flush();
}

bool TGatheredWrites::Flush() {
  if (FKept.empty()) return true;
  // Taken out first, since the writer may add again; the buffer comes back
  // for the next round when it did not.
  std::string kept;
  kept.swap(FKept);
  bool written = FWrite(kept);
  if (FKept.empty()) {
    kept.clear();
    FKept.swap(kept);
  }
  return written;
}

TGatheredWrites::TLater AfterRoundOf(TReactor& Reactor) {
  return [&Reactor](std::function<void()> Task) {
    if (!Reactor.InRound()) return false;
    Reactor.Defer(std::move(Task));
    return true;
  };
}
