// What the CGI tests add to the shared module test kit: a request record that
// frees its texts, small programs written on the spot, and the environment block
// taken apart.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDialog>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/KvdModule.h"

// Modal dialogs of the CGI modules are plain QDialogs.
inline void WhenModal(std::function<void(QDialog*)> Fn) { WhenModal<QDialog>(Fn); }

// A zeroed TRequestInfo whose texts are released with it.
struct TRequest {
  TRequest() { std::memset(&R, 0, sizeof R); }
  ~TRequest() { ClearRequestInfo(R); }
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
