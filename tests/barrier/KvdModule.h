// What the module tests share: a module library loaded with its four exports, a
// temporary folder, a stand-in for the shell's open action, and a hook that
// drives a modal dialog once it shows.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "modulehost/PluginsDef.h"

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

struct TTempDir {
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TTempDir() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& Name) const { return (Path / Name).string(); }

  std::filesystem::path Path;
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
    setenv("PATH", (FDir.Path.string() + ":" + FOldPath).c_str(), 1);
  }
  ~TOpenRecorder() { setenv("PATH", FOldPath.c_str(), 1); }
  std::string Opened() const { return ReadFile(FDir / "opened"); }

 private:
  TTempDir FDir;
  std::string FOldPath;
};

// One QApplication for a test suite that drives dialogs.
class TQtSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "module_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete FApp;
    FApp = nullptr;
  }
  static inline QApplication* FApp = nullptr;
};

// Runs Fn on the modal dialog of class T that shows next (inside its exec), so a
// test can drive it and close it.
template <typename T>
void WhenModal(std::function<void(T*)> Fn, int Tries = 500) {
  QTimer::singleShot(Tries == 500 ? 0 : 10, [Fn, Tries] {
    if (T* w = qobject_cast<T*>(QApplication::activeModalWidget()))
      Fn(w);
    else if (Tries > 0)
      WhenModal<T>(Fn, Tries - 1);
    else {
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " showed";
      // Whatever is showing must not hang the test.
      if (QWidget* m = QApplication::activeModalWidget()) m->close();
    }
  });
}
