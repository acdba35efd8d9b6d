// Helpers of the registry and module tests: a temporary folder and an event
// log that remembers what it was given.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/ctrlReporting.h"

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    FPath = mkdtemp(pattern.data());
  }
  ~TTempDir() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

inline std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

struct TLoggedEvent {
  int Level;
  std::string Source, Text;
};

class TEventRecorder : public TEventReporter {
 public:
  std::vector<TLoggedEvent> Events;
  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    Events.push_back({Level, Source, Text});
  }
  int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    Events.push_back({Level, Source, Text});
    return 0;
  }
};
