/*
 * Holds the folder and the run settings, reads and writes them as lines of one file, and matches
 * request paths against the folder. SetModulePath must run before Load or Save, as both use
 * FFileName.
 */
#include "modules/spawner/spawnerConfig.h"

#include "moduleapi/ctrlRequestPath.h"
#include "modules/cgi/ctrlCgiModule.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

namespace {
const char* const kKey = "CGI Path";
}

void TSpawnerConfig::SetModulePath(const std::string& ModulePath) {
  FFileName = ChangeFileExt(ModulePath, ".cfg");
}

bool TSpawnerConfig::Load() {
  auto lines = ReadConfigLines(FFileName);
  if (!lines) {
    CgiPath = DEFAULT_CGI_PATH;
    Run = TCgiRunSettings{};
    return false;
  }
  // The last matching line wins; the value is kept as it stands.
  CgiPath.clear();
  for (const std::string& line : *lines)
    if (StartsWithText(line, std::string(kKey) + "=")) CgiPath = line.substr(line.find('=') + 1);
  return Run.Read(*lines);
}

void TSpawnerConfig::Save() const {
  std::vector<std::string> lines = {std::string(kKey) + "=" + CgiPath};
  Run.AddLines(lines);
  WriteConfigLines(FFileName, lines);
}

bool TSpawnerConfig::Takes(std::string_view Path) const {
  // Every path begins with an empty text, so without the first test an empty folder would take
  // every request.
  return !CgiPath.empty() && StartsWithText(NormalizeRequestPath(Path), CgiPath);
}
