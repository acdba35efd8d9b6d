// The configuration dialog of the interpreter modules php and asp (TfrmConfig):
// a thin view over TInterpreterConfig.
#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>
#include <string>

#include "modules/cgi/ctrlInterpreter.h"
#include "ui/URLLabel.h"

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The dialog's texts of one interpreter module.
struct TInterpreterDialogTexts {
  const char* Caption;
  const char* PathLabel;        // over edPath
  const char* InterpreterFile;  // the open dialog's file, and the name edPath's hint looks for
  const char* FileFilter;       // the open dialog's filter
  const char* ExtensionsLabel;  // over edExt
  const char* Notice;           // beside the warning
  const char* LinkText;
  const char* LinkUrl;
};

// The two rows every CGI module's dialog shows for its run settings: how many
// programs at once, and how long one may run.
void AddRunSettings(QBoxLayout* Layout, const TCgiRunSettings& Run, QSpinBox*& Workers, QSpinBox*& Timeout);

class TfrmConfig : public QDialog {
 public:
  TfrmConfig(TInterpreterConfig& Config, const TInterpreterDialogTexts& Texts, QWidget* Parent = nullptr);

  // Takes the edits into the settings, without any test (OK).
  void Apply();

  void edPathChange();
  void SpeedButton1Click();
  void URLLabel1Click();

  QLineEdit* edPath;
  QToolButton* SpeedButton1;
  QLineEdit* edExt;
  QSpinBox* seIdle;
  QSpinBox* seWorkers;
  QSpinBox* seTimeout;
  TURLLabel* URLLabel1;
  QPushButton* btOK;
  QPushButton* btCancel;

 private:
  TInterpreterConfig& FConfig;
  const TInterpreterDialogTexts& FTexts;
  QColor FNormalBase;
};

// ShowConfig of an interpreter module: loads the settings, shows the dialog
// modally, takes the edits on OK, and then writes the settings file whether the
// dialog ended with OK or not. Without a QApplication (headless) it does nothing.
void ShowInterpreterConfig(const char* ModulePath, void* ParentWnd, const TInterpreterDefaults& Defaults,
                           const TInterpreterDialogTexts& Texts);
