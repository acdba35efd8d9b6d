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
#include "tests/support/TempDir.h"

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
