// The control panel window: a view over TPanel's settings, states and lists.
#pragma once

#include <QWidget>

class TPanel;

class TfrmOstrel : public QWidget {
 public:
  // The window starts hidden; the panel must outlive it.
  explicit TfrmOstrel(TPanel& Panel, QWidget* Parent = nullptr);
  ~TfrmOstrel() override;

  // Without a tray icon the close box minimises instead of hiding, so the
  // program stays reachable.
  void SetTrayAvailable(bool Available);
  // Shows, raises and activates the window.
  void ShowPanel();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  TPanel& FPanel;
  bool FTrayAvailable = true;
};
