#include "modules/barrier/barrierConfig.h"

#include <algorithm>
#include <optional>

#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

void TBarrierConfig::Load(const std::string& Path) {
  FAddresses.clear();
  FMode = '0';
  FForeignAdmitOnly = false;
  std::optional<std::string> text = LoadFileBytes(Path);
  if (!text) return;
  std::vector<std::string> lines = SplitTextLines(*text);
  // An empty mode value counts as block mode, like a missing file.
  std::string mode = ValueOfKey(lines, "Mode").value_or("");
  if (ValueOfKey(lines, "Version") != kVersion) {
    FForeignAdmitOnly = mode.starts_with('1');
    return;
  }
  FMode = mode.empty() ? '0' : mode[0];
  if (lines.size() > 2) FAddresses.assign(lines.begin() + 2, lines.end());
}

void TBarrierConfig::Save(const std::string& Path) const {
  std::string text = "Version=" + std::string(kVersion) + "\r\nMode=" + FMode + "\r\n";
  for (const std::string& a : FAddresses) text += a + "\r\n";
  SaveFileBytes(Path, text);
}

std::string TBarrierConfig::Unusable() const {
  if (FForeignAdmitOnly) return "plik ustawień innej wersji nakazuje wpuszczać tylko wybrane adresy.";
  if (FMode == '1' && std::ranges::none_of(FAddresses, [](const std::string& a) { return !a.empty(); }))
    return "lista adresów, które mają być wpuszczane, jest pusta.";
  return {};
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
