// A library that is no module: it lacks GetModuleInfo.
#include "moduleapi/PluginsDef.h"

OSTREL_MODULE_EXPORT int32_t ShowInfo(const char*) { return 0; }
