// The example module: answers requests for one configured path with a fixed
// HTML text. Copy this folder to start a module of your own; every module has
// the same shape: settings, the start, the handlers, the four exports.
#include <memory>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "moduleapi/ctrlDialogLibrary.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "moduleapi/ctrlRequestPath.h"
#include "modules/skeleton/skeletonConfig.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

namespace {

// The settings of a running server, from pmStart to pmStop.
std::unique_ptr<TSkeletonConfig> FConfig;

// pmStart carries the module's own path: the settings file lies beside it.
void Start(const char* ModulePath) {
  FConfig = std::make_unique<TSkeletonConfig>();
  FConfig->Load(ChangeFileExt(ModulePath, ".cfg"));
}

// Answers the configured path; any other request goes on to the next module.
void AnswerRequest(TRequestInfo& Info) {
  if (!FConfig || FConfig->FPath.empty()) return;
  if (UrlDecode(TextOf(Info.Path)) != FConfig->FPath) return;
  Info.Action = raHtml;
  SetText(Info.Answer, FConfig->FAnswer);
}

}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillModuleInfo(Info, "Szkielet", 10,
                 "Przykładowy moduł: odpowiada stałym tekstem na żądania jednej ścieżki.",
                 pmStart | pmStop | pmRequest, 6);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* /*Extra*/) {
  switch (Msg) {
    case pmStart:
      if (!Data) return 0;
      Start(static_cast<const char*>(Data));
      break;
    case pmStop:
      FConfig.reset();
      break;
    case pmRequest:
      if (!Data) return 0;
      AnswerRequest(*static_cast<TRequestInfo*>(Data));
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
