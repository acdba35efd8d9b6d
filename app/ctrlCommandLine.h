// The command line, read the GNU way: long options in any order, a value as
// the next argument or after "=", --help and --version, and a refusal (exit
// status 2) for an unknown option or a bad value. The installation mode keeps
// its own form: "/install_plugin" exactly as the first argument.
// The --help text and the manual page are both made from the table below.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The server's settings given for one headless run.
struct THeadlessOptions {
  std::optional<std::string> Root, Port, Address, MaxClients, Listen;
};

enum class TRunMode { Tray, Headless, Install, Help, Version, Refused };

struct TCommandLine {
  TRunMode Mode = TRunMode::Tray;
  THeadlessOptions Options;
  // Refused: what is wrong, one line without the program's name.
  std::string Error;
};

TCommandLine ReadCommandLine(int argc, char** argv);

// One option of the command line, as --help and the manual page list it.
struct TOptionInfo {
  const char* Name;   // "--port"
  const char* Value;  // "PORT"; null for a switch
  const char* Help;   // one sentence, without the final stop
  // Where a value goes; null for a switch.
  std::optional<std::string> THeadlessOptions::*Target;
  // The reason a value is refused; empty when it is good. Null: any value.
  std::string (*Check)(const std::string& Value);
};
const std::vector<TOptionInfo>& CommandLineOptions();

// The sentences around the options, shared by --help and the manual page.
struct TCommandLineTexts {
  const char* Summary;        // what the program is
  const char* Tray;           // the program without options
  const char* ServerOptions;  // how the server's options hold
  const char* Install;        // the installation mode
  const char* ExitStatus;
};
const TCommandLineTexts& CommandLineTexts();

// The forms of the command line, one per line, without "Użycie:".
std::vector<std::string> CommandLineForms();
// What --help prints.
std::string HelpText();
// What --version prints.
std::string VersionText();
// The lines that follow a refusal on the standard error.
std::string RefusalText(const std::string& Error);
