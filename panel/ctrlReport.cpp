/*
 * Sends a reported event two independent ways: into the event log if its level reaches the chosen
 * one, and to the notice listeners if it is a warning or an error and balloons are on.
 */
#include "panel/ctrlReport.h"

#include "eventlog/Events.h"
#include "interfaces/ctrlVersion.h"

namespace {
struct TKind {
  const char* Word;
  TNoticeIcon Icon;
};

TKind KindOf(int Kind) {
  switch (Kind) {
    case NOTICE_INFORMATION:
      return {"Informacja", TNoticeIcon::Information};
    case NOTICE_WARNING:
      return {"Ostrzeżenie", TNoticeIcon::Warning};
    case NOTICE_ERROR:
      return {"Błąd", TNoticeIcon::Error};
    default:
      return {"", TNoticeIcon::None};
  }
}
}  // namespace

std::string NoticeTitle(int Kind) { return std::string(PROGRAM_TITLE) + " - " + KindOf(Kind).Word; }

void TPanelReporter::ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) {
  // With FEventLevel 3 an event of level 2 is not logged, yet still raises a warning notice.
  if (int(Level) >= FEventLevel) LogEvent(Level, Source, Text);
  if (Level <= 1) return;
  // The filter is the log's only: errors raise their notice either way.
  ShowNotice("• " + (Source.empty() ? std::string("Ostrel") : Source) + ": " + Text,
             Level == 2 ? NOTICE_WARNING : NOTICE_ERROR);
}

// Does not look at FEventLevel: a direct caller gets its event logged at any level.
int TPanelReporter::LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) {
  return FLog.LogEvent(Level, Source, Text);
}

void TPanelReporter::ShowNotice(const std::string& Text, int Kind) {
  if (!FShowBalloons) return;
  FNotices.Notify(TNotice{NoticeTitle(Kind), Text, KindOf(Kind).Icon, NOTICE_TIMEOUT_MS});
}
