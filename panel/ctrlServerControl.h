// Server control: the listening server with its started and stopped events,
// starting and stopping it, admitting clients, and the states the views show
// of it: the window's banner and locked controls, the tray icon and its menu,
// the module page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ctrlServer.h"
#include "panel/ctrlObserver.h"
#include "platform/ctrlReactor.h"

class TFrontEnd;
class TMachineInfo;
class TPanelReporter;
class TPanelSettings;
class TPluginMng;
class TRegistryStore;
class TStatistics;
class TUserInterface;

// The window's part: the banner and which controls the running server locks.
struct TServerState {
  bool Active = false;
  // The settings locked while the server runs, btStart, the module list and
  // btPluginAdd.
  bool SettingsEnabled = true;
  // btStop.
  bool StopEnabled = false;
  std::string State;   // lbState
  std::string Status;  // lbStatus
  // While the server runs, the addresses a browser takes: on this machine,
  // and from the local network (the tray's menu and tooltip, the QR code).
  std::string LocalUrl, LanUrl;
  bool operator==(const TServerState&) const = default;
};

// The tray icon and its menu.
struct TTrayState {
  int Icon = 0;              // image index of SetTrayIcon
  bool StartEnabled = true;  // miStart
  bool StopEnabled = false;  // miStop
  bool operator==(const TTrayState&) const = default;
};

// One row of lbPlugins: the module's name and, right-aligned, "[" file "]".
struct TModuleRow {
  std::string Name, File;
  bool operator==(const TModuleRow&) const = default;
};

// The "Moduły" page (ShowPluginInfo and the buttons).
struct TModulePageState {
  std::vector<TModuleRow> Rows;
  int Selected = -1;
  // "Nie zaznaczono żadnego modułu" is shown exactly when nothing is selected.
  bool NotSelected = true;
  // Remove, configure and help, and the information labels' normal colour:
  // the server stopped and a module selected.
  bool ButtonsEnabled = false;
  std::string Name, Version, Copyright, Description, Contact;
  bool operator==(const TModulePageState&) const = default;
};

// The addresses a browser reaches the server at, for a listening address as
// ListenAddressOf gives it: this computer's (LocalUrl) and the local network's
// (LanUrl; empty when the server listens on a loopback address only).
std::pair<std::string, std::string> ServerUrls(const std::string& Listen, const std::string& Port,
                                               const std::vector<std::string>& Ips,
                                               const std::string& HostName);
// The hosts the lists of addresses name for the same listening address: the
// machine's name and every address of it while the server listens on all of
// them, else only where it listens.
std::vector<std::string> ServedHosts(const std::string& Listen, const std::vector<std::string>& Ips,
                                     const std::string& HostName);

class TServerControl {
 public:
  // The references are borrowed and must outlive the control. The control
  // makes and owns the server, which counts into Statistics' record, reports to
  // Reporter, hands requests to Modules and finds its error pages in DataDir.
  TServerControl(TReactor& Reactor, TPanelSettings& Settings, TStatistics& Statistics, TPluginMng& Modules,
                 TPanelReporter& Reporter, TUserInterface& UI, TFrontEnd& FrontEnd,
                 const TMachineInfo& Machine, TRegistryStore& Store, std::string DataDir);
  ~TServerControl();
  TServerControl(const TServerControl&) = delete;
  TServerControl& operator=(const TServerControl&) = delete;

  // btStart, miStart, command code 2 and the automatic start: validation, the
  // server's settings, the start, the modules.
  void btStartClick();
  // btStop, miStop and command code 3: asks first.
  void btStopClick();
  // The five checks; the first failure shows its message.
  bool ValidateSettings();
  // Brings the three states in line with the server and tells the listeners of
  // those that changed.
  void UpdateServerState();
  // The same at a connection or a disconnection: while the server runs, what
  // the states are made of (port, address, module page) changes only through
  // calls that redo them at once, so only a change of activity is left here.
  void UpdateServerStateAtConnection() {
    if (FServerActive != FState.Active || FRowsChanged) UpdateServerState();
  }

  bool Active() const { return FServerActive; }
  THttpServer& Server() { return FServer; }

  // Port 0 lets the system pick a free port: for tests and the headless
  // --port option only; otherwise a start needs a port of 1 to 65535.
  bool AllowPortZero = false;
  const TServerState& State() const { return FState; }
  const TTrayState& Tray() const { return FTray; }
  const TModulePageState& ModulePage() const { return FModulePage; }

  // lbPlugins' selection (-1: none).
  void SetSelectedModule(int Index);
  // The module list was read again (an install, an uninstall): its rows, and
  // nothing selected.
  void ModulesReloaded();
  // The module buttons. With nothing selected the three say so; otherwise the
  // manager removes (without asking), configures or shows the help of the
  // selected module. A failure inside the module shows the standard error box.
  void btPluginRemoveClick();
  void btPluginConfigClick();
  void btPluginInfoClick();
  // The file the install dialog gave: registered where it lies, the list read
  // again.
  void btPluginAddClick(const std::string& File);

  // "localhost", the host name, then the local addresses (the address list of
  // the "Połączenia" page).
  std::vector<std::string> AddressChoices() const;
  // The local addresses the server may listen on, IPv4 then IPv6, after the
  // two choices "Wszystkie adresy" and "Tylko ten komputer" of "Nasłuchuj na:".
  std::vector<std::string> ListenChoices() const;
  // The address text of the start notice.
  std::string ServerAddressList() const;
  // The hosts and the port of the statistics' list of addresses.
  std::pair<std::vector<std::string>, std::string> AddressList() const;
  // The port the server listens on (the bound one for port 0).
  std::string ShownPort() const;
  // The port the addresses are shown with: ShownPort while the server runs,
  // the port setting otherwise.
  std::string UrlPort() const;

  // Each when its state has changed. The admission handlers update the states
  // from inside a reactor round: listeners repaint, nothing modal.
  TObserverList<const TServerState&> ServerStateChanged;
  TObserverList<const TTrayState&> TrayChanged;
  TObserverList<const TModulePageState&> ModulePageChanged;

 private:
  // The server's events, handled here.
  TServerHooks Hooks();
  void ServerServerStarted();
  void ServerServerStopped();
  void ServerClientConnect(THttpConnection& Client);
  void ServerClientDisconnect(THttpConnection& Client);
  void Refuse(THttpConnection& Client, const std::string& Reason);
  void NotifyModules(int32_t Code, THttpConnection& Client);
  void FillServerConfig(TServerConfig& Config) const;
  bool FailValidation(const char* Message);
  void StopClock();
  int SelectedModuleOrSay();

  TReactor& FReactor;
  TPanelSettings& FSettings;
  TStatistics& FStatistics;
  TPluginMng& FModules;
  TPanelReporter& FReporter;
  TUserInterface& FUI;
  TFrontEnd& FFrontEnd;
  const TMachineInfo& FMachine;
  TRegistryStore& FStore;

  bool FServerActive = false;
  TReactor::TTimerId FTimer = 0;
  TServerState FState;
  TTrayState FTray;
  TModulePageState FModulePage;
  // New rows the listeners have not heard of yet.
  bool FRowsChanged = false;
  // Last: made once the handlers of its events are ready, and gone before
  // them.
  THttpServer FServer;
};
