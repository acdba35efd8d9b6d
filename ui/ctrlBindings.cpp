/*
 * Carries values both ways between the widgets and the settings. What the user types or clicks
 * goes through a signal into TPanelSettings; Show brings the settings' state back by running the
 * function stored for that control. The two directions do not chase each other, because textEdited
 * and clicked are emitted for the user's actions and not for setText or setChecked.
 */
#include "ui/ctrlBindings.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
const QColor INVALID_COLOUR(255, 187, 187);
}  // namespace

void SetEditState(QWidget* Edit, bool Invalid) {
  QPalette p = Edit->palette();
  // The application's palette, not the edit's own, which may still hold the invalid colour from
  // the last call.
  const QPalette plain = QApplication::palette(Edit);
  p.setColor(QPalette::Active, QPalette::Base,
             Invalid ? INVALID_COLOUR : plain.color(QPalette::Active, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::Base,
             Invalid ? INVALID_COLOUR : plain.color(QPalette::Inactive, QPalette::Base));
  // A disabled edit never shows the invalid mark.
  p.setColor(QPalette::Disabled, QPalette::Base, plain.color(QPalette::Disabled, QPalette::Button));
  Edit->setPalette(p);
}

QLineEdit* TBindings::Edit(TControl C) {
  auto* edit = new QLineEdit;
  TPanelSettings& settings = FSettings;
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [&settings, C](const QString& Text) { settings.SetText(C, Text.toStdString()); });
  Bind(C, edit, [this, edit, C] {
    // Only a real change: rewriting the text would move the cursor under the user.
    const std::string& text = FSettings.Text(C);
    if (edit->text().toStdString() != text) edit->setText(QString::fromStdString(text));
    SetEditState(edit, FSettings.Invalid(C));
  });
  return edit;
}

QCheckBox* TBindings::Check(TControl C, const QString& Caption) {
  auto* box = new QCheckBox(Caption);
  TPanelSettings& settings = FSettings;
  QObject::connect(box, &QCheckBox::clicked, box,
                   [&settings, C](bool Checked) { settings.SetChecked(C, Checked); });
  Bind(C, box, [this, box, C] { box->setChecked(FSettings.Checked(C)); });
  return box;
}

void TBindings::Bind(TControl C, QWidget* Control, std::function<void()> Show) {
  // Binding the same TControl again replaces the earlier widget, which Show then no longer
  // reaches.
  FBindings[int(C)] = {Control, std::move(Show)};
}

void TBindings::Show(TControl C) {
  const TBinding& b = FBindings[int(C)];
  // Nothing is bound until the page is built, so ShowAll can run with some controls still absent.
  if (!b.Control) return;
  b.Control->setEnabled(FSettings.Enabled(C));
  QSignalBlocker quiet(b.Control);
  b.Show();
}

void TBindings::ShowAll() {
  for (int i = 0; i < CONTROL_COUNT; ++i) Show(TControl(i));
}
