// The one way the core reaches the modules: the manager implements it.
#pragma once

#include <cstdint>
#include <functional>

class TModuleDispatcher {
 public:
  virtual ~TModuleDispatcher() = default;
  // Delivers one message to the modules in list order (pmClientConnect ..
  // pmRequest) and waits for all of them. Returns what the last module called
  // returned; callers ignore it.
  virtual int32_t Dispatch(int32_t Code, void* Data, void* Extra) = 0;
  // The same delivery, but a module whose calls may block is called on a
  // thread of its own while the loop goes on; Done runs on the loop's thread
  // once the last module has been asked (at once when none blocks). Extra is
  // the connection's stable identity: its messages are delivered one after
  // another in the order given. Data and Extra stay valid until Done.
  virtual void DispatchAsync(int32_t Code, void* Data, void* Extra, std::function<void()> Done) {
    Dispatch(Code, Data, Extra);
    Done();
  }
  // Runs Then on the loop's thread once no message for Extra waits or runs (at
  // once when none does): what the messages point to may go then.
  virtual void WhenIdle(void* /*Extra*/, std::function<void()> Then) { Then(); }
};
