#include "modules/spawner/spawnerConfig.h"

#include <vector>

#include "core/tools/ctrlTools.h"
#include "modules/cgi/ctrlCgiModule.h"

namespace {
const char* const kKey = "CGI Path";
}

void TSpawnerConfig::SetModulePath(const std::string& ModulePath) {
  FFileName = ChangeFileExt(ModulePath, ".cfg");
}

void TSpawnerConfig::Load() {
  auto lines = ReadConfigLines(FFileName);
  if (!lines) {
    CgiPath = DEFAULT_CGI_PATH;
    return;
  }
  // The last matching line wins; the value is kept as it stands.
  CgiPath.clear();
  for (const std::string& line : *lines)
    if (StartsWithText(line, std::string(kKey) + "=")) CgiPath = line.substr(line.find('=') + 1);
}

void TSpawnerConfig::Save() const { WriteConfigLines(FFileName, {std::string(kKey) + "=" + CgiPath}); }

bool TSpawnerConfig::Takes(std::string_view Path) const {
  return !CgiPath.empty() && StartsWithText(NormalizeRequestPath(Path), CgiPath);
}

std::string NormalizeRequestPath(std::string_view Path) {
  std::string decoded = UrlDecode(Path);
  std::vector<std::string_view> segments;
  std::string_view rest = decoded;
  bool trailing = false;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    trailing = slash != std::string_view::npos || seg == "." || seg == "..";
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
  }
  std::string out;
  for (std::string_view seg : segments) out.append(1, '/').append(seg);
  if (out.empty() || trailing) out += '/';
  return out;
}
