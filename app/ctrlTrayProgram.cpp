/*
 * Builds the Qt side of the program and runs its event loop. The exported entry,
 * OstrelDesktopMain, chooses by argv between the installation dialogs and the tray program. For
 * the latter the reactor, user interface and front end come first, the panel is built on them, and
 * the desktop and the command socket are then given that panel.
 */
#include "app/ctrlTrayProgram.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <exception>
#include <string>
#include <type_traits>

#include "app/ctrlDesktopLibrary.h"
#include "app/ctrlInstall.h"
#include "interfaces/ctrlVersion.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlProgram.h"
#include "platform/ctrlCommandSocket.h"
#include "platform/ctrlReactor.h"
#include "ui/ctrlArtwork.h"
#include "ui/ctrlDesktop.h"
#include "ui/ctrlQtFrontEnd.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"
#include "ui/ctrlTranslation.h"
#include "ui/ctrlUpdate.h"

int RunInstallModeWithDialogs(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallQtTranslation(app);
  // The boxes need no server; the reactor only tells them they are outside a round.
  TReactor reactor;
  TQtUserInterface ui(reactor);
  // The optional is empty for any other command line, so the caller must have checked the mode.
  return *RunInstallMode(argc, argv, &ui);
}

int RunTrayProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(PROGRAM_NAME);
  app.setDesktopFileName("ostrel");
  app.setWindowIcon(ProgramIcon());
  // The window hides rather than closes; only CloseProgram ends the program.
  app.setQuitOnLastWindowClosed(false);
  InstallQtTranslation(app);

  // Locals are destroyed in reverse order, so the objects below go before the reactor they refer
  // to.
  TReactor reactor;
  TQtUserInterface ui(reactor);
  TQtFrontEnd frontEnd(TCommandSocket::DefaultPath());
  TProgram program(reactor, ui, frontEnd);
  TPanel& panel = program.Panel;
  TQtReactorDriver driver(reactor);
  TUpdater updater(program.Store);
  frontEnd.OnCheckForUpdate = [&updater] { updater.CheckForUpdate(); };

  TDesktop desktop(panel, reactor, frontEnd, ui, QSystemTrayIcon::isSystemTrayAvailable());
  ui.SetParent(&desktop.Window());
  program.Modules.SetParentWindow(static_cast<QWidget*>(&desktop.Window()));

  TCommandSocket commands(reactor, [&](int Code) { panel.OstrelCommand(Code); });
  if (std::string path = TCommandSocket::DefaultPath(); !path.empty()) {
    // A failure to open is only reported; the program starts without the socket.
    try {
      commands.Open(path);
    } catch (const std::exception& e) {
      WriteConsoleLine(std::string("Gniazdo poleceń niedostępne: ") + e.what());
    }
  }

  panel.Create();
  desktop.ShowAtStart();
  return app.exec();
}

extern "C" __attribute__((visibility("default"))) int OstrelDesktopMain(int argc, char** argv) {
  if (IsInstallMode(argc, argv)) return RunInstallModeWithDialogs(argc, argv);
  return RunTrayProgram(argc, argv);
}
// The loader finds the entry by name and casts it, so a changed signature has to be caught here.
static_assert(std::is_same_v<decltype(&OstrelDesktopMain), TDesktopMain>);
