// The installation mode of the command line: ostrel /install_plugin <file> [/s]
#pragma once

#include <optional>
#include <string>

class TEventReporter;
class TRegistryStore;
class TUserInterface;

// Whether the first argument is exactly "/install_plugin".
bool IsInstallMode(int argc, char** argv);

// In the installation mode, installs <file> into Plugins/ of Dir (with its
// dialog library, help folder and picture) and the module list, and returns the
// program's exit status: 0 when the module was installed. Any other command
// line returns nullopt at once. "/s" as the third argument keeps it silent, but
// for the manager's own refusals.
std::optional<int> RunInstallMode(int argc, char** argv, TRegistryStore& Store, TUserInterface& UI,
                                  const std::string& Dir);

// The same with the user's registry file and folder (GetUserDir). Without UI
// the messages go to the standard error; without Reporter a damaged registry
// file is reported there too.
std::optional<int> RunInstallMode(int argc, char** argv, TUserInterface* UI = nullptr,
                                  TEventReporter* Reporter = nullptr);
