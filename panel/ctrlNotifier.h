// Notices: what the tray shows as balloons. Any number of listeners hear each
// one (the tray icon, standard error in headless mode, tests).
#pragma once

#include <string>

#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlObserver.h"
#include "platform/ctrlGathered.h"

enum class TNoticeIcon { None, Information, Warning, Error };

constexpr int NOTICE_TIMEOUT_MS = 10000;

struct TNotice {
  std::string Title, Text;
  TNoticeIcon Icon = TNoticeIcon::None;
  int TimeoutMs = NOTICE_TIMEOUT_MS;
};

using TNotices = TObserverList<const TNotice&>;

// Without a display, notices and message boxes go to standard error, one line
// each. The line "<title>: <text>" without its line break; control characters
// (a line break or an escape sequence arriving in a request) become blanks.
std::string NoticeLine(const std::string& Title, const std::string& Text);
// Line and a line break in one write, so lines of concurrent writers to the same
// terminal do not mix.
void WriteConsoleLine(const std::string& Line);
// From here on lines are gathered with Later (see TGatheredWrites): headless
// mode gathers a round of the loop, so a burst of error answers costs one
// write for their notices. Unset, a line is written at once. Lines keep their
// order; the loop's thread only.
void GatherConsoleLines(TGatheredWrites::TLater Later);
// Writes the waiting lines now (before an end without unwinding).
void FlushConsoleLines();
// The notice as its NoticeLine on standard error.
void WriteNoticeLine(const TNotice& Notice);

// Message boxes as NoticeLines on standard error. Nobody can answer a question
// there: it gets Answer, written after it in brackets.
class TConsoleUI : public TUserInterface {
 public:
  explicit TConsoleUI(TMsgResult Answer = TMsgResult::No) : FAnswer(Answer) {}
  void SetAnswer(TMsgResult Answer) { FAnswer = Answer; }
  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons Buttons = TMsgButtons::Ok) override;

 private:
  TMsgResult FAnswer;
};
