// The program: the installation mode of the command line, headless mode, or
// the desktop program with its tray icon (no option).
// main only builds the program-wide objects and hands them down. The windows
// live in a library of their own, loaded only when they are wanted, so the
// modes without a display never map Qt.
#include <cstdio>
#include <cstdlib>

#include "app/ctrlCommandLine.h"
#include "app/ctrlDesktopLibrary.h"
#include "app/ctrlHeadless.h"
#include "app/ctrlInstall.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlProgram.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"
#include "tools/ctrlFileSystem.h"

int main(int argc, char** argv) {
  TCommandLine line = ReadCommandLine(argc, argv);
  switch (line.Mode) {
    case TRunMode::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case TRunMode::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case TRunMode::Refused:
      std::fputs(RefusalText(line.Error).c_str(), stderr);
      return 2;
    case TRunMode::Install:
      if (HasDisplay()) return RunDesktopLibrary(GetProgramDir(), argc, argv);
      return *RunInstallMode(argc, argv);
    case TRunMode::Tray:
      // Qt would end the process with its own words; this says what to do instead.
      if (!std::getenv("QT_QPA_PLATFORM") && !HasDisplay()) {
        WriteConsoleLine("Brak ekranu: aby uruchomić serwer bez okien, użyj: ostrel --headless");
        return 2;
      }
      return RunDesktopLibrary(GetProgramDir(), argc, argv);
    case TRunMode::Headless:
      break;
  }
  TReactor reactor;
  THeadlessUI ui;
  THeadlessFrontEnd frontEnd(reactor, TCommandSocket::DefaultPath());
  TProgram program(reactor, ui, frontEnd);
  return RunHeadless(line.Options, program.Panel, reactor, frontEnd, ui);
}
