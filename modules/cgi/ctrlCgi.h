// The CGI/1.1 runner of the php, asp and spawner modules: one request, one
// external program, its output handed back as the request's CGI answer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "moduleapi/PluginsDef.h"
#include "platform/ctrlProcess.h"

// php and asp start a configured interpreter that finds the script through the
// environment; spawner starts the requested file itself.
enum class TCgiKind { Interpreter, Program };

// Output past this ends the program; what is past its first part waits for the
// client in a temporary file.
constexpr int DEFAULT_MAX_OUTPUT_MIB = 64;
constexpr size_t MIB = size_t(1) << 20;

// The program's whole environment: "NAME=value" entries each ended by a zero
// byte, in the fixed CGI order, empty values left out, one more zero byte last.
std::string BuildCgiEnvironment(const TRequestInfo& Request, TCgiKind Kind);

// How a run of RunCgi ended.
struct TCgiRun {
  bool Ok = false;
  bool TimedOut = false;                 // ended at its whole-run limit
  std::string Error;                     // the error text, when not Ok
  TSpillBuffer Output{kOutputInMemory};  // the program's output, when Ok
};

// Runs CommandLine (the path of the program, used as it is) for the request.
// LimitMs bounds a program's whole run, or an interpreter's silence; MaxOutput
// the bytes it may write; TotalMs an interpreter's whole run (0: no limit).
TCgiRun RunCgi(const std::string& CommandLine, const TRequestInfo& Request, TCgiKind Kind, int LimitMs,
               size_t MaxOutput = DEFAULT_MAX_OUTPUT_MIB * MIB, int TotalMs = 0);

// The answer to a request a module took: raCgi with the output (a text mapped
// from its file when it left memory, not a copy), a module
// failure (an event under Label and a 500 page) with the error text, or 504
// for a program ended at its whole-run limit. Nothing escapes it: a failure of
// one request must not block the module.
void AnswerCgiRequest(TRequestInfo& Request, const std::string& CommandLine, TCgiKind Kind, int LimitMs,
                      std::string_view Label, size_t MaxOutput = DEFAULT_MAX_OUTPUT_MIB * MIB,
                      int TotalMs = 0) noexcept;

// Runs a module's handling of one request; whatever it throws becomes a module
// failure of that request under Label (a 500 page), never a fault of the module.
void GuardRequest(TRequestInfo& Request, std::string_view Label,
                  const std::function<void()>& Handle) noexcept;
