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
};
