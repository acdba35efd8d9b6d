// The program: the installation mode of the command line, headless mode, or
// the desktop program with its tray icon (any other command line).
// main only builds the program-wide objects and hands them down. The windows
// live in a library of their own, loaded only when they are wanted, so the
// modes without a display never map Qt.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ctrlDesktopLibrary.h"
#include "app/ctrlHeadless.h"
#include "app/ctrlInstall.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlProgram.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"
#include "tools/ctrlFileSystem.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "/install_plugin") == 0) {
    if (HasDisplay()) return RunDesktopLibrary(GetProgramDir(), argc, argv);
    RunInstallMode(argc, argv);
    return 0;
  }
  THeadlessOptions options;
  THeadlessArgs mode = ParseHeadlessArgs(argc, argv, options);
  if (mode == THeadlessArgs::NotHeadless) {
    // Qt would end the process with its own words; this says what to do instead.
    if (!std::getenv("QT_QPA_PLATFORM") && !HasDisplay()) {
      WriteConsoleLine("Brak ekranu: aby uruchomić serwer bez okien, użyj: ostrel --headless");
      return 2;
    }
    return RunDesktopLibrary(GetProgramDir(), argc, argv);
  }
  if (mode != THeadlessArgs::Run) {
    std::fprintf(stderr, "%s\n", HeadlessUsage());
    return 2;
  }

  TReactor reactor;
  THeadlessUI ui;
  THeadlessFrontEnd frontEnd(reactor, TCommandSocket::DefaultPath());
  TProgram program(reactor, ui, frontEnd);
  return RunHeadless(options, program.Panel, reactor, frontEnd, ui);
}
