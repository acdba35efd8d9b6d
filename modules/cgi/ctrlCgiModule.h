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
