// The QR code of the server's address on the local network, so that a phone
// on the same network opens the shared folder by pointing its camera at the
// screen: the picture, and the window the tray menu opens.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "panel/ctrlObserver.h"

class QLabel;
class QPushButton;
class TPanel;
class TURLLabel;
struct TServerState;

// Black modules on white, each ModulePixels wide, inside the quiet zone of four
// modules that readers need; a null image when the text does not fit a code.
QImage QrCodeImage(const QString& Text, int ModulePixels);

// The window: the code, the address under it and what to do with it. It
// follows the server: stopped, it says so instead of showing a code.
class TfrmQrCode : public QDialog {
 public:
  // The panel must outlive the window.
  explicit TfrmQrCode(TPanel& Panel, QWidget* Parent = nullptr);

  QLabel* imQrCode;
  TURLLabel* lbUrl;
  QLabel* lbHint;
  QPushButton* btClose;

 private:
  void ShowServerState(const TServerState& S);

  TSubscription FStateSub;
};
