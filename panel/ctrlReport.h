// The main window's event reporting without the window: the log filter of the
// panel's event level, and notices for errors.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/ctrlReporting.h"
#include "panel/ctrlNotifier.h"

class TEventLog;

// Notice kinds.
constexpr int NOTICE_INFORMATION = 1;
constexpr int NOTICE_WARNING = 2;
constexpr int NOTICE_ERROR = 3;

class TPanelReporter : public TEventReporter {
 public:
  // Both must outlive the reporter.
  TPanelReporter(TEventLog& Log, TNotices& Notices) : FLog(Log), FNotices(Notices) {}

  // The index of the panel's event level list: the lowest level logged; -1 (no
  // entry selected) logs every level.
  void SetEventLevel(int Index) { FEventLevel = Index; }
  int EventLevel() const { return FEventLevel; }
  void SetShowBalloons(bool On) { FShowBalloons = On; }
  bool ShowBalloons() const { return FShowBalloons; }

  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override;
  int LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) override;
  // A notice to every listener, when balloons are on. Listeners may hear it
  // inside a reactor round (an error response is reported from there).
  void ShowNotice(const std::string& Text, int Kind);

 private:
  TEventLog& FLog;
  TNotices& FNotices;
  int FEventLevel = 1;
  bool FShowBalloons = true;
};

// "Ostrel 2.0 - <the kind's word>".
std::string NoticeTitle(int Kind);
