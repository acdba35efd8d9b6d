// The address blocking module's configuration dialog: a view over the settings,
// which it writes back when it closes, by "OK" or by the close box alike.
#pragma once

#include <QDialog>

#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/barrier/barrierConfig.h"

class QComboBox;
class QListWidget;

class TfrmConfig : public QDialog {
 public:
  TfrmConfig(TBarrierConfig& Config, QWidget* Parent);

  void done(int Result) override;

 private:
  void btAddClick();
  void btDelClick();
  // Inserts keeping the list box sorted without regard to case.
  void AddSorted(const QString& Address);

  TBarrierConfig& FConfig;
  QComboBox* cbFunction;
  QListWidget* lbAddresses;
};

// The dialog library's export, the module's ShowConfig: reads the settings,
// shows the dialog modally, then writes them back. Without a QApplication
// (headless) it does nothing.
OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd);
