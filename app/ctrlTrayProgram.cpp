#include "app/ctrlTrayProgram.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/ctrlInstall.h"
#include "core/tools/ctrlTools.h"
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

namespace {
// A box nobody can see would wait for ever: the platforms that draw nowhere
// count as no display.
bool HasDisplay() {
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa)
    return std::strcmp(qpa, "offscreen") != 0 && std::strcmp(qpa, "minimal") != 0;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}
}  // namespace

bool RunInstallModeWithDialogs(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "/install_plugin") != 0) return false;
  if (!HasDisplay()) return RunInstallMode(argc, argv);
  QApplication app(argc, argv);
  InstallQtTranslation(app);
  // The boxes need no server; the reactor only tells them they are outside a round.
  TReactor reactor;
  TQtUserInterface ui(reactor);
  return RunInstallMode(argc, argv, &ui);
}

int RunTrayProgram(int argc, char** argv) {
  // Qt would end the process with its own words; this says what to do instead.
  if (!std::getenv("QT_QPA_PLATFORM") && !HasDisplay()) {
    WriteConsoleLine("Brak ekranu: aby uruchomić serwer bez okien, użyj: ostrel --headless");
    return 2;
  }
  QApplication app(argc, argv);
  app.setApplicationName(PROGRAM_NAME);
  app.setDesktopFileName("ostrel");
  app.setWindowIcon(ProgramIcon());
  // The window hides rather than closes; only CloseProgram ends the program.
  app.setQuitOnLastWindowClosed(false);
  InstallQtTranslation(app);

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
