/*
 * Switches the label between its cold and hot colours as the mouse enters and leaves, and on a
 * click runs OnClick or else opens Address.
 */
#include "ui/URLLabel.h"

#include <QMouseEvent>
#include <QPalette>

#include "tools/ctrlShell.h"

TURLLabel::TURLLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) {
  setCursor(Qt::PointingHandCursor);
  SetTextColour(FColorCold);
}

void TURLLabel::SetColorCold(const QColor& Color) {
  FColorCold = Color;
  SetTextColour(Color);
}

void TURLLabel::UseHighlightColour() {
  const QColor highlight = palette().color(QPalette::Highlight);
  FColorHot = highlight;
  SetColorCold(highlight);
}

void TURLLabel::SetTextColour(const QColor& Color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Color);
  setPalette(p);
}

void TURLLabel::enterEvent(QEnterEvent*) {
  // A second enter without a leave would save the hot underline as the original one, and
  // leaveEvent would then keep it.
  if (FHot) return;
  FHot = true;
  QFont f = font();
  FWasUnderlined = f.underline();
  f.setUnderline(UnderlineHot);
  setFont(f);
  SetTextColour(FColorHot);
}

void TURLLabel::leaveEvent(QEvent*) {
  if (!FHot) return;
  FHot = false;
  QFont f = font();
  f.setUnderline(FWasUnderlined);
  setFont(f);
  SetTextColour(FColorCold);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* Event) {
  // Releasing the button outside the label, after dragging off it, cancels the click.
  if (Event->button() != Qt::LeftButton || !rect().contains(Event->position().toPoint())) return;
  if (OnClick)
    OnClick();
  else if (!Address.isEmpty())
    ShellOpen(Address.toStdString());
}
