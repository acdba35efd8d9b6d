// The desktop program's windows over one panel: the control panel window and
// the event viewer (made hidden), the tray icon, the about box, and what the
// desktop asks of them:
// the session's end (the window answers command codes 7 and 8 itself).
#pragma once

#include <QPointer>
#include <memory>

#include "ui/Events.h"
#include "ui/ctrlAbout.h"
#include "ui/ctrlMain.h"
#include "ui/ctrlQrCode.h"
#include "ui/ctrlTray.h"

class TPanel;
class TQtFrontEnd;
class TReactor;
class TUserInterface;

class TDesktop {
 public:
  // Everything must outlive the desktop. Without a tray (TrayAvailable false)
  // the window's close box minimises instead of hiding.
  TDesktop(TPanel& Panel, TReactor& Reactor, TQtFrontEnd& FrontEnd, TUserInterface& UI, bool TrayAvailable);
  ~TDesktop();
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

  // After the panel's creation: without a tray the program would be
  // unreachable with its window hidden, so the window shows.
  void ShowAtStart();
  // miInfo: the about box, one at a time.
  void ShowAbout();
  // miQrCode: the address's QR code, one window at a time.
  void ShowQrCode();
  // The session manager asks whether the session may end (ShutdownDetect).
  bool SessionEnding();

  TfrmOstrel& Window() { return FWindow; }
  TfrmEvents& EventViewer() { return FEvents; }
  TTrayIcon& Tray() { return *FTray; }
  TfrmAbout* About() const { return FAbout; }
  TfrmQrCode* QrCode() const { return FQrCode; }
  bool TrayAvailable() const { return FTrayAvailable; }

 private:
  TPanel& FPanel;
  bool FTrayAvailable;
  TfrmOstrel FWindow;
  TfrmEvents FEvents;
  std::unique_ptr<TTrayIcon> FTray;
  QPointer<TfrmAbout> FAbout;
  QPointer<TfrmQrCode> FQrCode;
};
