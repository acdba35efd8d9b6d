// The tray icon over the panel: its picture follows the server's state, its menu
// starts and stops the server, shows the control panel, the help and the about
// box, and closes the program; the panel's notices become its balloons.
//
// Without a system tray (some desktops have none) the icon stays hidden and the
// notices go to the desktop's notification service, or, when there is none, to
// a small banner window of our own at the screen's corner.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>

#include "panel/ctrlNotifier.h"
#include "panel/ctrlObserver.h"

class QLabel;
class QTimer;
class TPanel;
class TReactor;
class TfrmOstrel;
class TNoticeBanner;
struct TServerState;

class TTrayIcon {
 public:
  // Everything must outlive the tray icon. Shows the icon at once when a tray
  // is available.
  TTrayIcon(TPanel& Panel, TReactor& Reactor, TfrmOstrel& Window, bool TrayAvailable);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // miInfo: shows the about box (set by the program).
  std::function<void()> OnAbout;
  // miQrCode: shows the address's QR code (set by the program).
  std::function<void()> OnQrCode;
  // Without a tray: hands a notice to the desktop's notification service;
  // false when nobody took it, and the banner shows it.
  std::function<bool(const TNotice&)> SendDesktopNotice;

  // The handlers, by the names of the menu items and clicks.
  void TrayIconClick();
  void TrayIconDblClick();

  QSystemTrayIcon& Icon() { return FIcon; }
  QMenu& Menu() { return FMenu; }
  bool Running() const { return FRunning; }
  QAction* miHeader = nullptr;
  QAction* miStart = nullptr;
  QAction* miStop = nullptr;
  // The running server's address: opened here, copied for another machine,
  // shown as a code for a phone.
  QAction* miOpenBrowser = nullptr;
  QAction* miCopyAddress = nullptr;
  QAction* miQrCode = nullptr;
  QAction* miControlPanel = nullptr;
  QAction* Pomoc1 = nullptr;
  QAction* miInfo = nullptr;
  QAction* miClose = nullptr;
  // The banner used without a tray; null until the first notice needs it.
  TNoticeBanner* Banner() const { return FBanner; }

 private:
  void BuildMenu();
  QAction* AddItem(const char* Caption, const char* ThemeIcon, int Fallback, std::function<void()> Handler);
  // A handler from a Qt event; deferred when it comes inside a reactor round.
  void Act(const std::function<void()>& Handler);
  void SetTrayIcon(int Index);
  void ShowServerState(const TServerState& S);
  void ShowNotice(const TNotice& Notice);

  TPanel& FPanel;
  TReactor& FReactor;
  TfrmOstrel& FWindow;
  bool FTrayAvailable;
  bool FRunning = false;
  QSystemTrayIcon FIcon;
  QMenu FMenu;
  QPointer<TNoticeBanner> FBanner;
  TSubscription FTraySub, FStateSub, FNoticeSub;
};

// A small window that shows one notice for its time at the top right corner
// of the screen; a click closes it.
class TNoticeBanner : public QWidget {
 public:
  TNoticeBanner();
  void ShowNotice(const TNotice& Notice);
  QString Title() const;
  QString Text() const;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  QLabel* FIcon;
  QLabel* FTitle;
  QLabel* FText;
  QTimer* FTimer;
};

// The desktop's notification service (org.freedesktop.Notifications on the
// session bus); false when it is not there.
bool SendFreedesktopNotice(const TNotice& Notice);
