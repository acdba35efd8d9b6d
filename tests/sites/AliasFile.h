// Alias records and sites.cfg contents built here, apart from the module's code,
// so the tests check the file format rather than restate it.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modules/sites/sitesConfig.h"

inline THostAlias Alias(std::string_view Host, std::string_view Folder, uint8_t State) {
  THostAlias a;
  std::memset(&a, 0, sizeof a);
  SetShort(a.HostName, Host);
  SetShort(a.Folder, Folder);
  a.State = State;
  return a;
}

inline std::string Records(const std::vector<THostAlias>& Aliases) {
  return {reinterpret_cast<const char*>(Aliases.data()), Aliases.size() * sizeof(THostAlias)};
}

inline std::vector<THostAlias> ParseRecords(const std::string& Data) {
  std::vector<THostAlias> out(Data.size() / sizeof(THostAlias));
  if (!out.empty()) std::memcpy(out.data(), Data.data(), out.size() * sizeof(THostAlias));
  return out;
}
