#include "modules/cgi/ctrlCgiModule.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

const char* const kCopyright = "Copyright (c) NQX Software";
const char* const kContact = "http://www.nqx-software.pl/";

using TFile = std::unique_ptr<FILE, int (*)(FILE*)>;

[[noreturn]] void ThrowFileError(const std::string& FileName) {
  throw std::system_error(errno, std::generic_category(), FileName);
}

std::vector<std::string> SplitLines(std::string_view Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.emplace_back(Text.substr(start, i - start));
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

}  // namespace

void FillCgiModuleInfo(TModuleInfo* Info, std::string_view Name, int32_t Version, std::string_view Description) {
  std::memset(Info, 0, sizeof *Info);
  SetShort(Info->Name, Name);
  Info->Version = Version;
  Info->InterfaceVersion = INTERFACE_VERSION;
  SetShort(Info->Copyright, kCopyright);
  SetShort(Info->Contact, kContact);
  SetShort(Info->Description, Description);
  Info->MessageMask = pmStart | pmRequest;
  Info->Order = 5;
}

std::string ConfigPathOf(const std::string& ModulePath) {
  size_t slash = ModulePath.rfind('/');
  size_t dot = ModulePath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return ModulePath + ".cfg";
  return ModulePath.substr(0, dot) + ".cfg";
}

std::optional<std::vector<std::string>> ReadConfigLines(const std::string& FileName) {
  TFile f(std::fopen(FileName.c_str(), "rb"), &std::fclose);
  if (!f) {
    if (errno == ENOENT) return std::nullopt;
    ThrowFileError(FileName);
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
  if (std::ferror(f.get())) ThrowFileError(FileName);
  return SplitLines(text);
}

void WriteConfigLines(const std::string& FileName, const std::vector<std::string>& Lines) {
  TFile f(std::fopen(FileName.c_str(), "wb"), &std::fclose);
  if (!f) ThrowFileError(FileName);
  for (const std::string& line : Lines) {
    if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size() || std::fputs("\r\n", f.get()) < 0)
      ThrowFileError(FileName);
  }
  if (std::fclose(f.release()) != 0) ThrowFileError(FileName);
}

std::string UpperCase(std::string_view Text) {
  std::string s(Text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool StartsWithText(std::string_view Text, std::string_view Prefix) {
  return Text.size() >= Prefix.size() && UpperCase(Text.substr(0, Prefix.size())) == UpperCase(Prefix);
}
