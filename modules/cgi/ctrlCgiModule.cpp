/*
 * Turns settings files into lines and numbers, and back again. A module splits its file with
 * ReadConfigLines, and TCgiRunSettings::Read picks its own keys from those lines. On the way back
 * AddLines appends the same keys to the module's list before WriteConfigLines replaces the file.
 */
#include "modules/cgi/ctrlCgiModule.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>

#include "moduleapi/ctrlModuleInfo.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

void FillCgiModuleInfo(TModuleInfo* Info, std::string_view Name, int32_t Version,
                       std::string_view Description) {
  FillModuleInfo(Info, Name, Version, Description, pmStart | pmRequest, 5);
}

std::optional<std::vector<std::string>> ReadConfigLines(const std::string& FileName) {
  std::optional<std::string> text = LoadFileBytes(FileName);
  if (!text) return std::nullopt;
  return SplitTextLines(*text);
}

void WriteConfigLines(const std::string& FileName, const std::vector<std::string>& Lines) {
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  SaveFileBytes(FileName, text);
}

int SettingNumber(const std::optional<std::string>& Text, int Min, int Max, int Default) {
  int v = 0;
  if (!Text) return Default;
  const char* end = Text->data() + Text->size();
  // The whole text must be the number: "30s" stops before its end, "" and " 30" do not parse, and
  // a value too big for int sets ec, so each of them gives Default.
  auto [p, ec] = std::from_chars(Text->data(), end, v);
  if (ec != std::errc() || p != end || v < Min || v > Max) return Default;
  return v;
}

// hardware_concurrency may return 0 when the count is unknown, which becomes 2; 128 processors
// give 64.
int DefaultWorkers() { return std::clamp(int(std::thread::hardware_concurrency()), 2, MAX_WORKERS); }

bool TCgiRunSettings::Read(const std::vector<std::string>& Lines) {
  std::optional<std::string> workers = ValueOfKey(Lines, "Workers");
  std::optional<std::string> timeout = ValueOfKey(Lines, "Timeout");
  Workers = SettingNumber(workers, 1, MAX_WORKERS, DefaultWorkers());
  TimeoutSeconds = SettingNumber(timeout, 0, MAX_TIMEOUT_SECONDS, DEFAULT_TIMEOUT_SECONDS);
  // Tells only whether both lines were present. "Workers=500" still counts as present, though the
  // default is used in its place.
  return workers && timeout;
}

void TCgiRunSettings::AddLines(std::vector<std::string>& Lines) const {
  Lines.push_back("Workers=" + std::to_string(Workers));
  Lines.push_back("Timeout=" + std::to_string(TimeoutSeconds));
}
