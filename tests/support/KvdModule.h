// What the module tests share: a module library loaded with its four exports, a
// temporary folder, whole-file reads and writes, and a stand-in for the shell's
// open action.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "moduleapi/PluginsDef.h"
#include "tests/support/TempDir.h"

struct TKvdModule {
  explicit TKvdModule(const std::string& Path) : Lib(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!Lib) ADD_FAILURE() << dlerror();
    GetModuleInfo = Sym<TGetModuleInfo>("GetModuleInfo");
    ProccessMessage = Sym<TProccessMessage>("ProccessMessage");
    ShowConfig = Sym<TShowConfig>("ShowConfig");
    ShowInfo = Sym<TShowInfo>("ShowInfo");
  }
  ~TKvdModule() {
    if (Lib) dlclose(Lib);
  }
  TKvdModule(const TKvdModule&) = delete;
  TKvdModule& operator=(const TKvdModule&) = delete;

  void* Lib;
  TGetModuleInfo GetModuleInfo;
  TProccessMessage ProccessMessage;
  TShowConfig ShowConfig;
  TShowInfo ShowInfo;

 private:
  template <typename F>
  F Sym(const char* Name) {
    F f = Lib ? reinterpret_cast<F>(dlsym(Lib, Name)) : nullptr;
    if (!f) ADD_FAILURE() << "no export " << Name;
    return f;
  }
};

inline std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
}

// Puts an xdg-open of its own first in PATH for its lifetime; Opened() lists the
// addresses it was given, one a line.
class TOpenRecorder {
 public:
  TOpenRecorder() : FOldPath(getenv("PATH") ? getenv("PATH") : "") {
    std::string script = FDir / "xdg-open";
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + (FDir / "opened") + "\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PATH", (FDir.Path() + ":" + FOldPath).c_str(), 1);
  }
  ~TOpenRecorder() { setenv("PATH", FOldPath.c_str(), 1); }
  std::string Opened() const { return ReadFile(FDir / "opened"); }

 private:
  TTempDir FDir;
  std::string FOldPath;
};
