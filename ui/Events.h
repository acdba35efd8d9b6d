// The event viewer window: a view over the panel's TEventList. The list is
// virtual: the model asks the list for a row's texts only when it is painted.
#pragma once

#include <QMainWindow>
#include <memory>

#include "panel/ctrlObserver.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QTableView;
class TEventList;
class TEventModel;
class TUserInterface;

class TfrmEvents : public QMainWindow {
 public:
  // Hidden until the list asks to be shown; List and UI must outlive it.
  TfrmEvents(TEventList& List, TUserInterface& UI, QWidget* Parent = nullptr);
  ~TfrmEvents() override;

  // The controls, by their names.
  QTableView* stEvents() const { return FView; }
  QComboBox* cbLevel() const { return FLevel; }
  QLineEdit* edFilter() const { return FFilter; }
  QCheckBox* cbAuto() const { return FAuto; }
  QToolButton* tbExport() const { return FExport; }
  QToolButton* tbApply() const { return FApply; }
  QToolButton* tbRefresh() const { return FRefresh; }
  QToolButton* tbClear() const { return FClear; }
  QToolButton* tbHelp() const { return FHelp; }
  QToolButton* tbClose() const { return FClose; }
  // The status bar's five panels.
  QLabel* StatusPanel(int Index) const { return FStatus[Index]; }

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void BuildToolBar();
  void BuildStatusBar();
  void ListChanged(int Change);
  void ShowViewer();
  void UpdateCounters();
  void tbExportClick();
  void tbRefreshClick();
  void LevelDamaged();
  // F1 and F8, whichever control has the focus; false for other keys.
  bool WindowKey(int Key);

  TEventList& FList;
  TUserInterface& FUI;
  std::unique_ptr<TEventModel> FModel;
  QTableView* FView = nullptr;
  QComboBox* FLevel = nullptr;
  QLineEdit* FFilter = nullptr;
  QCheckBox* FAuto = nullptr;
  QToolButton *FExport = nullptr, *FApply = nullptr, *FRefresh = nullptr, *FClear = nullptr, *FHelp = nullptr,
              *FClose = nullptr;
  QLabel* FStatus[5] = {};
  bool FPlaced = false;
  bool FWaitCursor = false;
  TSubscription FChanged, FShow;
};
