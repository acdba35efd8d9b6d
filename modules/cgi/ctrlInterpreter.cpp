#include "modules/cgi/ctrlInterpreter.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/tools/ctrlTools.h"
#include "modules/cgi/ctrlCgi.h"
#include "modules/cgi/ctrlCgiModule.h"

namespace {

int SecondsOf(const std::optional<std::string>& Text) {
  int v = 0;
  if (!Text) return DEFAULT_IDLE_SECONDS;
  const char* end = Text->data() + Text->size();
  auto [p, ec] = std::from_chars(Text->data(), end, v);
  if (ec != std::errc() || p != end || v < 1 || v > MAX_IDLE_SECONDS) return DEFAULT_IDLE_SECONDS;
  return v;
}

}  // namespace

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
}

void TInterpreterConfig::Load() {
  std::optional<std::vector<std::string>> lines = ReadConfigLines(FFileName);
  if (!lines || ValueOfKey(*lines, "Version") != FDefaults.ConfigVersion) {
    SetDefaults();
    Save();
    return;
  }
  InterpreterPath = ValueOfKey(*lines, "Path").value_or("");
  Extensions = ValueOfKey(*lines, "Extensions").value_or("");
  IdleSeconds = SecondsOf(ValueOfKey(*lines, "IdleTimeout"));
}

void TInterpreterConfig::Save() const {
  WriteConfigLines(FFileName, {std::string("Version=") + FDefaults.ConfigVersion, "Path=" + InterpreterPath,
                               "Extensions=" + Extensions, "IdleTimeout=" + std::to_string(IdleSeconds)});
}

bool TInterpreterConfig::Takes(std::string_view DocumentExt) const {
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
  if (!Config.Takes(TextOf(request.DocumentExt))) return;
  AnswerCgiRequest(request, Config.InterpreterPath, TCgiKind::Interpreter, Config.IdleSeconds * 1000,
                   Config.Defaults().Label);
}

bool IsInterpreterFile(const std::string& Path, std::string_view FileName) {
  std::error_code ec;
  return std::filesystem::is_regular_file(Path, ec) && std::filesystem::path(Path).filename() == FileName;
}
