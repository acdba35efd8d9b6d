// The spawner module: programs below the CGI folder run as CGI programs.
#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/cgi/ctrlCgi.h"
#include "modules/cgi/ctrlCgiModule.h"
#include "modules/spawner/spawnerConfig.h"
#include "tools/ctrlShell.h"

namespace {
const char* const kLabel = "Moduł CGI-BIN";
TSpawnerConfig gConfig;
}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillCgiModuleInfo(Info, kLabel, 11, "Moduł umożliwia obsługę binarnych skryptów CGI.");
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void*) {
  if (!Data) return 0;
  if (Msg == pmStart) {
    gConfig.SetModulePath(static_cast<const char*>(Data));
    // Written when a setting is missing: the host reads the threads it gives
    // the module from the file.
    if (!gConfig.Load()) gConfig.Save();
    return 0;
  }
  if (Msg != pmRequest) return 0;
  auto& request = *static_cast<TRequestInfo*>(Data);
  GuardRequest(request, kLabel, [&] {
    if (!gConfig.Takes(TextOf(request.Path))) return;
    AnswerCgiRequest(request, std::string(TextOf(request.FileName)), TCgiKind::Program,
                     gConfig.Run.TimeoutSeconds * 1000, kLabel);
  });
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
