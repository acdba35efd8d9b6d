#include "modules/cgi/ctrlCgiModule.h"

#include <cstring>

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
