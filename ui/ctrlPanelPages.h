// The control panel's ten pages, one class each: a page lays out its
// controls, binds them to the panel, and shows what the panel tells the window
// about them. The window stacks them behind its menu.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

#include "panel/ctrlServerControl.h"
#include "ui/ctrlQrCode.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class TBindings;
class TPanel;
class TStatsModel;
class TURLLabel;

// The pages in menu order: entry n of lbMenu shows page n.
enum class TPageIndex {
  Control,
  Settings,
  Connections,
  Server,
  Security,
  Paths,
  Modules,
  Program,
  Statistics,
  Events
};
constexpr int PAGE_COUNT = int(TPageIndex::Events) + 1;

// A page: its caption in bold over a line, then its own controls.
class TPanelPage : public QWidget {
 public:
  TPanelPage(TPanel& Panel, const QString& Caption);
  ~TPanelPage() override;

  // The controls the running server locks take its state (the settings'
  // controls take theirs from TBindings).
  virtual void ShowServerState(const TServerState& S);
  // The page came to the front.
  virtual void Shown() {}

 protected:
  QVBoxLayout* Layout() const;
  enum class TSymbol { Information, Warning };
  // The symbol beside its text, the text wrapping; the symbol turns grey with
  // its text.
  QHBoxLayout* InfoRow(TSymbol Symbol, QLabel* Text);
  // Controls enabled only while the server is stopped; labels take the grey
  // text colour.
  void Lock(std::initializer_list<QWidget*> Controls);

  TPanel& FPanel;

 private:
  struct TPicture {
    QLabel* Picture;
    QLabel* Text;
    TSymbol Symbol;
  };
  std::vector<TPicture> FPictures;
  std::vector<QWidget*> FLocked;
};

class TControlPage : public TPanelPage {
 public:
  explicit TControlPage(TPanel& Panel);
  void ShowServerState(const TServerState& S) override;

  QPushButton *btStart, *btStop, *btClose;
};

class TSettingsPage : public TPanelPage {
 public:
  TSettingsPage(TPanel& Panel, TBindings& Bindings);

  // A link label asks for its page.
  std::function<void(TPageIndex)> OnLinkClick;

  TURLLabel *URLLabel1, *URLLabel2, *URLLabel3, *URLLabel4;
  QLabel* lbPresets;
  QComboBox* cbPreset;
  QToolButton *btLoadPreset, *btDeletePreset;

 private:
  void ShowPresets();
};

class TConnectionsPage : public TPanelPage {
 public:
  TConnectionsPage(TPanel& Panel, TBindings& Bindings);
  // The address lists offered anew.
  void Shown() override;
  // Also the running server's address on the local network, and the button
  // that shows it as a QR code.
  void ShowServerState(const TServerState& S) override;

  QLabel *lbInterface, *lbHttp, *lbAddressInfo, *lbListen, *lbPort, *lbPortInfo, *lbMaxClient;
  QComboBox *cbAddress, *cbListen;
  QLineEdit *edPort, *edMaxClient;
  QCheckBox* cbMaxClient;
  QLabel* lbQrCode;
  TURLLabel* lbLanUrl;
  QPushButton* btQrCode;
  // The QR code window btQrCode opened; null when none is open.
  TfrmQrCode* QrCode() const { return FQrCode; }

 private:
  void ShowAddress();
  void btQrCodeClick();
  QPointer<TfrmQrCode> FQrCode;
  // "Nasłuchuj na:": its entries (each holds its setting's value), then the
  // setting's entry selected.
  void FillListen();
  void ShowListen();
};

class TServerPage : public TPanelPage {
 public:
  TServerPage(TPanel& Panel, TBindings& Bindings);

  QLabel *lbServerName, *lbInfoName, *lbAdminMail;
  QLineEdit *edServerName, *edAdminMail;
};

class TSecurityPage : public TPanelPage {
 public:
  TSecurityPage(TPanel& Panel, TBindings& Bindings);

  QCheckBox *cbOnlyRoot, *cbOnlyLocalhost;
  QLabel *lbInfoRoot, *lbOnlyLocalhost;
};

class TPathsPage : public TPanelPage {
 public:
  TPathsPage(TPanel& Panel, TBindings& Bindings);

  QLabel *lbServerRoot, *lbDefFileName, *lbDefFileNameInfo;
  QLineEdit *edServerRoot, *edDefFileName;
  QToolButton* sbBrowse;

 private:
  void sbBrowseClick();
};

class TModulesPage : public TPanelPage {
 public:
  explicit TModulesPage(TPanel& Panel);
  // ShowPluginInfo: the rows, the selection, the buttons and the selected
  // module's information.
  void ShowModulePage(const TModulePageState& S);

  QListWidget* lbPlugins;
  QToolButton *btPluginAdd, *btPluginRemove, *btPluginConfig, *btPluginInfo;
  QLabel *imPlugin, *lbPluginName, *lbPluginVersion, *lbPluginCopy, *lbPluginDsc, *lbPluginContact,
      *lbPluginNotSel;

 protected:
  // A double click in the module list is the configure button.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowRows(const TModulePageState& S);
  void ShowPicture(int Selected);
  void btPluginAddClick();

  QStackedLayout* FPluginFrame = nullptr;
};

class TProgramPage : public TPanelPage {
 public:
  TProgramPage(TPanel& Panel, TBindings& Bindings);

  QCheckBox *cbStartWithWindows, *cbAutoRun, *cbPreventClose, *cbShowBaloons;
};

class TStatisticsPage : public TPanelPage {
 public:
  explicit TStatisticsPage(TPanel& Panel);
  void ShowStatistics();

  QTreeView* stStats;
  QMenu* pmStats;

 private:
  TStatsModel* FStatsModel = nullptr;
};

class TEventsPage : public TPanelPage {
 public:
  TEventsPage(TPanel& Panel, TBindings& Bindings);
  // The log's two lines.
  void ShowStatistics();

  QPushButton *btStatsShow, *btClearEvents;
  QLabel *lbEventCount, *lbEventSize;
  QComboBox* cbEventLevel;
};
