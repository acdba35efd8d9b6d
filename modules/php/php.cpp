// The php module: PHP pages answered by the PHP interpreter run as a CGI program.
#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/cgi/ctrlCgiModule.h"
#include "modules/php/phpConfig.h"
#include "tools/ctrlShell.h"

namespace {
// Keeps a reference to PhpDefaults from another source file. That record holds only addresses of
// literals, so it is initialised before this constructor can run.
TInterpreterConfig gConfig(PhpDefaults);
}

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillCgiModuleInfo(Info, PhpDefaults.Label, 15,
                    "Moduł umożliwia obsługę dynamicznych stron WWW napisanych w języku skryptowym PHP.");
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void*) {
  // One gConfig serves all messages: pmStart fills it, and each pmRequest reads what was loaded
  // then.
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
