// What the CGI tests share: a request record that frees its texts, small
// programs written on the spot, and the environment block taken apart.
#pragma once

#include <sys/stat.h>

#include <QWidget>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modulehost/PluginsDef.h"
#include "modulehost/TText.h"
#include "tests/barrier/KvdModule.h"

// A zeroed TRequestInfo whose texts are released with it.
struct TRequest {
  TRequest() { std::memset(&R, 0, sizeof R); }
  ~TRequest() {
    for (TTextField TRequestInfo::*f : kTexts) ClearText(R.*f);
  }
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  TRequest& Set(TTextField TRequestInfo::*Field, std::string_view Value) {
    SetText(R.*Field, Value);
    return *this;
  }
  // A body as the host passes it: the text and its length.
  TRequest& Post(std::string_view Body) {
    Set(&TRequestInfo::Method, "POST").Set(&TRequestInfo::PostedData, Body);
    R.PostedDataLen = int32_t(Body.size());
    return *this;
  }
  std::string_view Answer() const { return TextOf(R.Answer); }

  TRequestInfo R;

  static constexpr TTextField TRequestInfo::*kTexts[] = {
      &TRequestInfo::Accept,       &TRequestInfo::AcceptEncoding,  &TRequestInfo::AcceptLanguage,
      &TRequestInfo::Authorization, &TRequestInfo::CacheControl,   &TRequestInfo::Connection,
      &TRequestInfo::ContentType,  &TRequestInfo::Cookie,          &TRequestInfo::Document,
      &TRequestInfo::DocumentExt,  &TRequestInfo::Method,          &TRequestInfo::Params,
      &TRequestInfo::Path,         &TRequestInfo::PostedData,      &TRequestInfo::FileName,
      &TRequestInfo::Referer,      &TRequestInfo::Host,            &TRequestInfo::RequestUri,
      &TRequestInfo::Version,      &TRequestInfo::AdminMail,       &TRequestInfo::DocumentRoot,
      &TRequestInfo::ServerAddr,   &TRequestInfo::ServerName,      &TRequestInfo::ServerPort,
      &TRequestInfo::ServerSignature, &TRequestInfo::ServerSoftware, &TRequestInfo::RemoteAddr,
      &TRequestInfo::RemotePort,   &TRequestInfo::UserAgent,       &TRequestInfo::Reason,
      &TRequestInfo::ExtraHeaders, &TRequestInfo::Answer,
  };
};

// Writes an executable shell script and returns its path.
inline std::string MakeScript(const TTempDir& Dir, const std::string& Name, const std::string& Body) {
  std::string path = Dir / Name;
  WriteFile(path, "#!/bin/sh\n" + Body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

// "A=1\0B=2\0\0" as (name, value) pairs in order.
inline std::vector<std::pair<std::string, std::string>> SplitEnvironment(std::string_view Block) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!Block.empty() && Block[0] != '\0') {
    std::string_view entry = Block.substr(0, Block.find('\0'));
    size_t eq = entry.find('=');
    out.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    Block.remove_prefix(entry.size() + 1);
  }
  return out;
}
