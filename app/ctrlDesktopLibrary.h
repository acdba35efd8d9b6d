// The desktop library's one entry, and how the program finds it.
#pragma once

#include <string>

// The library's file, beside the program.
inline constexpr const char* DESKTOP_LIBRARY_FILE = "libostreldesktop.so";

// What the library exports: the installation mode with message boxes when
// argv[1] is "/install_plugin", else the tray program. The exit code.
extern "C" {
typedef int (*TDesktopMain)(int argc, char** argv);
}
inline constexpr const char* DESKTOP_MAIN_SYMBOL = "OstrelDesktopMain";

// True when windows would reach a screen. A box nobody can see would wait for
// ever, so the platforms that draw nowhere count as no display.
bool HasDisplay();

// Loads the library from Dir and runs its entry; 2 with the reason on the
// standard error when it cannot be loaded.
int RunDesktopLibrary(const std::string& Dir, int argc, char** argv);
