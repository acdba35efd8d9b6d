// The asp module's configuration dialog, in the dialog library beside the
// module, so the module itself links no Qt.
#pragma once

#include "moduleapi/ctrlDialogLibrary.h"

// The dialog library's export, the module's ShowConfig: the interpreter dialog
// with the asp module's texts. Without a QApplication (headless) it does
// nothing.
OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd);
