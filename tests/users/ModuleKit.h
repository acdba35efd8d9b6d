// What the module tests share: a temporary folder, a built module loaded with
// dlopen, request records that free their texts, and whole-file reads and writes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "modulehost/PluginsDef.h"
#include "modulehost/TText.h"

namespace module_test {

// mkdtemp writes the chosen name over the X characters, so it needs the writable buffer of a
// string. The destructor deletes the folder with all it holds.
struct TTempDir {
  std::filesystem::path Path;
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-module-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TTempDir() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& Name) const { return (Path / Name).string(); }
};

// Owns the dlopen handle and is not copyable, since a copy would close it a second time. The
// function pointers are valid while this object lives.
struct TModuleLib {
  void* Lib = nullptr;
  TGetModuleInfo GetModuleInfo = nullptr;
  TProccessMessage ProccessMessage = nullptr;
  TShowConfig ShowConfig = nullptr;
  TShowInfo ShowInfo = nullptr;

  // If loading fails, the test is marked as failed and the pointers stay null, so Start and Stop
  // need a module that did load.
  explicit TModuleLib(const std::string& Name) {
    const std::string path = std::string(OSTREL_DIR) + "/Plugins/" + Name;
    Lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Lib) ADD_FAILURE() << dlerror();
    if (!Lib) return;
    GetModuleInfo = reinterpret_cast<TGetModuleInfo>(dlsym(Lib, "GetModuleInfo"));
    ProccessMessage = reinterpret_cast<TProccessMessage>(dlsym(Lib, "ProccessMessage"));
    ShowConfig = reinterpret_cast<TShowConfig>(dlsym(Lib, "ShowConfig"));
    ShowInfo = reinterpret_cast<TShowInfo>(dlsym(Lib, "ShowInfo"));
  }
  TModuleLib(const TModuleLib&) = delete;
  ~TModuleLib() {
    if (Lib) dlclose(Lib);
  }
  // The path is lent for this call; the cast is there because the message parameter is not const.
  void Start(const std::string& ModulePath) { ProccessMessage(pmStart, const_cast<char*>(ModulePath.c_str()), nullptr); }
  void Stop() { ProccessMessage(pmStop, nullptr, nullptr); }
};

// A request record whose texts are freed with it.
struct TRequest {
  TRequestInfo R;
  // The zeroes are needed by the destructor, which clears each text field whether or not a request
  // filled it.
  TRequest() { std::memset(&R, 0, sizeof R); }
  TRequest(const TRequest&) = delete;
  ~TRequest() {
    for (TTextField* f : {&R.Path, &R.Authorization, &R.RemoteAddr, &R.ServerName, &R.Reason, &R.ExtraHeaders,
                          &R.Answer, &R.FileName, &R.DocumentRoot, &R.ServerSoftware, &R.Host, &R.ServerPort})
      ClearText(*f);
  }
};

inline std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& Path, const std::string& Data) {
  std::ofstream(Path, std::ios::binary) << Data;
}

}  // namespace module_test
