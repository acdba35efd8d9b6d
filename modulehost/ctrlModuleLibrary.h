// One module file loaded as a library: opened on construction, closed when the
// object goes (also when a call into the module threw), moved but never copied.
#pragma once

#include <string>

#include "moduleapi/PluginsDef.h"

class TModuleLibrary {
 public:
  TModuleLibrary() = default;
  // Not loaded when the file is no loadable library.
  explicit TModuleLibrary(const std::string& Path);
  ~TModuleLibrary();
  TModuleLibrary(TModuleLibrary&& Other) noexcept;
  TModuleLibrary& operator=(TModuleLibrary&& Other) noexcept;
  TModuleLibrary(const TModuleLibrary&) = delete;
  TModuleLibrary& operator=(const TModuleLibrary&) = delete;

  bool Loaded() const { return FHandle != nullptr; }
  explicit operator bool() const { return Loaded(); }

  // The exports, looked up by name; null when the module lacks one or is not
  // loaded.
  TGetModuleInfo GetModuleInfo() const;
  TProccessMessage ProccessMessage() const;
  TShowConfig ShowConfig() const;
  TShowInfo ShowInfo() const;

 private:
  void* FHandle = nullptr;
};
