/*
 * Keeps the settings as "Name=value" lines: Load splits the file and looks each name up, and Save
 * writes the same three names back with the version first.
 */
#include "modules/skeleton/skeletonConfig.h"

#include <optional>
#include <vector>

#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

namespace {

// The text after "Name=" of the first line that starts so; empty when none does.
std::string ValueOf(const std::vector<std::string>& Lines, std::string_view Name) {
  for (const std::string& line : Lines)
    if (line.size() > Name.size() && line.starts_with(Name) && line[Name.size()] == '=')
      return line.substr(Name.size() + 1);
  return {};
}

}  // namespace

void TSkeletonConfig::Load(const std::string& File) {
  FPath.clear();
  FAnswer.clear();
  std::optional<std::string> text = LoadFileBytes(File);
  if (!text) return;
  std::vector<std::string> lines = SplitTextLines(*text);
  // A file without a Version line gives an empty string here, which differs from kVersion, so both
  // fields stay cleared.
  if (ValueOf(lines, "Version") != kVersion) return;
  FPath = ValueOf(lines, "Path");
  FAnswer = ValueOf(lines, "Answer");
}

void TSkeletonConfig::Save(const std::string& File) const {
  SaveFileBytes(File,
                "Version=" + std::string(kVersion) + "\r\nPath=" + FPath + "\r\nAnswer=" + FAnswer + "\r\n");
}
