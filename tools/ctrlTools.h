// The helper unit: HTTP dates, percent-decoding, placeholders, folders, help and
// small decoders. Compiled into the program and into every module that uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Date-time: days since 30 December 1899, the fraction is the time of day.
using TDateTime = double;

constexpr TDateTime UNIX_EPOCH_DAYS = 25569.0;

int GetOSVersion();
int GetOSVersion(int Major, int Minor);

// Opens the program's HTML help at a topic ("panel.htm#_moduly").
void ShowHelp(void* Window, const std::string& Topic);
// The help address of a binary: its path without extension + ".help/" + topic
// (index.htm when empty), as a file URL.
std::string HelpUrl(const std::string& BinaryPath, const std::string& Topic);
// A module's configuration dialog lives in a companion library beside the
// module file, <name>.dialog.so, so that loading the module never loads the
// window toolkit. The companion exports one function, ShowModuleDialog.
using TShowModuleDialog = void (*)(const char* ModulePath, void* ParentWnd);
#define OSTREL_DIALOG_EXPORT extern "C" __attribute__((visibility("default")))
std::string DialogLibraryPath(const std::string& ModuleFile);
// ShowConfig of a module: loads the companion beside the module file that holds
// this code, shows its dialog for ModulePath and keeps it loaded. An unusable
// companion shows nothing; with a window to report to (ParentWnd set) it throws
// std::runtime_error, which the host shows as the module's failure.
void ShowDialogLibrary(const char* ModulePath, void* ParentWnd);
// The shell's "open" action. Replaceable so tests see the address.
void ShellOpen(const std::string& Url);
void SetShellOpener(std::function<void(const std::string&)> Opener);

void StrReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Value);
// Pattern with every "%s" replaced by Value (a message with one blank to fill).
std::string FillPattern(std::string_view Pattern, std::string_view Value);
// Text without the blanks and control characters (bytes up to 32) at its ends.
std::string_view TrimView(std::string_view Text);
inline std::string Trim(std::string_view Text) { return std::string(TrimView(Text)); }
// Equality and prefix without regard to ASCII letter case.
bool SameText(std::string_view A, std::string_view B);
bool StartsWithText(std::string_view Text, std::string_view Prefix);
// Of "Name=Value" lines, the text after the first "=" of the first line whose
// name is Name in any letter case; nullopt when no line has it.
std::optional<std::string> ValueOfKey(const std::vector<std::string>& Lines, std::string_view Name);
// The lines of a text file: CR, LF and CR LF each end a line, and a final line
// end gives no extra empty line.
std::vector<std::string> SplitTextLines(std::string_view Text);
// The named resource of the calling binary, its lines each ended with CR LF.
std::string LoadHtmlResource(const std::string& Name);

TDateTime NowUTC();
TDateTime NowLocal();
TDateTime LocalToUTC(TDateTime X);
TDateTime UnixToLocal(int64_t Seconds);
TDateTime UnixToUTC(int64_t Seconds);
// Converts with the offset in force now: right for the present moment only.
std::string HttpDate(TDateTime Local);
// The same text from a UTC date-time: right for any date, whatever the season.
std::string HttpDateUTC(TDateTime Utc);
// Splits a date-time into its calendar parts (milliseconds dropped).
void DecodeDateTime(TDateTime X, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec);

TDateTime GetFileDate(const std::string& Path);
// The last-write time as a UTC date-time; 0 when nothing matches.
TDateTime GetFileDateUTC(const std::string& Path);
int64_t GetFileSize(const std::string& Path);

int HexDigit(char C);
bool IsAlphaNum(char C);
// The value modulo 2^32 as a signed 32-bit integer, whatever the count.
int HexToInt(const char* Chars, int Count);
int HexByte(const char* Chars);
std::string UrlDecode(std::string_view Text);
// The request path as the server maps it below a document root: percent-decoded,
// "." and empty names dropped, ".." taking the name before it off. A ".." with
// no name left to take stays, at the front, so a path that climbs above the root
// still says so. Always begins with "/"; ends with "/" when the decoded text
// does. The core, users and spawner all compare this one form.
std::string NormalizeRequestPath(std::string_view Path);
int PosText(std::string_view Needle, std::string_view Haystack);

// The program folder: where the running executable lies (no trailing separator).
std::string GetProgramDir();
std::string GetProgramPath();
std::string GetPluginsDir();
std::string GetDataDir();
std::string IncludeBackslash(const std::string& Text);
// Path with the extension of its file name replaced (Ext with its dot, "" drops it).
std::string ChangeFileExt(const std::string& Path, const std::string& Ext);

// The whole content of a file; nullopt when it does not exist. A file that exists
// but cannot be read throws std::runtime_error.
std::optional<std::string> LoadFileBytes(const std::string& Path);
// Replaces the file by one holding Data, readable by the owner only, in one
// rename after the data reached the disk; throws std::runtime_error when it
// cannot be written (the old file is then untouched).
void SaveFileBytes(const std::string& Path, std::string_view Data);

std::string WinToIso(std::string_view Text);
std::string Base64Decode(std::string_view Text);
