// The module information every delivered module fills the same way.
#pragma once

#include <cstring>
#include <string_view>

#include "moduleapi/PluginsDef.h"

inline constexpr char MODULE_COPYRIGHT[] = "Copyright © 2026 NQX Software";
inline constexpr char MODULE_CONTACT[] = "http://www.nqx.example/";

// Clears all 240 bytes first, as the host expects, then fills the record.
inline void FillModuleInfo(TModuleInfo* Info, std::string_view Name, int32_t Version,
                           std::string_view Description, int32_t MessageMask, int32_t Order) {
  std::memset(Info, 0, sizeof *Info);
  SetShort(Info->Name, Name);
  Info->Version = Version;
  Info->InterfaceVersion = INTERFACE_VERSION;
  SetShort(Info->Copyright, MODULE_COPYRIGHT);
  SetShort(Info->Contact, MODULE_CONTACT);
  SetShort(Info->Description, Description);
  Info->MessageMask = MessageMask;
  Info->Order = Order;
}
