#include "ui/ctrlQtFrontEnd.h"

#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

void TQtFrontEnd::ProcessMessages() { QCoreApplication::processEvents(); }

// Leaves every loop, a modal window's included: the program's exec returns
// and main takes the objects down.
void TQtFrontEnd::Quit() { QCoreApplication::exit(0); }

void TQtFrontEnd::Terminate() {
  if (!FCommandSocket.empty()) unlink(FCommandSocket.c_str());
  std::_Exit(0);
}

bool TQtFrontEnd::PanelVisible() const { return FWindow && FWindow->isVisible(); }

void TQtFrontEnd::CheckForUpdate() {
  if (OnCheckForUpdate) OnCheckForUpdate();
}
