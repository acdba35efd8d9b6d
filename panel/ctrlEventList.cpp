/*
 * Keeps the event viewer's state without its widgets: the records read from the log and, in
 * FShown, the positions of those that pass the filters. LoadEvents replaces the records,
 * ApplyFilter rebuilds the positions, and NewEvent appends to both while the viewer is attached to
 * the log. Each of these changes ends with Changed.Notify, so listeners find the two vectors in
 * agreement. The file also formats event dates in the user's language and checks the records'
 * checksums.
 */
#include "panel/ctrlEventList.h"

#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>

#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlFrontEnd.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlDateTime.h"

namespace {
constexpr const char* DAMAGED =
    "Wystąpił błąd podczas wczytywania danych, prawdopodobnie plik został uszkodzony.";

}  // namespace

TLocalTimeFormat::TLocalTimeFormat() {
  // The environment's LC_TIME, whatever the process set with setlocale.
  locale_t loc = newlocale(LC_TIME_MASK, "", locale_t(0));
  // The environment may name a locale that is not installed; "C" then stands in for it.
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", locale_t(0));
  FLocale = loc;
}

TLocalTimeFormat::~TLocalTimeFormat() {
  if (FLocale) freelocale(locale_t(FLocale));
}

std::string TLocalTimeFormat::operator()(TDateTime Time, const char* Format) const {
  struct tm t = {};
  DecodeDateTime(Time, t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // Day 0, 30 December 1899, was a Saturday.
  long days = long(std::floor(Time));
  // Day 0 gives 6, Saturday, and day 1 gives 0, Sunday. The remainder of a negative number is
  // negative in C++, so 7 is added and the remainder taken again: day -8 gives -2, then 5, Friday.
  t.tm_wday = int(((days + 6) % 7 + 7) % 7);
  char buf[160];
  // strftime_l returns 0 when the text does not fit, leaving the buffer undefined; building the
  // string from n then gives an empty one.
  std::size_t n = FLocale ? strftime_l(buf, sizeof buf, Format, &t, locale_t(FLocale)) : 0;
  return std::string(buf, n);
}

// Creates and frees a locale on each call; a loop over many events does better with one
// TLocalTimeFormat, as the export does.
std::string LocalTimeText(TDateTime Time, const char* Format) { return TLocalTimeFormat()(Time, Format); }

std::string EventDateText(TDateTime Time) { return LocalTimeText(Time, "%d %B %Y, %H:%M:%S"); }

std::string EventTimeText(TDateTime Time) { return LocalTimeText(Time, "%x %X"); }

TEventList::TEventList(TEventLog& Log, TUserInterface& UI, TFrontEnd& FrontEnd, const TReactor& Reactor)
    : FLog(Log), FUI(UI), FFrontEnd(FrontEnd), FReactor(Reactor) {}

// The log's callback holds this object's address and must not outlive it.
TEventList::~TEventList() { Attach(false); }

void TEventList::Attach(bool On) {
  // The store hands new events to the viewer only while it is visible.
  if (On)
    FLog.OnNewEvent = [this](const TEventRecord& r) { NewEvent(r); };
  else if (FVisible)
    FLog.OnNewEvent = nullptr;
  // Lets a later Attach(false) clear the callback only if this list had set it.
  FVisible = On;
}

bool TEventList::ShowEventLog() {
  if (!FLog.Exists()) {
    FUI.MessageBox("Dziennik zdarzeń programu jest pusty.", "Ostrel", TMsgIcon::Information);
    return false;
  }
  Attach(true);
  ShowRequested.Notify();
  LoadEvents(FLog.LogPath());
  return true;
}

void TEventList::LoadEvents(const std::string& FileName) {
  // Damage is reported, but the records left in FRecords are still shown.
  if (FLog.ReadEventLog(FileName, FRecords) == TEventLogRead::Damaged)
    FUI.MessageBox(DAMAGED, "Ostrel", TMsgIcon::Error);
  ShowAll();
  Changed.Notify(TEventListChange::Loaded);
}

void TEventList::ShowAll() {
  FShown.resize(FRecords.size());
  for (size_t i = 0; i < FShown.size(); ++i) FShown[i] = uint32_t(i);
}

void TEventList::NewEvent(const TEventRecord& Record) {
  FRecords.push_back(Record);
  // A position rather than a pointer, because push_back may move the records.
  FShown.push_back(uint32_t(FRecords.size() - 1));
  Changed.Notify(TEventListChange::Inserted);
}

// Rebuilds the positions from all records, so loosening a filter brings rows back. A record must
// pass both filters; the text filter is met by a match in either the source or the text.
void TEventList::ApplyFilter() {
  FShown.clear();
  for (size_t i = 0; i < FRecords.size(); ++i) {
    const TEventRecord& r = FRecords[i];
    if (FLevelFilter != LEVEL_FILTER_ALL && r.Level != FLevelFilter) continue;
    // The date column is not searched.
    if (!FTextFilter.empty() && PosText(FTextFilter, GetShort(r.Source)) == 0 &&
        PosText(FTextFilter, GetShort(r.Text)) == 0)
      continue;
    FShown.push_back(uint32_t(i));
  }
  Changed.Notify(TEventListChange::Filtered);
}

void TEventList::Close() {
  // Detached first, so no new event is added to the emptied list.
  Attach(false);
  FRecords.clear();
  FRecords.shrink_to_fit();
  FShown.clear();
  FShown.shrink_to_fit();
  Changed.Notify(TEventListChange::Closed);
}

void TEventList::SetLevelFilter(int Item) {
  FLevelFilter = Item;
  // Without automatic applying, the rows stay as they are until tbApplyClick.
  if (FAutoApply)
    ApplyFilter();
  else
    FApplyEnabled = true;
}

void TEventList::SetTextFilter(std::string Text) {
  FTextFilter = std::move(Text);
  if (FAutoApply)
    ApplyFilter();
  else
    FApplyEnabled = true;
}

void TEventList::SetAutoApply(bool On) {
  FAutoApply = On;
  FApplyEnabled = false;
}

void TEventList::tbApplyClick() {
  ApplyFilter();
  FApplyEnabled = false;
}

void TEventList::tbRefreshClick() {
  // LoadEvents shows every record, so the filters are reset to agree with that.
  FLevelFilter = LEVEL_FILTER_ALL;
  FTextFilter.clear();
  LoadEvents(FLog.LogPath());
}

void TEventList::tbClearClick() {
  Pump(FFrontEnd, FReactor);
  if (FUI.MessageBox("Czy chcesz wyczyścić dziennik zdarzeń?", "Ostrel", TMsgIcon::Question,
                     TMsgButtons::YesNo) != TMsgResult::Yes)
    return;
  FLog.ClearEventLog();
  tbRefreshClick();
}

void TEventList::tbCloseClick() {
  Pump(FFrontEnd, FReactor);
  Close();
}

TEventRow TEventList::Row(int Index) const {
  const TEventRecord& r = Record(Index);
  return {r.Level, GetShort(r.Source), EventDateText(r.Time), GetShort(r.Text)};
}

// Checks every loaded record, including those the filters hide.
void TEventList::VerifyEventLog() {
  if (FRecords.empty()) return;
  std::string report = FLog.ReportPath();
  // Removed first, so a run that finds no damage leaves no old report behind.
  unlink(report.c_str());

  std::string lines;
  int damaged = 0;
  for (size_t p = 0; p < FRecords.size(); ++p) {
    const TEventRecord& r = FRecords[p];
    if (r.Checksum == EventChecksum(r)) continue;
    ++damaged;
    // snprintf's %s would stop at a zero byte inside a damaged text.
    char head[64];
    // The first number counts damaged records from 1, the second is the position from 0: if only
    // the fifth is damaged, the line starts "0001. Rekord 4".
    std::snprintf(head, sizeof head, "%.4d. Rekord %zu jest uszkodzony [", damaged, p);
    lines += head + GetShort(r.Source) + ", " + EventTimeText(r.Time) + ", " + GetShort(r.Text) + "].\n";
  }

  if (damaged == 0) {
    FUI.MessageBox("Nie znaleziono błędów.       ", "Ostrel", TMsgIcon::Information);
    return;
  }
  if (FILE* f = std::fopen(report.c_str(), "w")) {
    std::fwrite(lines.data(), 1, lines.size(), f);
    std::fclose(f);
  }
  // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path is taken.
  std::string name = report.substr(report.rfind('/') + 1);
  FUI.MessageBox("Podczas weryfikacji zostały znalezione błędy.\r\nLiczba zakwestionowanych zdarzeń:  " +
                     std::to_string(damaged) + "\r\nDokładny raport znajduje się w pliku \"" + name + "\".",
                 "Ostrel", TMsgIcon::Warning);
}
