// The interpreter modules php and asp: one design, their own texts and defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/cgi/ctrlCgi.h"
#include "modules/cgi/ctrlCgiModule.h"

// What sets one interpreter module apart.
struct TInterpreterDefaults {
  const char* Label;          // the module's name, also the source of its failures
  const char* ConfigVersion;  // the settings file's version text
  const char* Path;           // the interpreter
  const char* Extensions;     // each with its dot, separated by ";"
};

// A silent interpreter still running after this long is ended.
constexpr int DEFAULT_IDLE_SECONDS = 60;
constexpr int MAX_IDLE_SECONDS = 86400;
// The largest output cap one may set, in MiB: the answer must fit a text of the
// module interface.
constexpr int MAX_OUTPUT_MIB = 2048;

// The settings file beside the module: "Version=", "Path=", "Extensions=",
// "IdleTimeout=", "MaxOutput=" (MiB), "Workers=" and "Timeout=" lines ended by
// CR LF.
class TInterpreterConfig {
 public:
  explicit TInterpreterConfig(const TInterpreterDefaults& Defaults);

  void SetModulePath(const std::string& ModulePath);
  // A missing file, or one of another version, is replaced by the defaults at
  // once; one without the run settings gets them.
  void Load();
  // Throws std::runtime_error when the file cannot be written.
  void Save() const;
  // The extension (with its dot) occurs anywhere in the list, whatever the case.
  bool Takes(std::string_view DocumentExt) const;

  const std::string& FileName() const { return FFileName; }
  const TInterpreterDefaults& Defaults() const { return FDefaults; }

  std::string InterpreterPath;
  std::string Extensions;
  int IdleSeconds = DEFAULT_IDLE_SECONDS;
  int MaxOutputMiB = DEFAULT_MAX_OUTPUT_MIB;
  TCgiRunSettings Run;

 private:
  void SetDefaults();

  const TInterpreterDefaults& FDefaults;
  std::string FFileName;
};

// An interpreter module's messages: pmStart loads the settings, pmRequest runs
// the interpreter for a request it takes.
void InterpreterMessage(TInterpreterConfig& Config, int32_t Msg, void* Data);

// The dialog's hint: Path names an existing file whose name is exactly FileName.
bool IsInterpreterFile(const std::string& Path, std::string_view FileName);
