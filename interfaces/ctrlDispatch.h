// The one way the core reaches the modules: the manager implements it.
#pragma once

#include <cstdint>

class TModuleDispatcher {
 public:
  virtual ~TModuleDispatcher() = default;
  // Delivers one message to the modules in list order (pmClientConnect ..
  // pmRequest). Returns what the last module called returned; callers ignore it.
  virtual int32_t Dispatch(int32_t Code, void* Data, void* Extra) = 0;
};
