// A module that answers every request with a text of its own: "<Method> <Path>
// from <RemoteAddr>", so the host sees texts cross the boundary both ways.
#include <cstring>
#include <string>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  std::memset(Info, 0, sizeof *Info);
  SetShort(Info->Name, "Tekst");
  Info->Version = 10;
  Info->InterfaceVersion = INTERFACE_VERSION;
  Info->MessageMask = pmRequest;
  Info->Order = 3;
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void*) {
  if (Msg != pmRequest) return 0;
  auto* info = static_cast<TRequestInfo*>(Data);
  std::string answer = std::string(TextOf(info->Method)) + " " + std::string(TextOf(info->Path)) + " from " +
                       std::string(TextOf(info->RemoteAddr));
  SetText(info->Answer, answer);
  // The module drops the host's Reason text: the host must not see it again.
  ClearText(info->Reason);
  info->Action = raHtml;
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowConfig(const char*, void*) { return 0; }
OSTREL_MODULE_EXPORT int32_t ShowInfo(const char*) { return 0; }
