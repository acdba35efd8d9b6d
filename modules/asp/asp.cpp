// The asp module: ASP pages answered by the ActiveHTML interpreter run as a CGI
// program.
#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/asp/aspConfig.h"
#include "modules/cgi/ctrlCgiModule.h"
#include "tools/ctrlShell.h"

namespace {
// The one settings object of the loaded library: each message is handled against it, so what it
// holds carries over between calls.
TInterpreterConfig gConfig(AspDefaults);
}

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillCgiModuleInfo(Info, AspDefaults.Label, 10,
                    "Moduł umożliwia obsługę stron ASP przy pomocy oprogramowania ActiveHTML.");
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void*) {
  // Extra is not passed on and the return value is 0 for every message, so a reply can reach the
  // host only through Data.
  InterpreterMessage(gConfig, Msg, Data);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowConfig(const char* ModulePath, void* ParentWnd) {
  ShowDialogLibrary(ModulePath, ParentWnd);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowInfo(const char* ModulePath) {
  if (ModulePath) ShellOpen(HelpUrl(ModulePath, ""));
  return 0;
}
