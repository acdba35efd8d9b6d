// Small fixtures of the panel tests: a temporary folder, an environment
// variable set for a scope, and a user interface that records what it was asked.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "interfaces/ctrlUserInterface.h"
#include "tests/support/TempDir.h"

class TEnvVar {
 public:
  TEnvVar(const char* Name, const char* Value) : FName(Name) {
    if (const char* old = getenv(Name)) FOld = old;
    Value ? setenv(Name, Value, 1) : unsetenv(Name);
  }
  ~TEnvVar() { FOld ? setenv(FName.c_str(), FOld->c_str(), 1) : unsetenv(FName.c_str()); }

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

struct TRecordedBox {
  std::string Text, Title;
  TMsgIcon Icon;
  TMsgButtons Buttons;
};

class TRecordingUI : public TUserInterface {
 public:
  std::vector<TRecordedBox> Boxes;
  TMsgResult Answer = TMsgResult::No;
  // The text an input box is answered with; none answers Cancel.
  std::optional<std::string> Input;
  std::vector<std::string> InputDefaults;
  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons Buttons) override {
    Boxes.push_back({Text, Title, Icon, Buttons});
    return Buttons == TMsgButtons::Ok ? TMsgResult::Ok : Answer;
  }
  bool InputQuery(const std::string& Title, const std::string& Prompt, std::string& Value) override {
    Boxes.push_back({Prompt, Title, TMsgIcon::None, TMsgButtons::Ok});
    InputDefaults.push_back(Value);
    if (Input) Value = *Input;
    return Input.has_value();
  }
};
