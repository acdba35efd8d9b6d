// A message-box service that remembers, and a temporary module folder filled
// with copies of the probe module (tests/plugins/probe.cpp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interfaces/ctrlUserInterface.h"
#include "tests/registry/regtest.h"

struct TShownBox {
  std::string Text, Title;
  TMsgIcon Icon;
};

class TUIRecorder : public TUserInterface {
 public:
  std::vector<TShownBox> Boxes;
  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons) override {
    Boxes.push_back({Text, Title, Icon});
    return TMsgResult::Ok;
  }
};

inline const std::string kTestModules = OSTREL_TEST_MODULES;

class TModuleFolder {
 public:
  explicit TModuleFolder(std::string Folder) : FFolder(std::move(Folder)) {
    std::filesystem::create_directories(FFolder);
    setenv("OSTREL_PROBE_LOG", (FFolder + "/calls.log").c_str(), 1);
  }
  ~TModuleFolder() { unsetenv("OSTREL_PROBE_LOG"); }

  // A copy of the probe named File with the given settings; returns its path.
  // The old file is removed first: a library still mapped must not change.
  std::string Probe(const std::string& File, const std::string& Settings) {
    std::string path = FFolder + "/" + File;
    std::filesystem::remove(path);
    std::filesystem::copy_file(kTestModules + "/probe.kvd", path);
    Configure(path, Settings);
    return path;
  }
  static void Configure(const std::string& Path, const std::string& Settings) {
    WriteFile(Path.substr(0, Path.rfind('.')) + ".cfg", Settings);
  }
  // The calls the probes noted since the last look.
  std::vector<std::string> Calls() {
    std::string log = FFolder + "/calls.log";
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(log);
    return lines;
  }
  const std::string& Folder() const { return FFolder; }

 private:
  std::string FFolder;
};
