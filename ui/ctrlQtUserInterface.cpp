/*
 * Opens message and input boxes as modal Qt dialogs with Polish buttons. Both entry points ask the
 * reactor about a running round before any dialog is built; the outcome then depends on whether
 * the caller needs an answer.
 */
#include "ui/ctrlQtUserInterface.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "platform/ctrlReactor.h"

namespace {

// The callers' texts break lines with CR LF.
QString Shown(const std::string& Text) { return QString::fromStdString(Text).replace("\r\n", "\n"); }

QMessageBox::Icon QtIcon(TMsgIcon Icon) {
  switch (Icon) {
    case TMsgIcon::Information:
      return QMessageBox::Information;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Error:
      return QMessageBox::Critical;
    case TMsgIcon::Question:
      return QMessageBox::Question;
    case TMsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

TMsgResult ShowBox(QWidget* Parent, const std::string& Text, const std::string& Title, TMsgIcon Icon,
                   TMsgButtons Buttons) {
  QMessageBox box(QtIcon(Icon), Shown(Title), Shown(Text), QMessageBox::NoButton, Parent);
  // A "<" in a text is a character, not the start of markup.
  box.setTextFormat(Qt::PlainText);
  if (Buttons == TMsgButtons::Ok) {
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return TMsgResult::Ok;
  }
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // Polish whether or not Qt's own translation is loaded.
  box.button(QMessageBox::Yes)->setText("&Tak");
  box.button(QMessageBox::No)->setText("&Nie");
  // Enter and Escape both answer No, so a stray key cannot confirm a question.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? TMsgResult::Yes : TMsgResult::No;
}

// The message goes to stderr before the abort and names the box by its title, which leads to the
// caller at fault.
[[noreturn]] void AskedInRound(const char* What, const std::string& Title) {
  std::fprintf(stderr,
               "TQtUserInterface: %s \"%s\" was asked for inside a reactor round; its modal window would run "
               "rounds inside the round. Hand the work that asks to TReactor::Defer.\n",
               What, Title.c_str());
  std::abort();
}

}  // namespace

TQtUserInterface::TQtUserInterface(TReactor& Reactor, QWidget* Parent) : FReactor(Reactor), FParent(Parent) {}

TMsgResult TQtUserInterface::MessageBox(const std::string& Text, const std::string& Title, TMsgIcon Icon,
                                        TMsgButtons Buttons) {
  if (!FReactor.InRound()) return ShowBox(FParent, Text, Title, Icon, Buttons);
  if (Buttons != TMsgButtons::Ok) AskedInRound("the question", Title);
  // The texts are copied because the caller's strings may be gone when the task runs. Parent is
  // copied as a QPointer: if that window is destroyed meanwhile, the box opens without a parent.
  FReactor.Defer(
      [Parent = FParent, Text, Title, Icon] { ShowBox(Parent, Text, Title, Icon, TMsgButtons::Ok); });
  // Returned before the user has seen the box, so Ok here does not mean it was read.
  return TMsgResult::Ok;
}

bool TQtUserInterface::InputQuery(const std::string& Title, const std::string& Prompt, std::string& Value) {
  if (FReactor.InRound()) AskedInRound("the input box", Title);
  QInputDialog dialog(FParent);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(Shown(Title));
  dialog.setLabelText(Shown(Prompt));
  dialog.setTextValue(QString::fromStdString(Value));
  dialog.setCancelButtonText("Anuluj");
  // Cancelling leaves Value untouched. An accepted empty text still returns true, with Value
  // emptied.
  if (dialog.exec() != QDialog::Accepted) return false;
  Value = dialog.textValue().toStdString();
  return true;
}
