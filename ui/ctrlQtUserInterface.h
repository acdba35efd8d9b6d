// The desktop program's message boxes and input boxes.
//
// A modal window runs Qt's loop, and with it rounds of the reactor, so it must
// not open inside a round. An OK box asked for there is shown after the round
// (nothing waits for its answer); a question or an input box asked for there
// is a programming error and aborts with a message: the caller belongs in
// TReactor::Defer.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "interfaces/ctrlUserInterface.h"

class TReactor;

class TQtUserInterface : public TUserInterface {
 public:
  // Parent: the window the boxes belong to, or null.
  explicit TQtUserInterface(TReactor& Reactor, QWidget* Parent = nullptr);
  void SetParent(QWidget* Parent) { FParent = Parent; }

  TMsgResult MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                        TMsgButtons Buttons = TMsgButtons::Ok) override;
  bool InputQuery(const std::string& Title, const std::string& Prompt, std::string& Value) override;

 private:
  TReactor& FReactor;
  QPointer<QWidget> FParent;
};
