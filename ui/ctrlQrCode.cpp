/*
 * Draws an address as a QR code with libqrencode and shows it in a dialog that follows the server.
 * The constructor's closing call and later state notices both go through ShowServerState, which
 * rebuilds picture, link and hint from the state's LanUrl, so the three cannot disagree.
 */
#include "ui/ctrlQrCode.h"

#include <qrencode.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "interfaces/ctrlVersion.h"
#include "panel/ctrlPanel.h"
#include "ui/URLLabel.h"

namespace {
constexpr int QUIET_ZONE = 4;
// Big enough for a phone held at arm's length from the screen.
constexpr int WINDOW_MODULE_PIXELS = 8;
}  // namespace

QImage QrCodeImage(const QString& Text, int ModulePixels) {
  const QByteArray bytes = Text.toUtf8();
  // Version 0 lets the library choose the smallest code that holds the text, and the final 1 keeps
  // letter case. The pointer frees the code on both return paths.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code) return {};
  // The quiet zone counts on both sides: a 25-module code at 8 pixels gives (25 + 8) * 8 = 264
  // pixels.
  const int modules = code->width + 2 * QUIET_ZONE;
  QImage image(modules * ModulePixels, modules * ModulePixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // The library stores one byte per module, row by row; only the lowest bit means black, so the
  // others are masked off.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        p.fillRect((x + QUIET_ZONE) * ModulePixels, (y + QUIET_ZONE) * ModulePixels, ModulePixels,
                   ModulePixels, Qt::black);
  return image;
}

TfrmQrCode::TfrmQrCode(TPanel& Panel, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QString(PROGRAM_NAME) + " - Kod QR adresu");
  auto* layout = new QVBoxLayout(this);
  imQrCode = new QLabel;
  imQrCode->setAlignment(Qt::AlignCenter);
  lbUrl = new TURLLabel;
  lbUrl->setAlignment(Qt::AlignCenter);
  lbUrl->UseHighlightColour();
  QFont bold = lbUrl->font();
  bold.setBold(true);
  lbUrl->setFont(bold);
  lbHint = new QLabel;
  lbHint->setWordWrap(true);
  lbHint->setAlignment(Qt::AlignCenter);
  btClose = new QPushButton("Zamknij");
  QObject::connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(imQrCode);
  layout->addWidget(lbUrl);
  layout->addWidget(lbHint);
  layout->addWidget(btClose, 0, Qt::AlignRight);
  // Wide enough for the hint beside the largest code of an address.
  setMinimumWidth(360);

  // Subscribed only after the widgets exist, because ShowServerState writes to them.
  FStateSub =
      Panel.Control().ServerStateChanged.Subscribe([this](const TServerState& S) { ShowServerState(S); });
  ShowServerState(Panel.Control().State());
}

void TfrmQrCode::ShowServerState(const TServerState& S) {
  const QString url = QString::fromStdString(S.LanUrl);
  imQrCode->setPixmap(url.isEmpty() ? QPixmap() : QPixmap::fromImage(QrCodeImage(url, WINDOW_MODULE_PIXELS)));
  imQrCode->setVisible(!url.isEmpty());
  lbUrl->setText(url);
  lbUrl->Address = url;
  lbUrl->setVisible(!url.isEmpty());
  lbHint->setText(!url.isEmpty()
                      ? "Zeskanuj kod aparatem telefonu połączonego z tą samą siecią, aby otworzyć "
                        "udostępniany folder w przeglądarce telefonu."
                  : S.Active ? "Serwer słucha tylko na tym komputerze, więc telefon go nie otworzy. Wybierz "
                               "„Wszystkie adresy” w polu „Nasłuchuj na:” na stronie „Połączenia”."
                             : "Serwer nieaktywny. Kod QR adresu pojawi się po uruchomieniu serwera.");
  // The hint's length and the picture's presence change with the state, so the window is fitted
  // again.
  adjustSize();
}
