// The spawner module's configuration dialog: the folder, the run settings and OK. Only OK and the
// close box end it; Enter and Esc do nothing.
#pragma once

#include <QDialog>

#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/spawner/spawnerConfig.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

class TSpawnerDialog : public QDialog {
 public:
  explicit TSpawnerDialog(TSpawnerConfig& Config, QWidget* Parent = nullptr);

  // Takes the edit as the folder and ends the dialog.
  void btOKClick();

  QLineEdit* edCgiPath;
  QSpinBox* seWorkers;
  QSpinBox* seTimeout;
  QPushButton* btOK;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  TSpawnerConfig& FConfig;
};

// The dialog library's export, the module's ShowConfig: reads the folder, shows
// the dialog modally, then writes the settings file whether the folder changed
// or not. Without a QApplication (headless) it does nothing.
OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd);
