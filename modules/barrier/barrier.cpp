// Address blocking module: refuses requests by the client's address prefix, or
// admits only the listed prefixes.
#include <cstring>
#include <memory>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "moduleapi/ctrlDialogLibrary.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "modules/barrier/barrierConfig.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

namespace {

constexpr char kReason[] = "Żądanie zostało zablokowane przez moduł Blokada IP.";

// The settings of a running server, from pmStart to pmStop.
std::unique_ptr<TBarrierConfig> FConfig;
// Settings that cannot be followed refuse every client rather than admit all.
bool FClosed = false;

std::string ConfigPath(const char* ModulePath) { return ChangeFileExt(ModulePath, ".cfg"); }

void TestRequest(TRequestInfo& Info) {
  if (!FClosed && (!FConfig || !FConfig->Refuses(TextOf(Info.RemoteAddr)))) return;
  Info.Action = raError;
  Info.Status = FClosed ? 503 : 403;
  SetText(Info.Reason, kReason);
}

// Loads the settings; what keeps them from being followed closes the module,
// and the host hears why. A host that passes no TStartInfo cannot: it gets the
// behaviour it was built for (a file that cannot be read fails the start).
void Start(const char* ModulePath, TStartInfo* Info) {
  FConfig = std::make_unique<TBarrierConfig>();
  FClosed = false;
  if (!Info) return FConfig->Load(ConfigPath(ModulePath));
  std::string failure;
  try {
    FConfig->Load(ConfigPath(ModulePath));
    failure = FConfig->Unusable();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure.empty()) return;
  FClosed = true;
  SetText(Info->Failure, failure);
}

}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillModuleInfo(Info, "Blokada IP", 11, "Moduł blokuje żądania przychodzące od określonych adresów IP.",
                 pmStart | pmStop | pmRequest, 1);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* Extra) {
  switch (Msg) {
    case pmStart:
      if (!Data) return 0;
      Start(static_cast<const char*>(Data), static_cast<TStartInfo*>(Extra));
      break;
    case pmStop:
      FConfig.reset();
      FClosed = false;
      break;
    case pmRequest:
      if (!Data) return 0;
      TestRequest(*static_cast<TRequestInfo*>(Data));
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
