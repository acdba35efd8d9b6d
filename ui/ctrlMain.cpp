#include "ui/ctrlMain.h"

#include <QCloseEvent>

#include "panel/ctrlPanel.h"

TfrmOstrel::TfrmOstrel(TPanel& Panel, QWidget* Parent) : QWidget(Parent), FPanel(Panel) {
  setWindowTitle(QString::fromStdString(TPanel::Caption()));
}

TfrmOstrel::~TfrmOstrel() = default;

void TfrmOstrel::SetTrayAvailable(bool Available) { FTrayAvailable = Available; }

void TfrmOstrel::ShowPanel() {
  showNormal();
  raise();
  activateWindow();
}

void TfrmOstrel::closeEvent(QCloseEvent* Event) {
  Event->ignore();
  if (FTrayAvailable)
    hide();
  else
    showMinimized();
}
