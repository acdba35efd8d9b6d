// A temporary program folder and a user interface that records its message boxes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "eventlog/Events.h"
#include "interfaces/ctrlUserInterface.h"

struct TShownMessage {
  std::string Text, Title;
  TMsgIcon Icon;
};

class TRecordingUI : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons) override {
    Shown.push_back({Text, Title, Icon});
    return TMsgResult::Ok;
  }
  std::vector<TShownMessage> Shown;
};

class EventLogTest : public ::testing::Test {
 protected:
  static std::string MakeTempDir() {
    char tmpl[] = "/tmp/ostrel-eventlog-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    return tmpl;
  }
  void SetUp() override { Log.Clock = [this] { return Now; }; }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::string Path(const std::string& Name) const { return Dir + "/" + Name; }

  std::string ReadFile(const std::string& Name) const {
    std::ifstream f(Path(Name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void WriteFile(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
  }

  std::string Dir = MakeTempDir();
  TRecordingUI UI;
  TDateTime Now = 45292.5;  // 1 January 2024, 12:00
  TEventLog Log{Dir, DEFAULT_EVENT_LOG_PASSPHRASE, &UI};
};
