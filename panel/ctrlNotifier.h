// Where notices go: the tray's balloons, or standard error in headless mode.
#pragma once

#include <string>

enum class TNoticeIcon { None, Information, Warning, Error };

class TNotifier {
 public:
  virtual ~TNotifier() = default;
  virtual void ShowBalloon(const std::string& Title, const std::string& Text, TNoticeIcon Icon,
                           int TimeoutMs) = 0;
};

// Headless mode: each notice as one line "<title>: <text>" on standard error.
class THeadlessNotifier : public TNotifier {
 public:
  void ShowBalloon(const std::string& Title, const std::string& Text, TNoticeIcon Icon,
                   int TimeoutMs) override;
};

// The line THeadlessNotifier writes, without its line break. Control characters
// (a line break or an escape sequence arriving in a request) become blanks.
std::string NoticeLine(const std::string& Title, const std::string& Text);
