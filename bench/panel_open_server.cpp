// The desktop program with its control panel open on the statistics page, for
// bench/panel_open.sh: the objects the tray program builds, the window shown
// (no tray) and repainting its statistics every second, the server serving
// ROOT on ADDRESS:PORT. SIGINT or SIGTERM ends it.
//   panel_open_server ROOT PORT ADDRESS   (QT_QPA_PLATFORM=offscreen)
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QSocketNotifier>
#include <cstdio>
#include <string>

#include "bench/StopSignals.h"
#include "panel/ctrlProgram.h"
#include "platform/ctrlReactor.h"
#include "ui/ctrlDesktop.h"
#include "ui/ctrlQtFrontEnd.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: panel_open_server ROOT PORT ADDRESS\n");
    return 2;
  }
  int sigFd = StopSignalsDescriptor();

  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QSocketNotifier onSignal(sigFd, QSocketNotifier::Read);
  QObject::connect(&onSignal, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });

  TReactor reactor;
  TQtUserInterface ui(reactor);
  TQtFrontEnd frontEnd;
  TProgram program(reactor, ui, frontEnd);
  TPanel& panel = program.Panel;
  TQtReactorDriver driver(reactor);
  TDesktop desktop(panel, reactor, frontEnd, ui, false);
  ui.SetParent(&desktop.Window());

  panel.Create(false);
  panel.Settings().SetText(TControl::edServerRoot, argv[1]);
  panel.Settings().SetText(TControl::edPort, argv[2]);
  panel.Settings().SetText(TControl::cbAddress, argv[3]);
  desktop.ShowAtStart();
  desktop.Window().lbMenu->setCurrentRow(8);  // "Statystyki"
  panel.Control().btStartClick();
  if (!panel.Server().Listening()) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  int rc = app.exec();
  panel.CloseProgram(TCloseMode::Signal);
  close(sigFd);
  return rc;
}
