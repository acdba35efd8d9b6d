#include "panel/ctrlEventExport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "panel/ctrlEventList.h"
#include "panel/ctrlEventTemplates.h"
#include "panel/ctrlObserver.h"
#include "tools/ctrlAsciiText.h"

namespace {

// An event's text (or the filter) goes in with "{" quoted too, so a client's
// text cannot hold a placeholder that a later replacement fills.
constexpr std::string_view kExportQuoted = "&<>\"{";

const char* const LEVEL_TEXTS[] = {
    "Wybrano tylko zwykłe zdarzenia", "Wybrano tylko zdarzenia programu", "Wybrano tylko zwykłe błędy",
    "Wybrano tylko błędy krytyczne",  "Wybrano wszystkie zdarzenia",
};

std::string FileError(const char* What, const std::string& FileName, int Error) {
  return std::string(What) + " \"" + FileName + "\". " + std::strerror(Error);
}

// The file of one export: written through, closed on every way out.
class TExportFile {
 public:
  explicit TExportFile(const std::string& Name) : FFile(std::fopen(Name.c_str(), "wb")) {}
  ~TExportFile() {
    if (FFile) std::fclose(FFile);
  }
  TExportFile(const TExportFile&) = delete;
  TExportFile& operator=(const TExportFile&) = delete;

  bool Opened() const { return FFile != nullptr; }
  bool Write(std::string_view Text) {
    return std::fwrite(Text.data(), 1, Text.size(), FFile) == Text.size() && std::fflush(FFile) == 0;
  }
  bool Close() {
    int rc = std::fclose(FFile);
    FFile = nullptr;
    return rc == 0;
  }

 private:
  FILE* FFile;
};

}  // namespace

std::string EventFilterText(int LevelItem, std::string_view TextFilter) {
  if (LevelItem < 0 || LevelItem > LEVEL_FILTER_ALL) LevelItem = LEVEL_FILTER_ALL;
  std::string level = LEVEL_TEXTS[LevelItem];
  if (TextFilter.empty()) return level + ".";
  return level + ", zawierające ciąg znaków \"" + HtmlEscape(TextFilter, kExportQuoted) + "\".";
}

std::string EventTemplate(std::string_view Name) {
  if (Name == "event_header") return std::string(ostrel_embedded::event_header);
  if (Name == "event_item") return std::string(ostrel_embedded::event_item);
  if (Name == "event_footer") return std::string(ostrel_embedded::event_footer);
  return std::string();
}

std::string TEventExport::Run(const std::string& FileName) {
  // Rows logged while the export runs join the list on top; the ones to write
  // are the visible rows of now, oldest last, kept as record positions because
  // the records' storage may move as the list grows.
  const int visible = FList.VisibleCount(), total = FList.TotalCount();
  std::vector<uint32_t> rows;
  rows.reserve(size_t(visible));
  for (int i = 0; i < visible; ++i) rows.push_back(FList.RecordIndex(i));

  // Messages handled meanwhile may reload or close the list (the control panel
  // opens the viewer anew, say); the positions would then name other records.
  bool replaced = false;
  TSubscription watch = FList.Changed.Subscribe([&replaced](TEventListChange c) {
    if (c == TEventListChange::Loaded || c == TEventListChange::Closed) replaced = true;
  });

  TExportFile file(FileName);
  if (!file.Opened()) return FileError("Nie można utworzyć pliku", FileName, errno);
  const std::string writeError = "Błąd zapisu do pliku";

  TLocalTimeFormat format;
  std::string header = EventTemplate("event_header");
  StrReplaceAll(header, "{DATE}", format(Clock(), "%A, %d %B %Y, godzina %H:%M"));
  StrReplaceAll(header, "{EVENTCOUNT}", std::to_string(visible) + " z " + std::to_string(total));
  StrReplaceAll(header, "{EVENTFILTER}", EventFilterText(FList.LevelFilter(), FList.TextFilter()));
  if (!file.Write(header)) return FileError(writeError.c_str(), FileName, errno);

  const std::string item = EventTemplate("event_item");
  for (int e = 0; e < visible; ++e) {
    if (replaced) return "Lista zdarzeń została wczytana ponownie podczas eksportu.";
    const TEventRecord& r = FList.Records()[rows[size_t(e)]];
    std::string row = item;
    StrReplaceAll(row, "{EVENTCLASS}", "e" + std::to_string(r.Level));
    StrReplaceAll(row, "{ENAME}", HtmlEscape(GetShort(r.Source), kExportQuoted));
    StrReplaceAll(row, "{EDATE}", format(r.Time, "%d %B %Y, %H:%M"));
    StrReplaceAll(row, "{EDESC}", HtmlEscape(GetShort(r.Text), kExportQuoted));
    if (!file.Write(row)) return FileError(writeError.c_str(), FileName, errno);
    if (visible - 1 > 0 && e % 10 == 0) {
      char progress[32];
      std::snprintf(progress, sizeof progress, "%.2f%%", double(e) * 100.0 / double(visible - 1));
      if (Progress) Progress(progress);
      FList.ProcessMessages();
    }
  }

  if (!file.Write(EventTemplate("event_footer"))) return FileError(writeError.c_str(), FileName, errno);
  if (!file.Close()) return FileError(writeError.c_str(), FileName, errno);
  return std::string();
}
