/*
 * Paints the program icon and the tray icons with QPainter, all measures being fractions of the
 * size asked for. Both pictures start from a transparent image and share one globe: the program
 * icon sets it on a blue tile, the tray icon adds a light for the server's state. The two icon
 * functions paint the whole list of sizes anew at each call and keep nothing.
 */
#include "ui/ctrlArtwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace {

const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// A globe of meridians and parallels in a circle of the given rect.
void PaintGlobe(QPainter& P, const QRectF& R, const QColor& Sea, const QColor& Lines) {
  // The gradient's centre lies up and to the left of the globe's, which makes the ball look lit
  // from there.
  QRadialGradient sea(R.center() - QPointF(R.width() * 0.2, R.height() * 0.2), R.width() * 0.75);
  sea.setColorAt(0, Sea.lighter(140));
  sea.setColorAt(1, Sea);
  P.setPen(Qt::NoPen);
  P.setBrush(sea);
  P.drawEllipse(R);

  // Lines grow with the globe but never get thinner than one pixel: a width of 44 gives 2, a width
  // of 16 gives 1.
  const qreal w = qMax<qreal>(1.0, R.width() / 22.0);
  P.setPen(QPen(Lines, w, Qt::SolidLine, Qt::RoundCap));
  P.setBrush(Qt::NoBrush);
  // A pen straddles its outline, so the circle is drawn half a line further in to stay inside R.
  P.drawEllipse(R.adjusted(w / 2, w / 2, -w / 2, -w / 2));
  // The small sizes keep only the middle lines: more would be a smudge.
  const bool detailed = R.width() >= 20;
  P.drawLine(QPointF(R.center().x(), R.top() + w), QPointF(R.center().x(), R.bottom() - w));
  P.drawLine(QPointF(R.left() + w, R.center().y()), QPointF(R.right() - w, R.center().y()));
  if (detailed) {
    P.drawEllipse(R.center(), R.width() * 0.22, R.height() / 2 - w / 2);
    const qreal dy = R.height() * 0.25;
    // Half the length of a parallel a quarter of the height from the middle: in a circle of radius
    // 0.5 that is sqrt(0.5² - 0.25²), about 0.433 of the width. It meets the outline only if R is
    // square.
    const qreal half = std::sqrt(0.25 - 0.0625) * R.width();
    P.drawLine(QPointF(R.center().x() - half, R.center().y() - dy),
               QPointF(R.center().x() + half, R.center().y() - dy));
    P.drawLine(QPointF(R.center().x() - half, R.center().y() + dy),
               QPointF(R.center().x() + half, R.center().y() + dy));
  }
}

QImage Blank(int Size) {
  QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

QImage PaintProgramImage(int Size) {
  QImage image = Blank(Size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = Size;
  // A rounded tile in the program's blue, the globe on it.
  QRectF tile(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
  QLinearGradient blue(tile.topLeft(), tile.bottomLeft());
  blue.setColorAt(0, QColor(38, 132, 214));
  blue.setColorAt(1, QColor(18, 74, 150));
  p.setPen(Qt::NoPen);
  p.setBrush(blue);
  p.drawRoundedRect(tile, s * 0.2, s * 0.2);
  PaintGlobe(p, QRectF(s * 0.17, s * 0.17, s * 0.66, s * 0.66), QColor(25, 105, 190), Qt::white);
  return image;
}

QImage PaintTrayImage(int Size, bool Running) {
  QImage image = Blank(Size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = Size;
  PaintGlobe(p, QRectF(s * 0.04, s * 0.04, s * 0.86, s * 0.86),
             Running ? QColor(25, 105, 190) : QColor(120, 124, 130), Qt::white);
  // The light: green while serving, a dark red ring while stopped.
  QRectF light(s * 0.56, s * 0.56, s * 0.42, s * 0.42);
  // The light is painted after the globe and covers its lower right part; the white pen sets the
  // two apart.
  p.setPen(QPen(Qt::white, qMax<qreal>(1.0, s / 16.0)));
  p.setBrush(Running ? QColor(40, 190, 70) : QColor(190, 40, 40));
  p.drawEllipse(light);
  return image;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(QPixmap::fromImage(PaintProgramImage(size)));
  return icon;
}

QIcon TrayIcon(bool Running) {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(QPixmap::fromImage(PaintTrayImage(size, Running)));
  return icon;
}
