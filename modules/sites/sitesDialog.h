// The virtual hosts module's configuration dialog: edits the alias list in
// place; the caller writes it when the dialog has closed.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/sites/sitesConfig.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;

class TfrmConfig : public QDialog {
 public:
  TfrmConfig(TSitesConfig& Config, std::string ModulePath, QWidget* Parent);

  void done(int Result) override;

 private:
  void btNewClick();
  void btDelClick();
  void MoveSelected(int Step);
  void sbBrowseClick();
  void lbUserSelect();
  // Copies the edit controls into the selected alias.
  void StoreAlias();
  void RefreshNames();
  void UpdateColors();
  int Selected() const;

  TSitesConfig& FConfig;
  std::string FModulePath;
  QListWidget* lbUser;
  QLineEdit* edHost;
  QLineEdit* edPath;
  QComboBox* cbState;
  QToolButton* btDel;
  QToolButton* btUp;
  QToolButton* btDown;
  QToolButton* sbBrowse;
};

// The dialog library's export, the module's ShowConfig: reads the settings,
// shows the dialog modally, then writes them back. Without a QApplication
// (headless) it does nothing.
OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd);
