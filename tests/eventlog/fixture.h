// A temporary program folder with its event log, a fixed clock, and a user
// interface that records its message boxes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "eventlog/Events.h"
#include "interfaces/ctrlUserInterface.h"
#include "tests/support/TempDir.h"

struct TShownMessage {
  std::string Text, Title;
  TMsgIcon Icon;
  TMsgButtons Buttons;
};

class TRecordingUI : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons Buttons) override {
    Shown.push_back({Text, Title, Icon, Buttons});
    // Answer reaches only boxes that offer a choice; a box with just Ok returns Ok whatever Answer
    // holds.
    return Buttons == TMsgButtons::Ok ? TMsgResult::Ok : Answer;
  }
  std::vector<TShownMessage> Shown;
  TMsgResult Answer = TMsgResult::No;  // to questions
};

// One bit of the stored byte at Offset changed in place.
inline void FlipByte(const std::string& File, size_t Offset) {
  FILE* f = std::fopen(File.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, long(Offset), SEEK_SET);
  int c = std::fgetc(f);
  // Reading moved the position one byte on, and C also demands a seek between a read and a write
  // on the same update stream.
  std::fseek(f, long(Offset), SEEK_SET);
  std::fputc(c ^ 0x01, f);
  std::fclose(f);
}

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock reads Now at each call, so a test moves the log's time by assigning Now.
    Log.Clock = [this] { return Now; };
  }

  std::string Path(const std::string& Name) const { return Dir + "/" + Name; }

  std::string ReadFile(const std::string& Name) const {
    std::ifstream f(Path(Name), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void WriteFile(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path(Name), std::ios::binary) << Bytes;
  }

  // Members are built in this order and destroyed in reverse: Dir needs Temp, Log needs Dir, and
  // the folder's owner outlives the log that works in it.
  TTempDir Temp;
  std::string Dir = Temp.Path();
  TRecordingUI UI;
  TDateTime Now = 45292.5;  // 1 January 2024, 12:00
  TEventLog Log{Dir, DEFAULT_EVENT_LOG_PASSPHRASE};
};
