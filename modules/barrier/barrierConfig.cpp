#include "modules/barrier/barrierConfig.h"

#include <algorithm>
#include <optional>

#include "core/tools/ctrlTools.h"

namespace {

char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }

bool SameAsciiText(std::string_view A, std::string_view B) {
  return std::ranges::equal(A, B, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The text after the first "=" of the first line whose name before it is Name.
std::string ValueOf(const std::vector<std::string>& Lines, std::string_view Name) {
  for (const std::string& line : Lines) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && SameAsciiText(std::string_view(line).substr(0, eq), Name))
      return line.substr(eq + 1);
  }
  return {};
}

}  // namespace

void TBarrierConfig::Load(const std::string& Path) {
  FAddresses.clear();
  FMode = '0';
  std::optional<std::string> text = LoadFileBytes(Path);
  if (!text) return;
  std::vector<std::string> lines = SplitTextLines(*text);
  if (ValueOf(lines, "Version") != kVersion) return;
  // An empty mode value counts as block mode, like a missing file.
  std::string mode = ValueOf(lines, "Mode");
  FMode = mode.empty() ? '0' : mode[0];
  if (lines.size() > 2) FAddresses.assign(lines.begin() + 2, lines.end());
}

void TBarrierConfig::Save(const std::string& Path) const {
  std::string text = "Version=" + std::string(kVersion) + "\r\nMode=" + FMode + "\r\n";
  for (const std::string& a : FAddresses) text += a + "\r\n";
  SaveFileBytes(Path, text);
}

bool TBarrierConfig::Refuses(std::string_view RemoteAddr) const {
  if (FAddresses.empty()) return false;
  // An empty entry would be a prefix of every address; it matches none instead.
  bool listed = !RemoteAddr.empty() && std::ranges::any_of(FAddresses, [&](const std::string& a) {
    return !a.empty() && RemoteAddr.starts_with(a);
  });
  // In admit mode one matching entry is enough: an allow-list that needs every
  // entry to match would admit nobody once it holds two networks.
  return FMode == '1' ? !listed : listed;
}
