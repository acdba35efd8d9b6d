// The owner-drawn lists of the control panel: the menu, the profile and level
// lists, and the module list.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>
#include <functional>

// The menu: the entry's icon and text, rows whose bit is set in the mask
// shifted right as sub-entries, the row that heads them in bold.
class TMenuDelegate : public QStyledItemDelegate {
 public:
  TMenuDelegate(unsigned IndentMask, int BoldRow, QObject* Parent = nullptr)
      : QStyledItemDelegate(Parent), FIndentMask(IndentMask), FBoldRow(BoldRow) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  static constexpr int INDENT = 10;

 private:
  unsigned FIndentMask;
  int FBoldRow;
};

// A drop-down list's rows: an icon chosen by the row, then the text; grey text
// when the list is disabled.
class TIconListDelegate : public QStyledItemDelegate {
 public:
  TIconListDelegate(std::function<QIcon(int Row)> Icon, int RowHeight, QObject* Parent = nullptr)
      : QStyledItemDelegate(Parent), FIcon(std::move(Icon)), FRowHeight(RowHeight) {}
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

 private:
  std::function<QIcon(int)> FIcon;
  int FRowHeight;
};

// The module list: the module's name, and "[file]" right-aligned in the
// shadow colour unless the row is selected. The file is the item's
// MODULE_FILE_ROLE data.
class TModuleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int MODULE_FILE_ROLE = Qt::UserRole + 1;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
};
