/*
 * Judges from the environment whether windows can be shown, and hands the run to the desktop
 * library by finding its entry symbol and calling it with the caller's arguments.
 */
#include "app/ctrlDesktopLibrary.h"

#include <cstdlib>
#include <cstring>

#include "panel/ctrlNotifier.h"
#include "platform/ctrlLibrary.h"
#include "tools/ctrlFileSystem.h"

bool HasDisplay() {
  // A non-empty QT_QPA_PLATFORM decides alone; the display variables are looked at only without
  // it.
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa)
    return std::strcmp(qpa, "offscreen") != 0 && std::strcmp(qpa, "minimal") != 0;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

int RunDesktopLibrary(const std::string& Dir, int argc, char** argv) {
  std::string error;
  // Never closed: Qt's objects live until the process ends.
  void* library = OpenLibrary(IncludeBackslash(Dir) + DESKTOP_LIBRARY_FILE, &error);
  auto run = library ? reinterpret_cast<TDesktopMain>(LibrarySymbol(library, DESKTOP_MAIN_SYMBOL)) : nullptr;
  // Covers both a library that did not open and one without the symbol.
  if (!run) {
    WriteConsoleLine("Nie można wczytać części okienkowej programu (" + std::string(DESKTOP_LIBRARY_FILE) +
                     "): " + (error.empty() ? "brak " + std::string(DESKTOP_MAIN_SYMBOL) : error));
    return 2;
  }
  return run(argc, argv);
}
