// Any number of listeners for one kind of notification: the panel tells the
// window, the tray icon, headless mode and tests the same thing at once.
//
//   TSubscription s = Panel.Control().TrayChanged.Subscribe([](const TTrayState& t) { ... });
//
// The subscription unsubscribes when it is destroyed or Reset. A listener may
// subscribe or unsubscribe (itself or another one) while a notification runs:
// one that joins hears from the next notification on, one that leaves is not
// called again, not even later in the running notification. Listeners are
// called in the order they subscribed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TSubscription {
 public:
  TSubscription() = default;
  TSubscription(TSubscription&& Other) noexcept { *this = std::move(Other); }
  TSubscription& operator=(TSubscription&& Other) noexcept {
    if (this != &Other) {
      Reset();
      FList = std::move(Other.FList);
      FDrop = std::exchange(Other.FDrop, nullptr);
      FId = std::exchange(Other.FId, 0);
    }
    return *this;
  }
  TSubscription(const TSubscription&) = delete;
  TSubscription& operator=(const TSubscription&) = delete;
  ~TSubscription() { Reset(); }

  // Unsubscribes now; nothing happens when the list is already gone.
  void Reset() {
    if (auto list = FList.lock()) FDrop(list.get(), FId);
    FList.reset();
    FDrop = nullptr;
    FId = 0;
  }
  bool Active() const { return FId != 0 && !FList.expired(); }

 private:
  template <typename...>
  friend class TObserverList;
  TSubscription(std::weak_ptr<void> List, void (*Drop)(void*, uint64_t), uint64_t Id)
      : FList(std::move(List)), FDrop(Drop), FId(Id) {}

  std::weak_ptr<void> FList;
  void (*FDrop)(void*, uint64_t) = nullptr;
  uint64_t FId = 0;
};

template <typename... TArgs>
class TObserverList {
 public:
  using TListener = std::function<void(TArgs...)>;

  TObserverList() : FState(std::make_shared<TState>()) {}
  // A notification that destroys the list's owner ends with the listener that
  // did it.
  ~TObserverList() { FState->Gone = true; }
  TObserverList(const TObserverList&) = delete;
  TObserverList& operator=(const TObserverList&) = delete;

  [[nodiscard]] TSubscription Subscribe(TListener Fn) {
    uint64_t id = FState->NextId++;
    FState->Entries.push_back({id, std::make_shared<const TListener>(std::move(Fn))});
    return TSubscription(FState, &Drop, id);
  }

  void Notify(TArgs... Args) {
    // Our own reference: a listener may destroy the list's owner.
    std::shared_ptr<TState> state = FState;
    TDepth depth(*state);
    // Listeners added from here on wait for the next notification.
    const std::size_t n = state->Entries.size();
    for (std::size_t i = 0; i < n && !state->Gone; ++i) {
      if (state->Entries[i].Id == 0) continue;  // left during this notification
      // A copy: a listener that subscribes may move the entries, one that
      // unsubscribes itself must still finish.
      std::shared_ptr<const TListener> fn = state->Entries[i].Fn;
      (*fn)(Args...);
    }
  }

  std::size_t Count() const {
    std::size_t n = 0;
    for (const TEntry& e : FState->Entries) n += e.Id != 0;
    return n;
  }

 private:
  struct TEntry {
    uint64_t Id;  // 0: unsubscribed, removed when no notification runs
    std::shared_ptr<const TListener> Fn;
  };
  struct TState {
    std::vector<TEntry> Entries;
    uint64_t NextId = 1;
    int Depth = 0;  // notifications running (a listener may notify again)
    bool Gone = false;
  };
  // Entries keep their places while a notification walks them.
  struct TDepth {
    TState& S;
    explicit TDepth(TState& State) : S(State) { ++S.Depth; }
    ~TDepth() {
      if (--S.Depth == 0) std::erase_if(S.Entries, [](const TEntry& e) { return e.Id == 0; });
    }
  };

  static void Drop(void* State, uint64_t Id) {
    auto& s = *static_cast<TState*>(State);
    for (TEntry& e : s.Entries)
      if (e.Id == Id) {
        e.Id = 0;
        e.Fn.reset();  // its captures go now, as a destroyed subscription promises
      }
    if (s.Depth == 0) std::erase_if(s.Entries, [](const TEntry& x) { return x.Id == 0; });
  }

  std::shared_ptr<TState> FState;
};
