/*
 * Ties the panel window, the event viewer, the tray icon and two dialogs to one panel. The
 * constructor sets up the window first, since the front end and the tray icon are both given it.
 * The dialogs are made on request and delete themselves when finished; their QPointer then turns
 * null, which tells the next request to make a new one.
 */
#include "ui/ctrlDesktop.h"

#include <QGuiApplication>
#include <QSessionManager>

#include "core/ctrlServer.h"
#include "interfaces/ctrlVersion.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "panel/ctrlPanel.h"
#include "ui/ctrlArtwork.h"
#include "ui/ctrlQtFrontEnd.h"

TDesktop::TDesktop(TPanel& Panel, TReactor& Reactor, TQtFrontEnd& FrontEnd, TUserInterface& UI,
                   bool TrayAvailable)
    : FPanel(Panel), FTrayAvailable(TrayAvailable), FWindow(Panel), FEvents(Panel.Events(), UI) {
  FWindow.setWindowIcon(ProgramIcon());
  FWindow.SetTrayAvailable(TrayAvailable);
  FrontEnd.SetPanelWindow(&FWindow);
  FTray = std::make_unique<TTrayIcon>(Panel, Reactor, FWindow, TrayAvailable);
  FTray->OnAbout = [this] { ShowAbout(); };
  FTray->OnQrCode = [this] { ShowQrCode(); };
  Panel.Reach = TrayAvailable ? TReach::TrayIcon : TReach::Window;

  // The request comes from the session manager's connection, a Qt event,
  // never inside a reactor round, so the question may open here.
  QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &FWindow, [this](QSessionManager& M) {
    // Asks the session manager for leave to question the user; release hands that leave back.
    M.allowsInteraction();
    if (!SessionEnding()) M.cancel();
    M.release();
  });
}

TDesktop::~TDesktop() {
  // The dialogs get no parent here, so one still open is deleted by hand; for one already gone
  // this deletes null, which does nothing.
  delete FAbout.data();
  delete FQrCode.data();
}

void TDesktop::ShowAtStart() {
  if (!FTrayAvailable) FWindow.ShowPanel();
}

void TDesktop::ShowAbout() {
  if (!FAbout) {
    // The home page is the one a newly made TServerConfig holds, not the panel's current setting.
    FAbout = new TfrmAbout(PROGRAM_NAME, QString::fromStdString(TServerConfig().HomePage), MODULE_CONTACT);
    FAbout->setAttribute(Qt::WA_DeleteOnClose);
    // OK ends the dialog without closing it.
    QObject::connect(FAbout, &QDialog::finished, FAbout, &QObject::deleteLater);
  }
  // Also brings a box that is already open to the front.
  FAbout->show();
  FAbout->raise();
  FAbout->activateWindow();
}

void TDesktop::ShowQrCode() {
  if (!FQrCode) {
    FQrCode = new TfrmQrCode(FPanel);
    FQrCode->setWindowIcon(ProgramIcon());
    QObject::connect(FQrCode, &QDialog::finished, FQrCode, &QObject::deleteLater);
  }
  FQrCode->show();
  FQrCode->raise();
  FQrCode->activateWindow();
}

bool TDesktop::SessionEnding() { return FPanel.ShutdownDetect(); }
