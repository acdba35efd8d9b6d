// Headless mode: the panel's logic without a display.
//
//   ostrel --headless [--root DIR] [--port N] [--address A]
//
// The settings come from the registry file; the options replace them for this
// run only and are never saved. Notices and message boxes go to standard error,
// and a question that needs a person is answered No. SIGINT and SIGTERM close
// the program in order (server stopped, settings and statistics saved). A
// refused setting or a failed start ends the program with a non-zero code.
#pragma once

#include <optional>
#include <string>

#include "interfaces/ctrlUserInterface.h"

class TPanel;
class TReactor;

struct THeadlessOptions {
  std::optional<std::string> Root, Port, Address;
};

enum class THeadlessArgs { NotHeadless, Run, Invalid };

// Reads the command line; Options is filled for Run.
THeadlessArgs ParseHeadlessArgs(int argc, char** argv, THeadlessOptions& Options);
const char* HeadlessUsage();

// Message boxes on standard error, one line each; questions are answered No.
class THeadlessUI : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons Buttons = TMsgButtons::Ok) override;
};

// Runs the panel until it closes; the process's exit code. CommandSocket is the
// command socket's path (empty: none).
int RunHeadless(const THeadlessOptions& Options, TPanel& Panel, TReactor& Reactor,
                const std::string& CommandSocket);
