// The program: the installation mode of the command line, headless mode, or
// the desktop program with its tray icon (any other command line).
// main only builds the program-wide objects and hands them down.
#include <cstdio>
#include <string>

#include "app/ctrlHeadless.h"
#include "app/ctrlInstall.h"
#include "app/ctrlTrayProgram.h"
#include "panel/ctrlProgram.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"

int main(int argc, char** argv) {
  if (RunInstallModeWithDialogs(argc, argv)) return 0;
  THeadlessOptions options;
  THeadlessArgs mode = ParseHeadlessArgs(argc, argv, options);
  if (mode == THeadlessArgs::NotHeadless) return RunTrayProgram(argc, argv);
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
