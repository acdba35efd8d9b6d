/*
 * Paints and measures the rows of the control panel's lists. A paint method saves the painter,
 * fills the background through a shared helper, centres a 16-pixel icon vertically, writes the
 * text beside it and restores the painter, so that one row's font and pen do not reach the next. A
 * second shared helper picks the text colour. The pixel offsets used in painting come back in the
 * size hints, so the two must change together.
 */
#include "ui/ctrlPanelDelegates.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "ui/ctrlIcons.h"

namespace {
// The selection's background, or the given one, and the focus rectangle.
void PaintBackground(QPainter* P, const QStyleOptionViewItem& O, const QBrush& Plain) {
  // The Active group is named outright, so the selection keeps its full colour when the window is
  // inactive.
  if (O.state & QStyle::State_Selected)
    P->fillRect(O.rect, O.palette.brush(QPalette::Active, QPalette::Highlight));
  else
    P->fillRect(O.rect, Plain);
  if (O.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.rect = O.rect;
    focus.state = O.state;
    focus.backgroundColor = O.palette.color(QPalette::Highlight);
    QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, P, O.widget);
  }
}

QColor TextColour(const QStyleOptionViewItem& O) {
  // Selection is tested before the disabled state: a selected row of a disabled list still has the
  // highlight behind it and needs the text colour made for that.
  if (O.state & QStyle::State_Selected) return O.palette.color(QPalette::Active, QPalette::HighlightedText);
  if (!(O.state & QStyle::State_Enabled)) return O.palette.color(QPalette::Disabled, QPalette::Text);
  return O.palette.color(QPalette::Active, QPalette::Text);
}

int TextRowHeight(const QStyleOptionViewItem& O, int Minimum) {
  // With a minimum of 21, a font 15 pixels high gives 21 and one 20 pixels high gives 24.
  return qMax(Minimum, O.fontMetrics.height() + 4);
}
}  // namespace

void TMenuDelegate::paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& Index) const {
  P->save();
  PaintBackground(P, O, O.palette.brush(QPalette::Base));
  const int row = Index.row();
  // The test for 32 comes first because shifting a 32-bit mask by its full width or more is
  // undefined. Later rows are simply not indented.
  const int x = O.rect.left() + ((row < 32 && (FIndentMask >> row) & 1) ? INDENT : 0);
  const QIcon icon = MenuIcon(row);
  const int iconTop = O.rect.top() + (O.rect.height() - 16) / 2;
  icon.paint(P, QRect(x + 2, iconTop, 16, 16));
  QFont f = O.font;
  f.setBold(row == FBoldRow);
  P->setFont(f);
  P->setPen(TextColour(O));
  P->drawText(QRect(x + 21, O.rect.top(), O.rect.right() - x - 21, O.rect.height()),
              Qt::AlignVCenter | Qt::AlignLeft, Index.data().toString());
  P->restore();
}

QSize TMenuDelegate::sizeHint(const QStyleOptionViewItem& O, const QModelIndex& Index) const {
  QFont f = O.font;
  // Measured in bold and with the indent for whichever row is asked about, so the hint also fits
  // the widest way of drawing it: 60 pixels of text give 10 + 21 + 60 + 6 = 97.
  f.setBold(true);
  const int text = QFontMetrics(f).horizontalAdvance(Index.data().toString());
  return QSize(INDENT + 21 + text + 6, TextRowHeight(O, 21));
}

void TIconListDelegate::paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& Index) const {
  P->save();
  PaintBackground(P, O, O.palette.brush(QPalette::Base));
  const int iconTop = O.rect.top() + (O.rect.height() - 16) / 2;
  FIcon(Index.row())
      .paint(P, QRect(O.rect.left() + 4, iconTop, 16, 16), Qt::AlignCenter,
             (O.state & QStyle::State_Enabled) ? QIcon::Normal : QIcon::Disabled);
  P->setPen((O.state & QStyle::State_Enabled) || (O.state & QStyle::State_Selected)
                ? TextColour(O)
                : O.palette.color(QPalette::Dark));
  P->drawText(QRect(O.rect.left() + 23, O.rect.top(), O.rect.width() - 23, O.rect.height()),
              Qt::AlignVCenter | Qt::AlignLeft, Index.data().toString());
  P->restore();
}

QSize TIconListDelegate::sizeHint(const QStyleOptionViewItem& O, const QModelIndex& Index) const {
  return QSize(23 + O.fontMetrics.horizontalAdvance(Index.data().toString()) + 4,
               TextRowHeight(O, FRowHeight));
}

void TModuleDelegate::paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& Index) const {
  P->save();
  const bool enabled = O.state & QStyle::State_Enabled;
  const bool selected = O.state & QStyle::State_Selected;
  PaintBackground(P, O, O.palette.brush(enabled ? QPalette::Base : QPalette::Button));
  const int iconTop = O.rect.top() + (O.rect.height() - 16) / 2;
  ModuleIcon().paint(P, QRect(O.rect.left() + 2, iconTop, 16, 16), Qt::AlignCenter,
                     enabled ? QIcon::Normal : QIcon::Disabled);
  const QString file = QLatin1Char('[') + Index.data(MODULE_FILE_ROLE).toString() + QLatin1Char(']');
  const int fileWidth = O.fontMetrics.horizontalAdvance(file);
  // In a row 200 wide this is 175 wide; a file text of 60 then leaves 175 - 60 - 6 = 109 for the
  // name.
  const QRect text(O.rect.left() + 21, O.rect.top(), O.rect.width() - 21 - 4, O.rect.height());
  P->setPen(selected ? TextColour(O) : O.palette.color(QPalette::Dark));
  P->drawText(text, Qt::AlignVCenter | Qt::AlignRight, file);
  P->setPen(TextColour(O));
  // The name gives way to the file where both do not fit.
  const QRect name(text.left(), text.top(), qMax(0, text.width() - fileWidth - 6), text.height());
  P->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
              O.fontMetrics.elidedText(Index.data().toString(), Qt::ElideRight, name.width()));
  P->restore();
}

QSize TModuleDelegate::sizeHint(const QStyleOptionViewItem& O, const QModelIndex& Index) const {
  const QString all =
      Index.data().toString() + QStringLiteral(" [") + Index.data(MODULE_FILE_ROLE).toString() + "]";
  return QSize(21 + O.fontMetrics.horizontalAdvance(all) + 10, TextRowHeight(O, 20));
}
