// The update check of the desktop program: the window that announces a new
// version, and TUpdater, which runs the check and opens that window.
//
// Wiring: one TUpdater for the run, beside the registry store it reads;
//   TUpdater updater(store);
//   frontEnd.OnCheckForUpdate = [&updater] { updater.CheckForUpdate(); };
// The panel's update timer calls the hook outside reactor rounds and ignores
// what it throws. The check returns at once; the window, when there is news,
// opens later from Qt's loop, without a modal loop of its own.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

#include "update/ctrlUpdateCheck.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TURLLabel;

class TfrmUpdate : public QDialog {
 public:
  // Filled from the server's answer; the link opens DownloadUrl.
  TfrmUpdate(const TUpdateAnswer& Answer, const std::string& DownloadUrl, QWidget* Parent = nullptr);

  // The running version's caption, "Ostrel 2.0 " (with its trailing blank).
  static QString Caption();

  bool FAvailable = false;
  uint8_t FNewVersion = 0;
  const std::string& DownloadUrl() const { return FDownloadUrl; }

  QLabel* imLogo;
  QLabel* lbVersion;
  QLabel* Label1;
  QPlainTextEdit* meInfo;
  TURLLabel* lbGetDownload;
  QPushButton* btClose;

  // The browser fetches the file; the program downloads and runs nothing.
  void lbGetDownloadClick();
  void btCloseClick();

 private:
  std::string FDownloadUrl;
};

class TUpdater {
 public:
  explicit TUpdater(TRegistryStore& Store, TUpdateOptions Options = {});
  ~TUpdater();
  TUpdater(const TUpdater&) = delete;
  TUpdater& operator=(const TUpdater&) = delete;

  // Starts one check; throws TUpdateRegistryError when the registry values
  // are unreadable (nothing is written then).
  void CheckForUpdate();
  // The announcement that is open, if any; it frees itself when closed.
  TfrmUpdate* Window() const { return FWindow; }
  TUpdateCheck& Check() { return FCheck; }

 private:
  TUpdateCheck FCheck;
  QPointer<TfrmUpdate> FWindow;
};
