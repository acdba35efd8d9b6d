/*
 * Edits the CGI folder and the run settings in a config owned by the caller. The constructor fills
 * the controls from it, and btOKClick is the one place that copies them back. ShowModuleDialog
 * loads the config, runs the dialog and saves whatever the config then holds.
 */
#include "modules/spawner/spawnerDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "modules/cgi/ctrlInterpreterDialog.h"

TSpawnerDialog::TSpawnerDialog(TSpawnerConfig& Config, QWidget* Parent) : QDialog(Parent), FConfig(Config) {
  setWindowTitle(QString::fromUtf8("Moduł CGI - Konfiguracja"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Podaj ścieżkę do katalogu cgi-bin:"), this));
  edCgiPath = new QLineEdit(QString::fromStdString(Config.CgiPath), this);
  edCgiPath->setMaxLength(CGI_PATH_MAX);
  layout->addWidget(edCgiPath);
  // Supplies the two spin boxes, so it has to come before the lines below that name them.
  AddRunSettings(layout, Config.Run, seWorkers, seTimeout);
  auto* row = new QHBoxLayout;
  btOK = new QPushButton("OK", this);
  // Not a default button, so Enter clicks nothing.
  btOK->setAutoDefault(false);
  btOK->setDefault(false);
  row->addStretch();
  row->addWidget(btOK);
  layout->addLayout(row);
  edCgiPath->setObjectName("edCgiPath");
  seWorkers->setObjectName("seWorkers");
  seTimeout->setObjectName("seTimeout");
  btOK->setObjectName("btOK");
  connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
}

void TSpawnerDialog::btOKClick() {
  FConfig.CgiPath = edCgiPath->text().left(CGI_PATH_MAX).toStdString();
  FConfig.Run.Workers = seWorkers->value();
  FConfig.Run.TimeoutSeconds = seTimeout->value();
  accept();
}

// QDialog itself would reject on Esc and look for a default button on Enter. Accepting the event
// here also keeps it from passing on to a parent widget.
void TSpawnerDialog::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Event->accept();
      return;
    default:
      QDialog::keyPressEvent(Event);
  }
}

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  // Headless: no widgets can exist, and the file is left as it is.
  if (!ModulePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  TSpawnerConfig config;
  config.SetModulePath(ModulePath);
  config.Load();
  TSpawnerDialog dlg(config, static_cast<QWidget*>(ParentWnd));
  dlg.exec();
  // After the close box the config still has its loaded values, so those are what is written.
  config.Save();
}
