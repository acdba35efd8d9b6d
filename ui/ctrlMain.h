// The control panel window: the banner, the menu, the ten pages stacked
// behind it (ui/ctrlPanelPages.h) and the bottom line, a view over TPanel.
#pragma once

#include <QWidget>
#include <vector>

#include "moduleapi/ctrlModuleInfo.h"
#include "panel/ctrlObserver.h"
#include "panel/ctrlServerControl.h"
#include "ui/ctrlBindings.h"
#include "ui/ctrlPanelPages.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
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

  // The maker's web site, opened by a click on its logo.
  static constexpr const char* MAKER_SITE = MODULE_CONTACT;
  // The menu entries drawn as sub-entries of "Ustawienia" (bit n for row n):
  // Połączenia to Moduły.
  static constexpr unsigned MENU_INDENT_MASK =
      (2u << int(TPageIndex::Modules)) - (1u << int(TPageIndex::Connections));
  // Without a tray, the first close says where the window went.
  static constexpr const char* MINIMISED_TEXT =
      "Panel sterowania został zminimalizowany, a serwer pracuje dalej. Aby do niego wrócić, kliknij "
      "pozycję programu Ostrel na pasku zadań lub jego ikonę w doku.";
  // The help topic of a page; "panel.htm" outside the ten.
  static const char* HelpTopic(int Page);

  // The controls, named as the panel calls them; tests drive them.
  QLabel *lbState, *lbStatus;
  QListWidget* lbMenu;
  QStackedWidget* nbPanels;
  QLabel* imNQXSoftware;
  QPushButton* btOK;
  // The pages, in menu order, with their controls.
  TControlPage* pgControl;
  TSettingsPage* pgSettings;
  TConnectionsPage* pgConnections;
  TServerPage* pgServer;
  TSecurityPage* pgSecurity;
  TPathsPage* pgPaths;
  TModulesPage* pgModules;
  TProgramPage* pgProgram;
  TStatisticsPage* pgStatistics;
  TEventsPage* pgEvents;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // F1 anywhere in the window opens the current page's help.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

 private:
  QWidget* CreateBanner();
  QWidget* CreateBottomLine();
  void CreatePages();
  // Stacks a page behind the menu, in menu order; the tab order follows the
  // order in which controls come into the window.
  template <class T>
  T* AddPage(T* Page);
  TPanelPage* PageAt(int Index) const;
  void Subscribe();
  void FitMinimumSize();

  // Navigation.
  void lbMenuClick();
  void SelectEntry(TPageIndex Entry);
  void nbPanelsPageChanged(int Page);

  // The panel's state on the controls.
  void ShowServerState(const TServerState& S);
  void ShowStatistics();

  void btOKClick();

  TPanel& FPanel;
  TBindings FBindings;
  bool FTrayAvailable = true;
  bool FToldMinimised = false;
  bool FCentred = false;
  std::vector<TSubscription> FSubscriptions;
};
