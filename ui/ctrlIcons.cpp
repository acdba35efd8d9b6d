#include "ui/ctrlIcons.h"

#include <QApplication>
#include <QStyle>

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
