#include "ui/ctrlIcons.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <iterator>

#include "ui/ctrlArtwork.h"

QIcon LevelIcon(int Level) {
  static const QStyle::StandardPixmap kPixmaps[] = {
      QStyle::SP_FileDialogDetailedView,  // ordinary event
      QStyle::SP_MessageBoxInformation,   // program event
      QStyle::SP_MessageBoxWarning,       // ordinary error
      QStyle::SP_MessageBoxCritical,      // critical error
      QStyle::SP_FileDialogListView,      // every level
  };
  if (Level < 0 || Level > 4) return QIcon();
  return QApplication::style()->standardIcon(kPixmaps[Level]);
}

QIcon ThemedIcon(const char* Name, QStyle::StandardPixmap Fallback) {
  return QIcon::fromTheme(QString::fromLatin1(Name), QApplication::style()->standardIcon(Fallback));
}

QIcon MenuIcon(int Entry) {
  struct TEntry {
    const char* Theme;
    QStyle::StandardPixmap Fallback;
  };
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
  f.setPixelSize(Height * 11 / 20);
  const int text = QFontMetrics(f).horizontalAdvance(QStringLiteral("Ostrel"));
  const qreal dpr = qApp->devicePixelRatio();
  QPixmap pm(QSize(Height + 6 + text + 2, Height) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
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
  f.setPixelSize(qMax(8, Height * 3 / 5));
  const QString name = QStringLiteral("NQX");
  const QString rest = QStringLiteral(" Software");
  QFont small = f;
  small.setBold(false);
  const int w1 = QFontMetrics(f).horizontalAdvance(name), w2 = QFontMetrics(small).horizontalAdvance(rest);
  const qreal dpr = qApp->devicePixelRatio();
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
