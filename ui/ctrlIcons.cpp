/*
 * Supplies the icons and logos the windows share. Some are painted here, others come from the
 * desktop theme by name with the style's icon as a fallback, and the information and warning signs
 * come straight from the style. The level icons are drawn on one 32-unit square and scaled to each
 * size. The logos measure their text first and then make a pixmap wide enough for it. The
 * application object must exist before these functions run, as pixmaps, fonts and the style depend
 * on it.
 */
#include "ui/ctrlIcons.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <iterator>

#include "ui/ctrlArtwork.h"

namespace {

const QColor LEVEL_COLOURS[4] = {QColor(60, 170, 90), QColor(30, 100, 200), QColor(230, 140, 0),
                                 QColor(200, 30, 30)};

// One level's picture on a 32-unit square: a colour and a shape of its own,
// so the levels differ in grey too.
void PaintLevel(QPainter& P, int Level) {
  P.setPen(Qt::NoPen);
  // Level must be 0 to 4, which LevelIcon checks before it calls: 0 to 3 index LEVEL_COLOURS and 4
  // has no colour of its own.
  if (Level == 4) {
    // Every level: the four colours in a grid.
    for (int i = 0; i < 4; ++i) {
      P.setBrush(LEVEL_COLOURS[i]);
      // The remainder gives the column and the quotient the row: i = 3 lands at (17, 17) and ends
      // at 30, leaving a gap of 2 between squares and a margin of 2 around them.
      P.drawRoundedRect(QRectF(2 + (i % 2) * 15, 2 + (i / 2) * 15, 13, 13), 2, 2);
    }
    return;
  }
  P.setBrush(LEVEL_COLOURS[Level]);
  // Levels 1 and 3 share the disc; their colour and the sign drawn on it below tell them apart.
  if (Level == 0)
    P.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
  else if (Level == 2)
    P.drawPolygon(QPolygonF({QPointF(16, 1), QPointF(31, 30), QPointF(1, 30)}));
  else
    P.drawEllipse(QRectF(1, 1, 30, 30));
  P.setBrush(Qt::white);
  switch (Level) {
    case 0:  // an ordinary event: the lines of a log
      for (int y : {7, 14, 21}) P.drawRect(QRectF(7, y, 18, 4));
      break;
    case 1:  // a program event: "i"
      P.drawEllipse(QRectF(13.5, 6, 5, 5));
      P.drawRect(QRectF(13.5, 13, 5, 13));
      break;
    case 2:  // an ordinary error: "!"
      P.drawRect(QRectF(14, 10, 4, 11));
      P.drawEllipse(QRectF(13.5, 23, 5, 5));
      break;
    default:  // a critical error: a cross
      // The cross is the one sign made of strokes, so it needs the pen that was switched off
      // above.
      P.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
      P.drawLine(QPointF(10, 10), QPointF(22, 22));
      P.drawLine(QPointF(22, 10), QPointF(10, 22));
      break;
  }
}

}  // namespace

// Painted: the style's list and grid glyphs told an ordinary event and "every
// level" apart from nothing.
QIcon LevelIcon(int Level) {
  if (Level < 0 || Level > 4) return QIcon();
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // PaintLevel keeps to its 32 units at both sizes: at 16 pixels the factor is 0.5, and a dot 5
    // units wide covers 2.5 pixels.
    p.scale(size / 32.0, size / 32.0);
    PaintLevel(p, Level);
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QIcon WithFadedDisabled(const QIcon& Icon) {
  QIcon icon;
  for (int size : {16, 22, 32}) {
    QPixmap normal = Icon.pixmap(size, size);
    // An empty Icon gives no pixmap at any of the sizes, so the result is an empty icon too.
    if (normal.isNull()) continue;
    // In this format a pixel is one QRgb, as the cast below needs, and its colour is not
    // multiplied by alpha, so alpha can be cut without touching the grey.
    QImage grey = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
      for (int x = 0; x < grey.width(); ++x) {
        int g = qGray(line[x]);
        // Opaque pure red (255, 0, 0) becomes grey 87 with alpha 63.
        line[x] = qRgba(g, g, g, qAlpha(line[x]) / 4);
      }
    }
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(grey), QIcon::Disabled);
  }
  return icon;
}

