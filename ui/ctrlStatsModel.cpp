/*
 * Presents the statistics as a two-level tree of two columns, with a fixed set of groups on top.
 * An index carries only a number, from which parent and data work out the group. The row counts
 * are cached, so the view sees a consistent tree until Refresh announces a difference, while cell
 * texts are fetched at each data call.
 */
#include "ui/ctrlStatsModel.h"

namespace {
// A group row's internal id is 0; a child's is its group + 1.
constexpr quintptr GROUP_ROW = 0;
}  // namespace

TStatsModel::TStatsModel(TStatistics& Statistics, QObject* Parent)
    : QAbstractItemModel(Parent), FStatistics(Statistics) {
  for (int g = 0; g < STATS_GROUPS; ++g) FChildren[g] = FStatistics.List().ChildCount(g);
}

void TStatsModel::Refresh() {
  for (int g = 0; g < STATS_GROUPS; ++g) {
    const int now = FStatistics.List().ChildCount(g), was = FChildren[g];
    const QModelIndex group = index(g, 0);
    if (now > was) {
      // Rows come and go at the end of a group: growing from 3 to 5 inserts rows 3 to 4. Qt needs
      // the count changed between the begin and end calls.
      beginInsertRows(group, was, now - 1);
      FChildren[g] = now;
      endInsertRows();
    } else if (now < was) {
      beginRemoveRows(group, now, was - 1);
      FChildren[g] = now;
      endRemoveRows();
    }
    // Values may change while the count stays the same, so both columns of the whole group are
    // announced. An empty group has no valid corner indexes.
    if (now > 0) dataChanged(index(0, 0, group), index(now - 1, 1, group), {Qt::DisplayRole});
  }
}

QModelIndex TStatsModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Column < 0 || Column > 1 || Row < 0) return QModelIndex();
  if (!Parent.isValid()) return Row < STATS_GROUPS ? createIndex(Row, Column, GROUP_ROW) : QModelIndex();
  if (Parent.internalId() != GROUP_ROW) return QModelIndex();
  const int group = Parent.row();
  // A child of group 2 gets id 3, and parent turns 3 back into row 2.
  return Row < FChildren[group] ? createIndex(Row, Column, quintptr(group + 1)) : QModelIndex();
}

QModelIndex TStatsModel::parent(const QModelIndex& Index) const {
  if (!Index.isValid() || Index.internalId() == GROUP_ROW) return QModelIndex();
  return createIndex(int(Index.internalId() - 1), 0, GROUP_ROW);
}

int TStatsModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return STATS_GROUPS;
  // Only column 0 of a group row carries children, as Qt's tree views expect.
  if (Parent.internalId() != GROUP_ROW || Parent.column() != 0) return 0;
  return FChildren[Parent.row()];
}

int TStatsModel::columnCount(const QModelIndex&) const { return 2; }

QVariant TStatsModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return QVariant();
  if (Role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (Index.column() == 1 ? Qt::AlignRight : Qt::AlignLeft));
  if (Role != Qt::DisplayRole) return QVariant();
  const bool group = Index.internalId() == GROUP_ROW;
  const int g = group ? Index.row() : int(Index.internalId() - 1);
  // A child of -1 asks for the text of the group row itself.
  const int child = group ? -1 : Index.row();
  return QString::fromStdString(FStatistics.List().CellText(FStatistics.Stats(), g, child, Index.column()));
}

QVariant TStatsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal) return QVariant();
  if (Role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (Section == 1 ? Qt::AlignRight : Qt::AlignLeft));
  if (Role != Qt::DisplayRole) return QVariant();
  return Section == 0 ? QStringLiteral("Właściwość") : QStringLiteral("Wartość");
}
