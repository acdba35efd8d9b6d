// The users module's configuration dialog: a view over the account list.
#pragma once

#include <QDialog>
#include <string>

#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/users/usersConfig.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QPushButton;
class QToolButton;

class TfrmConfig : public QDialog {
  Q_OBJECT

 public:
  TfrmConfig(TUsersConfig& Config, const std::string& ModulePath, QWidget* Parent = nullptr);

  // Edits still in a field are kept however the dialog closes.
  void done(int Result) override;

 private:
  void btNewClick();
  void btDelClick();
  void btUpClick();
  void btDownClick();
  void lbUserClick();
  void edPathChange();
  // Copies the edit controls into the selected account.
  void StoreEdits();
  // Shows the selected account (or none) in the edit controls and statistics.
  void ShowAccount();
  void RefreshNames();
  void Select(int Row);
  int Selected() const;

  TUsersConfig& FConfig;
  std::string FModulePath;
  // The account the edit controls show, -1 for none: edits go only there.
  int FShown = -1;

  QToolButton* btNew;
  QToolButton* btDel;
  QToolButton* btUp;
  QToolButton* btDown;
  QToolButton* btHelp;
  QListWidget* lbUser;
  QTabWidget* TabControl;
  QLineEdit* edName;
  QLineEdit* edPass;
  QLineEdit* edPath;
  QLabel* lbPathError;  // why the folder typed was not stored
  QLineEdit* edRealm;
  QComboBox* cbState;
  QListWidget* lbInfo;
  QPushButton* btOK;
};

// The dialog library's export, the module's ShowConfig: reads the settings,
// shows the dialog modally, then writes them back. Without a QApplication
// (headless) it does nothing.
OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd);
