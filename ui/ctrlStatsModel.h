// The statistics list as a model: six groups and their rows, each cell's text
// made by the panel's statistics when the view paints it.
#pragma once

#include <QAbstractItemModel>

#include "panel/ctrlStatistics.h"

class TStatsModel : public QAbstractItemModel {
 public:
  explicit TStatsModel(TStatistics& Statistics, QObject* Parent = nullptr);

  // After a refresh: the address group follows the rebuilt address list and
  // every value cell repaints.
  void Refresh();

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

 private:
  TStatistics& FStatistics;
  // The child counts the view knows of; they change only through Refresh.
  int FChildren[STATS_GROUPS];
};
