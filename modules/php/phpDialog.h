// The php module's configuration dialog, declared without Qt for the exports
// file.
#pragma once

// ShowConfig: the interpreter dialog with the php module's texts. Without a
// QApplication (headless) it does nothing.
void ShowPhpConfig(const char* ModulePath, void* ParentWnd);
