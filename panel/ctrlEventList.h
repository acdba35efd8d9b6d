// The event viewer without its window: the loaded records as rows, newest
// first, the level and text filter, the status bar's counters, new events while
// the viewer is visible, the viewer's messages and the log check. A view shows
// RowCount() rows and asks Row(i) for a row's texts when it paints it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eventlog/Events.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlObserver.h"
#include "tools/ctrlDateTime.h"

class TReactor;
class TUserInterface;

// The level filter's item that shows every level; items 0 to 3 are the levels.
constexpr int LEVEL_FILTER_ALL = 4;

// Why the rows changed.
enum class TEventListChange {
  Loaded,    // emptied and refilled (opening, refreshing, clearing)
  Filtered,  // the filter was applied
  Inserted,  // NewEvent put a row on top
  Closed,    // the viewer closed: no rows, no records
};

// The texts of one row, made when it is asked for.
struct TEventRow {
  uint8_t Level;       // the icon number
  std::string Source;  // "Zdarzenie"
  std::string Date;    // "Data (czas lokalny)": dd MMMM yyyy, hh:mm:ss
  std::string Text;    // "Opis"
};

class TEventList {
 public:
  // All four must outlive the list.
  TEventList(TEventLog& Log, TUserInterface& UI, TFrontEnd& FrontEnd, const TReactor& Reactor);
  ~TEventList();
  TEventList(const TEventList&) = delete;
  TEventList& operator=(const TEventList&) = delete;

  // Without a log file: the empty-log message and false. Otherwise the viewer
  // is visible (ShowRequested), the log is loaded, and true.
  bool ShowEventLog();
  // Every row of the file visible, whatever the filter controls hold; a
  // damaged file shows its message and an empty list.
  void LoadEvents(const std::string& FileName);
  // A written event while the viewer is visible: on top, visible whatever the
  // filter, until the filter is applied again.
  void NewEvent(const TEventRecord& Record);
  // Rows of the chosen level (or every level) whose source or description
  // holds the filter text, in any letter case.
  void ApplyFilter();
  // Hidden; rows and records dropped.
  void Close();
  bool Visible() const { return FVisible; }

  // The filter controls. With AutoApply a change applies the filter at once,
  // otherwise it enables the apply button.
  int LevelFilter() const { return FLevelFilter; }
  void SetLevelFilter(int Item);
  const std::string& TextFilter() const { return FTextFilter; }
  void SetTextFilter(std::string Text);
  bool AutoApply() const { return FAutoApply; }
  void SetAutoApply(bool On);
  bool ApplyEnabled() const { return FApplyEnabled; }

  // The toolbar and the keys.
  void tbApplyClick();
  // The filter controls emptied, the log loaded again.
  void tbRefreshClick();
  // Asks first; on Yes the log is emptied and loaded again.
  void tbClearClick();
  void tbCloseClick();
  // F8: lists the loaded records whose checksum is wrong in the report file.
  void VerifyEventLog();
  // Handles pending window messages, except inside a reactor round (Pump).
  void ProcessMessages() { Pump(FFrontEnd, FReactor); }

  // The visible rows; row 0 is the newest.
  int RowCount() const { return int(FShown.size()); }
  TEventRow Row(int Index) const;
  const TEventRecord& Record(int Row) const { return FRecords[RecordIndex(Row)]; }
  // The position in Records() of a visible row's record.
  uint32_t RecordIndex(int Row) const { return FShown[FShown.size() - 1 - size_t(Row)]; }
  // The status bar: all rows, visible rows.
  int TotalCount() const { return int(FRecords.size()); }
  int VisibleCount() const { return int(FShown.size()); }
  // The loaded records, oldest first.
  const std::vector<TEventRecord>& Records() const { return FRecords; }

  // Listeners run inside whatever reported the event (a reactor round, for
  // Inserted): they repaint, nothing modal.
  TObserverList<TEventListChange> Changed;
  // The viewer shows itself and comes to the front.
  TObserverList<> ShowRequested;

 private:
  void ShowAll();
  void Attach(bool On);

  TEventLog& FLog;
  TUserInterface& FUI;
  TFrontEnd& FFrontEnd;
  const TReactor& FReactor;
  // Oldest first, as read and appended; the rows show them the other way round.
  std::vector<TEventRecord> FRecords;
  // Indexes into FRecords of the visible rows, ascending.
  std::vector<uint32_t> FShown;
  bool FVisible = false;
  int FLevelFilter = LEVEL_FILTER_ALL;
  std::string FTextFilter;
  bool FAutoApply = true;
  bool FApplyEnabled = false;
};

// A row's date: "dd MMMM yyyy, hh:mm:ss" in the user's language.
std::string EventDateText(TDateTime Time);
// The check report's date and time: the user's short date and long time.
std::string EventTimeText(TDateTime Time);
// Time by a strftime format in the user's language (LC_TIME of the environment).
std::string LocalTimeText(TDateTime Time, const char* Format);
// The same, the locale looked up once for many dates.
class TLocalTimeFormat {
 public:
  TLocalTimeFormat();
  ~TLocalTimeFormat();
  TLocalTimeFormat(const TLocalTimeFormat&) = delete;
  TLocalTimeFormat& operator=(const TLocalTimeFormat&) = delete;
  std::string operator()(TDateTime Time, const char* Format) const;

 private:
  void* FLocale = nullptr;
};
