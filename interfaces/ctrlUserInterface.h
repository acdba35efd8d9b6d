// Message boxes and questions, as a service: the Qt windows show them, headless
// mode writes them to standard error, tests record them.
#pragma once

#include <string>

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, YesNo };
enum class TMsgResult { Ok, Yes, No };

class TUserInterface {
 public:
  virtual ~TUserInterface() = default;
  // Title, text and icon exactly as the caller gives them; for YesNo, No is the
  // default button.
  virtual TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                                TMsgButtons Buttons = TMsgButtons::Ok) = 0;
  // An input box with OK and Cancel; Value holds the default text and gets the
  // text entered. False for Cancel, which is all a front end without a person
  // can answer.
  virtual bool InputQuery(const std::string& /*Title*/, const std::string& /*Prompt*/,
                          std::string& /*Value*/) {
    return false;
  }
};
