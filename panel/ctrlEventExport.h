// The export of the viewer's visible rows to an HTML file, without the save
// dialog: the three templates, their placeholders, the progress and the errors.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "tools/ctrlDateTime.h"

class TEventList;

// The save dialog's texts.
constexpr const char* EXPORT_TITLE = "Eksportuj listę widocznych zdarzeń do pliku HTML:";
constexpr const char* EXPORT_FILTER = "Pliki HTML|*.htm;*.html";
constexpr const char* EXPORT_DEFAULT_EXT = "htm";

// {EVENTFILTER}: the level filter's text, with the text filter (escaped) when
// there is one.
std::string EventFilterText(int LevelItem, std::string_view TextFilter);
// A template of the export: "event_header", "event_item" or "event_footer",
// each line ended with CR LF; empty for another name.
std::string EventTemplate(std::string_view Name);

class TEventExport {
 public:
  explicit TEventExport(TEventList& List) : FList(List) {}

  // Writes the visible rows, newest first, to FileName (replaced when it
  // exists). Every ten rows the progress text ("%.2f%%") goes to Progress and
  // pending messages are handled, so the server goes on meanwhile; events
  // logged then join the list, not the file. An empty result means done,
  // otherwise it is the error to report; the file is closed either way.
  std::string Run(const std::string& FileName);

  std::function<void(const std::string&)> Progress;
  // The header's date; tests fix it.
  std::function<TDateTime()> Clock = NowLocal;

 private:
  TEventList& FList;
};
