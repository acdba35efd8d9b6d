// The example module's configuration dialog. Declared without Qt, so the
// exports file stays free of widgets; the dialog itself lives in the .cpp.
#pragma once

// ShowConfig: reads the settings, shows the dialog modally and writes them
// back on OK. Without a QApplication (headless) it does nothing.
void ShowSkeletonConfig(const char* ModulePath, void* ParentWnd);
