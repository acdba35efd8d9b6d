// The settings' controls bound to the working copy: a control is made or
// registered here once, by the page that lays it out, and from then on what
// the user does reaches TPanelSettings and what the settings hold reaches the
// control, looked up by its TControl.
#pragma once

#include <functional>

#include "panel/ctrlSettings.h"

class QCheckBox;
class QLineEdit;
class QString;
class QWidget;

class TBindings {
 public:
  // The settings must outlive the bound controls.
  explicit TBindings(TPanelSettings& Settings) : FSettings(Settings) {}

  // An edit whose typing sets the text, with the invalid mark shown.
  QLineEdit* Edit(TControl C);
  // A check box whose clicks set the setting.
  QCheckBox* Check(TControl C, const QString& Caption);
  // A control that forwards the user's changes itself; Show puts the setting
  // on it.
  void Bind(TControl C, QWidget* Control, std::function<void()> Show);

  // The control bound to C; null before its page is built.
  QWidget* Control(TControl C) const { return FBindings[int(C)].Control; }
  // The setting's state on its control (enabled, value, mark), its signals
  // blocked meanwhile.
  void Show(TControl C);
  void ShowAll();

 private:
  struct TBinding {
    QWidget* Control = nullptr;
    std::function<void()> Show;
  };

  TPanelSettings& FSettings;
  TBinding FBindings[CONTROL_COUNT];
};

// The window colour, the invalid colour, or the button face of a disabled edit.
void SetEditState(QWidget* Edit, bool Invalid);
