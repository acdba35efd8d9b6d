// What the CGI tests share: a module library loaded with its four exports, a
// temporary folder, a stand-in for the shell's open action, a driver for modal
// dialogs, a request record that frees its texts, small programs written on the
// spot, and the environment block taken apart.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modulehost/PluginsDef.h"
#include "modulehost/TText.h"

inline std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& Path, const std::string& Data) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Data;
}

struct TTempDir {
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-cgi-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TTempDir() { std::filesystem::remove_all(Path); }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  std::string operator/(const std::string& Name) const { return (Path / Name).string(); }

  std::filesystem::path Path;
};

// A module library and its four exports; a missing one fails the test.
class TKvdModule {
 public:
  explicit TKvdModule(const std::string& Path) : FLib(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!FLib) ADD_FAILURE() << dlerror();
  }
  ~TKvdModule() {
    if (FLib) dlclose(FLib);
  }
  TKvdModule(const TKvdModule&) = delete;
  TKvdModule& operator=(const TKvdModule&) = delete;

  int32_t GetModuleInfo(TModuleInfo* Info) { return Sym<TGetModuleInfo>("GetModuleInfo")(Info); }
  int32_t ProccessMessage(int32_t Msg, void* Data, void* Extra) {
    return Sym<TProccessMessage>("ProccessMessage")(Msg, Data, Extra);
  }
  int32_t ShowConfig(const char* Path, void* Parent) { return Sym<TShowConfig>("ShowConfig")(Path, Parent); }
  int32_t ShowInfo(const char* Path) { return Sym<TShowInfo>("ShowInfo")(Path); }

 private:
  template <typename F>
  F Sym(const char* Name) {
    F f = FLib ? reinterpret_cast<F>(dlsym(FLib, Name)) : nullptr;
    if (!f) throw std::runtime_error(std::string("no export ") + Name);
    return f;
  }
  void* FLib;
};

// An xdg-open of its own first in PATH while it lives; Opened() lists the
// addresses it was given, one a line.
class TOpenRecorder {
 public:
  TOpenRecorder() : FOldPath(getenv("PATH") ? getenv("PATH") : "") {
    std::string script = FDir / "xdg-open";
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (FDir / "opened") + "'\n");
    chmod(script.c_str(), 0755);
    setenv("PATH", (FDir.Path.string() + ":" + FOldPath).c_str(), 1);
  }
  ~TOpenRecorder() { setenv("PATH", FOldPath.c_str(), 1); }
  std::string Opened() const { return ReadFile(FDir / "opened"); }

 private:
  TTempDir FDir;
  std::string FOldPath;
};

// One QApplication for a suite that drives dialogs.
class TQtSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "cgi_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete FApp;
    FApp = nullptr;
  }
  static inline QApplication* FApp = nullptr;
};

// Runs Fn on the next modal dialog once it shows (inside its exec), so the test
// can drive and end it; one that never shows fails the test.
inline void WhenModal(std::function<void(QDialog*)> Fn, int Tries = 500) {
  QTimer::singleShot(10, [Fn, Tries] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      Fn(d);
    else if (Tries > 0)
      WhenModal(Fn, Tries - 1);
    else
      ADD_FAILURE() << "no modal dialog showed";
  });
}

// A zeroed TRequestInfo whose texts are released with it.
struct TRequest {
  TRequest() { std::memset(&R, 0, sizeof R); }
  ~TRequest() {
    ClearRequestInfo(R);
  }
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  TRequest& Set(TTextField TRequestInfo::*Field, std::string_view Value) {
    SetText(R.*Field, Value);
    return *this;
  }
  // A body as the host passes it: the text and its length.
  TRequest& Post(std::string_view Body) {
    Set(&TRequestInfo::Method, "POST").Set(&TRequestInfo::PostedData, Body);
    R.PostedDataLen = int32_t(Body.size());
    return *this;
  }
  std::string_view Answer() const { return TextOf(R.Answer); }

  TRequestInfo R;
};

// Writes an executable shell script and returns its path.
inline std::string MakeScript(const TTempDir& Dir, const std::string& Name, const std::string& Body) {
  std::string path = Dir / Name;
  WriteFile(path, "#!/bin/sh\n" + Body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

// "A=1\0B=2\0\0" as (name, value) pairs in order.
inline std::vector<std::pair<std::string, std::string>> SplitEnvironment(std::string_view Block) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!Block.empty() && Block[0] != '\0') {
    std::string_view entry = Block.substr(0, Block.find('\0'));
    size_t eq = entry.find('=');
    out.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    Block.remove_prefix(entry.size() + 1);
  }
  return out;
}
