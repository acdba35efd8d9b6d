// Files and paths: whole-file reading and writing, a file's size and date, path
// names, and the program folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/ctrlDateTime.h"

// The whole content of a file; nullopt when it does not exist. A file that exists
// but cannot be read throws std::runtime_error.
std::optional<std::string> LoadFileBytes(const std::string& Path);
// Replaces the file by one holding Data, readable by the owner only, in one
// rename after the data reached the disk; throws std::runtime_error when it
// cannot be written (the old file is then untouched).
void SaveFileBytes(const std::string& Path, std::string_view Data);

// The last-write time as a local date-time; 0 when nothing matches.
TDateTime GetFileDate(const std::string& Path);
// The last-write time as a UTC date-time; 0 when nothing matches.
TDateTime GetFileDateUTC(const std::string& Path);
// The size of a regular file; 0 for anything else.
int64_t GetFileSize(const std::string& Path);

// Path with the extension of its file name replaced (Ext with its dot, "" drops it).
std::string ChangeFileExt(const std::string& Path, const std::string& Ext);
// Text ended by "/" (empty text stays empty).
std::string IncludeBackslash(const std::string& Text);

// The program folder: where the running executable lies (no trailing separator).
std::string GetProgramDir();
std::string GetProgramPath();
std::string GetPluginsDir();
std::string GetDataDir();

// Whether the user may create files in Dir.
bool IsWritableDir(const std::string& Dir);
// Where the program writes (the event log, the modules the user installs with
// their settings): the program folder while the user may write to it, else
// $XDG_DATA_HOME/ostrel (~/.local/share/ostrel when unset), created private
// when missing. An installed program thus keeps nothing of a user beside it.
std::string GetUserDir(const std::string& ProgramDir);
std::string GetUserDir();
