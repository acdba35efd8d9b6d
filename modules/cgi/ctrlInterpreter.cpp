/*
 * Keeps an interpreter module's settings and decides which requests go to the interpreter. At
 * pmStart the module's path gives the name of the settings file, which is then loaded or created.
 * Each later pmRequest is checked against the extension list and, when it matches, handed to
 * AnswerCgiRequest with the limits from those settings.
 */
#include "modules/cgi/ctrlInterpreter.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "modules/cgi/ctrlCgi.h"
#include "modules/cgi/ctrlCgiModule.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

// Only a reference to Defaults is kept, so the record must outlive this object. FFileName stays
// empty until SetModulePath, which has to come before Load or Save.
TInterpreterConfig::TInterpreterConfig(const TInterpreterDefaults& Defaults) : FDefaults(Defaults) {
  SetDefaults();
}

void TInterpreterConfig::SetModulePath(const std::string& ModulePath) {
  FFileName = ChangeFileExt(ModulePath, ".cfg");
}

void TInterpreterConfig::SetDefaults() {
  InterpreterPath = FDefaults.Path;
  Extensions = FDefaults.Extensions;
  IdleSeconds = DEFAULT_IDLE_SECONDS;
  MaxOutputMiB = DEFAULT_MAX_OUTPUT_MIB;
  Run = TCgiRunSettings{};
}

void TInterpreterConfig::Load() {
  std::optional<std::vector<std::string>> lines = ReadConfigLines(FFileName);
  // A file without a "Version" line also ends here, because an empty optional never equals the
  // version text.
  if (!lines || ValueOfKey(*lines, "Version") != FDefaults.ConfigVersion) {
    SetDefaults();
    Save();
    return;
  }
  InterpreterPath = ValueOfKey(*lines, "Path").value_or("");
  Extensions = ValueOfKey(*lines, "Extensions").value_or("");
  IdleSeconds = SettingNumber(ValueOfKey(*lines, "IdleTimeout"), 1, MAX_IDLE_SECONDS, DEFAULT_IDLE_SECONDS);
  MaxOutputMiB = SettingNumber(ValueOfKey(*lines, "MaxOutput"), 1, MAX_OUTPUT_MIB, DEFAULT_MAX_OUTPUT_MIB);
  // Only a missing run setting causes a rewrite; a number out of range is replaced in memory and
  // the file keeps it.
  if (!Run.Read(*lines)) Save();
}

// Writes just these keys, so any other line in the old file is lost.
void TInterpreterConfig::Save() const {
  std::vector<std::string> lines = {std::string("Version=") + FDefaults.ConfigVersion,
                                    "Path=" + InterpreterPath, "Extensions=" + Extensions,
                                    "IdleTimeout=" + std::to_string(IdleSeconds),
                                    "MaxOutput=" + std::to_string(MaxOutputMiB)};
  Run.AddLines(lines);
  WriteConfigLines(FFileName, lines);
}

bool TInterpreterConfig::Takes(std::string_view DocumentExt) const {
  // The test for empty is needed because find("") succeeds at position 0 and would take every
  // request without an extension.
  return !DocumentExt.empty() && UpperCase(Extensions).find(UpperCase(DocumentExt)) != std::string::npos;
}

void InterpreterMessage(TInterpreterConfig& Config, int32_t Msg, void* Data) {
  if (!Data) return;
  if (Msg == pmStart) {
    Config.SetModulePath(static_cast<const char*>(Data));
    Config.Load();
    return;
  }
  if (Msg != pmRequest) return;
  auto& request = *static_cast<TRequestInfo*>(Data);
  GuardRequest(request, Config.Defaults().Label, [&] {
    // A request that is not taken is left untouched.
    if (!Config.Takes(TextOf(request.DocumentExt))) return;
    // The limits are kept in seconds and passed in milliseconds; the largest, 86400 s, is 86400000
    // and fits an int. MaxOutputMiB is widened first, as 2048 MiB is 2^31 bytes, one more than a
    // 32-bit int holds.
    AnswerCgiRequest(request, Config.InterpreterPath, TCgiKind::Interpreter, Config.IdleSeconds * 1000,
                     Config.Defaults().Label, size_t(Config.MaxOutputMiB) * MIB,
                     Config.Run.TimeoutSeconds * 1000);
  });
}

bool IsInterpreterFile(const std::string& Path, std::string_view FileName) {
  std::error_code ec;
  // With the error code a bad path gives false instead of an exception. A symbolic link to a
  // regular file passes, and it is the link's own name that is compared.
  return std::filesystem::is_regular_file(Path, ec) && std::filesystem::path(Path).filename() == FileName;
}
