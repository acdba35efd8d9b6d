// The asp module's configuration dialog, declared without Qt for the exports
// file.
#pragma once

// ShowConfig: the interpreter dialog with the asp module's texts. Without a
// QApplication (headless) it does nothing.
void ShowAspConfig(const char* ModulePath, void* ParentWnd);
