// Notices: what the tray shows as balloons. Any number of listeners hear each
// one (the tray icon, standard error in headless mode, tests).
#pragma once

#include <string>

#include "panel/ctrlObserver.h"

enum class TNoticeIcon { None, Information, Warning, Error };

constexpr int NOTICE_TIMEOUT_MS = 10000;

struct TNotice {
  std::string Title, Text;
  TNoticeIcon Icon = TNoticeIcon::None;
  int TimeoutMs = NOTICE_TIMEOUT_MS;
};

using TNotices = TObserverList<const TNotice&>;

// Headless mode: the notice as one line "<title>: <text>" on standard error.
void WriteNoticeLine(const TNotice& Notice);

// The line WriteNoticeLine writes, without its line break. Control characters
// (a line break or an escape sequence arriving in a request) become blanks.
std::string NoticeLine(const std::string& Title, const std::string& Text);
