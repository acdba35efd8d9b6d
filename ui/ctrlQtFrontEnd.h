// The panel's front end in the desktop program: Qt's loop is the message loop,
// the control panel window is the one whose visibility counts.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

#include "panel/ctrlFrontEnd.h"

class TQtFrontEnd : public TFrontEnd {
 public:
  // CommandSocket: the command socket's path, removed when the process is
  // terminated (empty: none).
  explicit TQtFrontEnd(std::string CommandSocket = {}) : FCommandSocket(std::move(CommandSocket)) {}

  void SetPanelWindow(QWidget* Window) { FWindow = Window; }

  void ProcessMessages() override;
  void Quit() override;
  void Terminate() override;
  bool PanelVisible() const override;
  void CheckForUpdate() override;

  // The update check, wired by the program to the update window.
  std::function<void()> OnCheckForUpdate;

 private:
  std::string FCommandSocket;
  QPointer<QWidget> FWindow;
};
