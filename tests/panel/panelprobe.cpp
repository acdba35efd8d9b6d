// A module that writes every message it gets to a file beside itself, one line
// each: the code, and for client messages the client's address, the local port
// and whether the extra argument points at a connection.
#include <cstdio>
#include <cstring>
#include <string>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"

namespace {
std::string g_log;

void Write(const std::string& Line) {
  if (FILE* f = std::fopen(g_log.c_str(), "a")) {
    std::fputs((Line + "\n").c_str(), f);
    std::fclose(f);
  }
}
}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  std::memset(Info, 0, sizeof *Info);
  SetShort(Info->Name, "Sonda");
  Info->Version = 12;
  Info->InterfaceVersion = INTERFACE_VERSION;
  SetShort(Info->Copyright, "(c) Testy");
  SetShort(Info->Description, "Zapisuje komunikaty");
  SetShort(Info->Contact, "testy@localhost");
  Info->MessageMask = pmStart | pmStop | pmClientConnect | pmClientDisconnect;
  Info->Order = 1;
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* Extra) {
  if (Msg == pmStart) g_log = std::string(static_cast<const char*>(Data)) + ".log";
  std::string line = std::to_string(Msg);
  if (Msg == pmClientConnect || Msg == pmClientDisconnect) {
    auto* client = static_cast<TClientInfo*>(Data);
    bool connection = Extra && *static_cast<void**>(Extra);
    line += " " + std::string(TextOf(client->RemoteAddr)) + " " + std::string(TextOf(client->LocalPort)) +
            (connection ? " conn" : " none");
  }
  Write(line);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowConfig(const char*, void*) { return 0; }
OSTREL_MODULE_EXPORT int32_t ShowInfo(const char*) { return 0; }
