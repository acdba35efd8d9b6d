// A module's configuration dialog lives in a companion library beside the
// module file, <name>.dialog.so, so that loading the module never loads the
// window toolkit. The companion exports one function, ShowModuleDialog.
// The loader is part of the module interface so that a module with a dialog
// links it without linking anything of the module manager.
#pragma once

#include <string>

using TShowModuleDialog = void (*)(const char* ModulePath, void* ParentWnd);
#define OSTREL_DIALOG_EXPORT extern "C" __attribute__((visibility("default")))

std::string DialogLibraryPath(const std::string& ModuleFile);
// ShowConfig of a module: loads the companion beside the module file that holds
// this code, shows its dialog for ModulePath and keeps it loaded. An unusable
// companion shows nothing; with a window to report to (ParentWnd set) it throws
// std::runtime_error, which the host shows as the module's failure.
void ShowDialogLibrary(const char* ModulePath, void* ParentWnd);