QIcon ThemedIcon(const char* Name, QStyle::StandardPixmap Fallback) {
  return QIcon::fromTheme(QString::fromLatin1(Name), QApplication::style()->standardIcon(Fallback));
}

QIcon MenuIcon(int Entry) {
  struct TEntry {
    const char* Theme;
    QStyle::StandardPixmap Fallback;
  };
  // Indexed by the menu entry's number, so the order must follow the panel's menu.
  static const TEntry kEntries[] = {
      {"media-playback-start", QStyle::SP_MediaPlay},              // Kontrola
      {"preferences-system", QStyle::SP_FileDialogContentsView},   // Ustawienia
      {"network-wired", QStyle::SP_DriveNetIcon},                  // Połączenia
      {"network-server", QStyle::SP_ComputerIcon},                 // Serwer
      {"security-high", QStyle::SP_MessageBoxWarning},             // Zabezpieczenia
      {"folder", QStyle::SP_DirIcon},                              // Ścieżki
      {"application-x-addon", QStyle::SP_FileDialogDetailedView},  // Moduły
      {"applications-system", QStyle::SP_DesktopIcon},             // Program
      {"x-office-spreadsheet", QStyle::SP_FileDialogInfoView},     // Statystyki
      {"text-x-generic", QStyle::SP_FileDialogListView},           // Zdarzenia
  };
  if (Entry < 0 || Entry >= int(std::size(kEntries))) return QIcon();
  return ThemedIcon(kEntries[Entry].Theme, kEntries[Entry].Fallback);
}

QIcon InfoIcon() { return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation); }
QIcon WarningIcon() { return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning); }
QIcon ModuleIcon() { return ThemedIcon("application-x-addon", QStyle::SP_FileIcon); }

QPixmap ProductLogo(int Height) {
  // The program's picture, then its name.
  QFont f = QApplication::font();
  f.setBold(true);
  // A height of 40 gives letters of 22 pixels.
  f.setPixelSize(Height * 11 / 20);
  const int text = QFontMetrics(f).horizontalAdvance(QStringLiteral("Ostrel"));
  const qreal dpr = qApp->devicePixelRatio();
  // Sizes are in logical units and the pixmap in device pixels: at a ratio of 2 a logo 40 high has
  // 80 rows. Once the ratio is set on the pixmap, the painter works in logical units again.
  QPixmap pm(QSize(Height + 6 + text + 2, Height) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Painted at the device size to stay sharp: for a height of 40 at a ratio of 2, 72 pixels fill a
  // square of 36 units.
  p.drawImage(QRectF(2, 2, Height - 4, Height - 4), PaintProgramImage(int((Height - 4) * dpr)));
  p.setFont(f);
  p.setPen(QColor(0, 70, 140));
  p.drawText(QRect(Height + 6, 0, text + 2, Height), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Ostrel"));
  return pm;
}

QPixmap MakerLogo(int Height) {
  QFont f = QApplication::font();
  f.setBold(true);
  // A height of 18 gives 10 pixels; heights under 14 would fall below 8 and are held there.
  f.setPixelSize(qMax(8, Height * 3 / 5));
  const QString name = QStringLiteral("NQX");
  const QString rest = QStringLiteral(" Software");
  QFont small = f;
  // Copied after the pixel size was set, so both parts have the same letter height and only the
  // weight differs.
  small.setBold(false);
  const int w1 = QFontMetrics(f).horizontalAdvance(name), w2 = QFontMetrics(small).horizontalAdvance(rest);
  const qreal dpr = qApp->devicePixelRatio();
  // The red tile takes w1 + 6 and the text after it w2 + 2, together the 8 added here.
  QPixmap pm(QSize(w1 + w2 + 8, Height) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 40, 40));
  p.drawRoundedRect(QRectF(0, 1, w1 + 6, Height - 2), 3, 3);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(3, 0, w1, Height), Qt::AlignCenter, name);
  p.setFont(small);
  p.setPen(QColor(90, 90, 90));
  p.drawText(QRect(w1 + 6, 0, w2 + 2, Height), Qt::AlignVCenter | Qt::AlignLeft, rest);
  return pm;
}
