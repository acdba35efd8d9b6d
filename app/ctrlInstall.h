// The installation mode of the command line: ostrel /install_plugin <file> [/s]
#pragma once

#include <string>

class TEventReporter;
class TRegistryStore;
class TUserInterface;

// When the first argument is exactly "/install_plugin", installs <file> into
// Plugins/ of ProgramDir and the module list, and returns true: the program
// then ends. Any other command line returns false at once. "/s" as the third
// argument keeps it silent, but for the manager's own refusals.
bool RunInstallMode(int argc, char** argv, TRegistryStore& Store, TUserInterface& UI,
                    const std::string& ProgramDir);

// The same with the user's registry file and the running program's folder.
// Without UI the messages go to the standard error; without Reporter a damaged
// registry file is reported there too.
bool RunInstallMode(int argc, char** argv, TUserInterface* UI = nullptr, TEventReporter* Reporter = nullptr);
