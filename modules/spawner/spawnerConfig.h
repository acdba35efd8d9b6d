// The spawner module's settings, in spawner.cfg beside the module: the URL
// folder of CGI programs ("CGI Path=<folder>"), then the run settings.
#pragma once

#include <string>
#include <string_view>

#include "modules/cgi/ctrlCgiModule.h"

constexpr const char* DEFAULT_CGI_PATH = "/cgi-bin";
constexpr int CGI_PATH_MAX = 254;

class TSpawnerConfig {
 public:
  void SetModulePath(const std::string& ModulePath);
  // The folder the file names (possibly empty), or the default when there is no
  // file. Throws std::runtime_error when it cannot be read. True when the file
  // holds every setting.
  bool Load();
  // Throws std::runtime_error when the file cannot be written.
  void Save() const;
  // The request path, decoded and normalised, begins with the folder (any case).
  // An empty folder takes nothing.
  bool Takes(std::string_view Path) const;

  const std::string& FileName() const { return FFileName; }

  std::string CgiPath = DEFAULT_CGI_PATH;
  TCgiRunSettings Run;

 private:
  std::string FFileName;
};
