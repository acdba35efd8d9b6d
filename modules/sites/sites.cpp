// Virtual hosts module: gives host names document roots of their own, before the
// request path is mapped.
#include <cstring>
#include <utility>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "moduleapi/ctrlDialogLibrary.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "modules/sites/sitesConfig.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

namespace {

// The aliases of a running server and the file they came from.
TSitesConfig FConfig;
std::string FConfigPath;

std::string ConfigPath(const char* ModulePath) { return ChangeFileExt(ModulePath, ".cfg"); }

void MapRequest(TBeforeRequestInfo& Info) {
  std::string root = FConfig.MapRoot(TextOf(Info.Host), std::string(TextOf(Info.DocumentRoot)));
  if (!root.empty()) SetText(Info.DocumentRoot, root);
}

}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillModuleInfo(Info, "Hosty wirtualne", 10,
                 "Moduł umożliwia obsługę wielu wirtualnych hostów na jednym serwerze.",
                 pmStart | pmStop | pmBeforeRequest, 0);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* /*Extra*/) {
  switch (Msg) {
    case pmStart: {
      if (!Data) return 0;
      // The path is kept only once the list has loaded, so a failed start never
      // leads to writing an empty list over a file that could not be read.
      FConfigPath.clear();
      std::string path = ConfigPath(static_cast<const char*>(Data));
      FConfig.Load(path);
      FConfigPath = path;
      break;
    }
    case pmStop:
      if (FConfigPath.empty()) return 0;
      FConfig.Save(std::exchange(FConfigPath, {}));
      FConfig.FAliases.clear();
      break;
    case pmBeforeRequest:
      if (!Data) return 0;
      MapRequest(*static_cast<TBeforeRequestInfo*>(Data));
      break;
  }
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowConfig(const char* ModulePath, void* ParentWnd) {
  ShowDialogLibrary(ModulePath, ParentWnd);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowInfo(const char* ModulePath) {
  if (!ModulePath) return 0;
  ShellOpen(HelpUrl(ModulePath, ""));
  return 0;
}
