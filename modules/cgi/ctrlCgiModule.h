// What the three CGI modules share besides the runner: their information record
// and the reading and writing of their settings files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "moduleapi/PluginsDef.h"

// Clears the record and fills it for a CGI module: it asks for pmStart and
// pmRequest and ranks 5.
void FillCgiModuleInfo(TModuleInfo* Info, std::string_view Name, int32_t Version,
                       std::string_view Description);

// The file's lines without their ends (CR LF, LF or CR); nothing when the file
// does not exist. Throws std::runtime_error when it exists but cannot be read.
std::optional<std::vector<std::string>> ReadConfigLines(const std::string& FileName);
// Replaces the file with the lines, each ended by CR LF. Throws std::runtime_error.
void WriteConfigLines(const std::string& FileName, const std::vector<std::string>& Lines);

// A whole number in [Min, Max]; anything else (or nothing) gives Default.
int SettingNumber(const std::optional<std::string>& Text, int Min, int Max, int Default);

constexpr int MAX_WORKERS = 64;
constexpr int DEFAULT_TIMEOUT_SECONDS = 30;
constexpr int MAX_TIMEOUT_SECONDS = 86400;
// The number of processors, at least 2.
int DefaultWorkers();

// What the three CGI modules keep beside their own settings: "Workers=" runs
// at once (the host reads it and gives the module that many threads) and
// "Timeout=" seconds a program may run (0: no limit).
struct TCgiRunSettings {
  int Workers = DefaultWorkers();
  int TimeoutSeconds = DEFAULT_TIMEOUT_SECONDS;

  // False when a line is missing: the file is then written again, so the host
  // finds the module's threads declared.
  bool Read(const std::vector<std::string>& Lines);
  void AddLines(std::vector<std::string>& Lines) const;
};
