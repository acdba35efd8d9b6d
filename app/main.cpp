// The program: the installation mode of the command line, headless mode, or
// the desktop program with its tray icon (any other command line).
// main only builds the program-wide objects and hands them down.
#include <cstdio>
#include <string>

#include "app/ctrlHeadless.h"
#include "app/ctrlInstall.h"
#include "app/ctrlTrayProgram.h"
#include "core/tools/ctrlTools.h"
#include "eventlog/Events.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlPlatformText.h"
#include "panel/ctrlReg.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"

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
  TRegistryStore store(TRegistryStore::DefaultPath());
  THeadlessUI ui;
  THeadlessFrontEnd frontEnd(reactor, TCommandSocket::DefaultPath());
  TNotices notices;
  TEventLog log(GetProgramDir(), EventLogPassphrase(store));
  TPanelReporter reporter(log, notices);
  store.SetReporter(LogRegistryEvents(reporter));
  TPluginMng modules(store, ui, &reporter);
  TAutostart autostart;
  TLocalMachine machine;
  TPanel panel(
      {reactor, store, ui, frontEnd, notices, log, reporter, modules, autostart, machine, GetProgramPath()});
  return RunHeadless(options, panel, reactor, frontEnd, ui);
}
