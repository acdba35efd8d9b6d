// The control panel window: a view over TPanel's settings, states and lists.
#pragma once

#include <QWidget>
#include <vector>

#include "moduleapi/ctrlModuleInfo.h"
#include "panel/ctrlObserver.h"
#include "panel/ctrlServerControl.h"
#include "panel/ctrlSettings.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QTreeView;
class TPanel;
class TStatsModel;
class TURLLabel;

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

  // The maker's web site, opened by a click on its logo.
  static constexpr const char* MAKER_SITE = MODULE_CONTACT;
  // The menu entries drawn as sub-entries of "Ustawienia" (bit n for row n).
  static constexpr unsigned MENU_INDENT_MASK = 124;
  static constexpr int PAGE_COUNT = 10;
  // The help topic of a page; "panel.htm" outside the ten.
  static const char* HelpTopic(int Page);

  // The controls, named as the panel calls them; tests drive them.
  QLabel *lbState, *lbStatus;
  QListWidget* lbMenu;
  QStackedWidget* nbPanels;
  QLabel* imNQXSoftware;
  QPushButton* btOK;
  // Kontrola
  QPushButton *btStart, *btStop, *btClose;
  // Ustawienia
  TURLLabel *URLLabel1, *URLLabel2, *URLLabel3, *URLLabel4;
  QLabel* lbPresets;
  QComboBox* cbPreset;
  QToolButton *btLoadPreset, *btDeletePreset;
  // Połączenia
  QLabel *lbInterface, *lbHttp, *lbPort, *lbPortInfo, *lbMaxClient;
  QComboBox* cbAddress;
  QLineEdit *edPort, *edMaxClient;
  QCheckBox* cbMaxClient;
  // Serwer
  QLabel *lbServerName, *lbInfoName, *lbAdminMail;
  QLineEdit *edServerName, *edAdminMail;
  // Zabezpieczenia
  QCheckBox *cbOnlyRoot, *cbOnlyLocalhost;
  QLabel *lbInfoRoot, *lbOnlyLocalhost;
  // Ścieżki
  QLabel *lbServerRoot, *lbDefFileName, *lbDefFileNameInfo;
  QLineEdit *edServerRoot, *edDefFileName;
  QToolButton* sbBrowse;
  // Moduły
  QListWidget* lbPlugins;
  QToolButton *btPluginAdd, *btPluginRemove, *btPluginConfig, *btPluginInfo;
  QLabel *imPlugin, *lbPluginName, *lbPluginVersion, *lbPluginCopy, *lbPluginDsc, *lbPluginContact,
      *lbPluginNotSel;
  // Program
  QCheckBox *cbStartWithWindows, *cbAutoRun, *cbPreventClose, *cbShowBaloons;
  // Statystyki
  QTreeView* stStats;
  QMenu* pmStats;
  // Zdarzenia
  QPushButton *btStatsShow, *btClearEvents;
  QLabel *lbEventCount, *lbEventSize;
  QComboBox* cbEventLevel;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // F1 anywhere in the window opens the current page's help.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  // An information picture: tag 1 the information symbol, tag 2 the warning.
  struct TPicture {
    QLabel* Label;
    int Tag;
  };

  QWidget* CreateBanner();
  QWidget* CreateBottomLine();
  QWidget* NewPage(const QString& Caption);
  void CreatePages();
  QWidget* CreateControlPage();
  QWidget* CreateSettingsPage();
  QWidget* CreateConnectionsPage();
  QWidget* CreateServerPage();
  QWidget* CreateSecurityPage();
  QWidget* CreatePathsPage();
  QWidget* CreateModulesPage();
  QWidget* CreateProgramPage();
  QWidget* CreateStatisticsPage();
  QWidget* CreateEventsPage();
  QLabel* NewPicture(int Tag, bool Locked);
  QLineEdit* BindEdit(TControl C);
  QCheckBox* BindCheck(TControl C, const QString& Caption);
  void Subscribe();
  void FitMinimumSize();

  // Navigation.
  void lbMenuClick();
  void SelectEntry(int Entry);
  void nbPanelsPageChanged(int Page);

  // The panel's state on the controls.
  void ShowControl(TControl C);
  void ShowAllControls();
  void ShowServerState(const TServerState& S);
  void ShowModulePage(const TModulePageState& S);
  void ShowStatistics();
  void UpdateImages();
  QWidget* Widget(TControl C) const;

  void btOKClick();
  void btPluginAddClick();
  void sbBrowseClick();

  TPanel& FPanel;
  bool FTrayAvailable = true;
  bool FCentred = false;
  TStatsModel* FStatsModel = nullptr;
  QStackedLayout* FPluginFrame = nullptr;
  std::vector<TPicture> FPictures;
  // Labels greyed while the server runs.
  std::vector<QLabel*> FStateLabels;
  std::vector<TSubscription> FSubscriptions;
};
