// The example module's configuration dialog. It is built into its own library
// (skeleton.dialog.so beside the module), so the module itself links no Qt.
#pragma once

#include "moduleapi/ctrlDialogLibrary.h"

// The dialog library's export, the module's ShowConfig: reads the settings,
// shows the dialog modally and writes them back on OK. Without a QApplication
// (headless) it does nothing.
OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd);
