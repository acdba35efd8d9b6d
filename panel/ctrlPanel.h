// The control panel without its window: the server it owns, starting and
// stopping it, admitting clients, the statistics clock, the profiles, the
// command codes and the program's end. The Qt window and headless mode are thin
// front ends over this one object; it runs on the reactor's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ctrlServer.h"
#include "core/ctrlStats.h"
#include "panel/ctrlReg.h"
#include "panel/ctrlSettings.h"
#include "panel/ctrlStatistics.h"
#include "platform/ctrlReactor.h"

class TAutostart;
class TEventLog;
class TNotifier;
class TPanelReporter;
class TPluginMng;
class TRegistryStore;
class TUserInterface;

// What the views show of the server's state (Qt window, tray, headless).
struct TServerState {
  bool Active = false;
  // The settings locked while the server runs, and the start entries.
  bool SettingsEnabled = true;
  // btStop, miStop.
  bool StopEnabled = false;
  // Remove, configure and help of a module: stopped and a module selected.
  bool ModuleButtonsEnabled = false;
  std::string State;   // lbState
  std::string Status;  // lbStatus
  int TrayIcon = 0;    // image index of SetTrayIcon
  // ShowPluginInfo: the selected module's texts; NotSelected shows the
  // "Nie zaznaczono żadnego modułu" label.
  bool PluginNotSelected = true;
  std::string PluginName, PluginVersion, PluginCopyright, PluginDescription, PluginContact;
};

// How CloseProgram was asked for.
enum class TCloseMode {
  Ask,     // button, tray, command code 0: the close lock and the clients question
  Signal,  // SIGINT or SIGTERM in headless mode: the operator's own request
};

struct TPanelServices {
  TReactor& Reactor;
  TRegistryStore& Store;
  TUserInterface& UI;
  TNotifier& Notifier;
  TEventLog& Log;
  TPanelReporter& Reporter;
  TPluginMng& Modules;
  TAutostart& Autostart;
  std::string ProgramPath;  // what the autostart entry starts
};

class TPanel {
 public:
  // Creates the listening server and attaches its events (panel creation step 1).
  explicit TPanel(const TPanelServices& Services);
  ~TPanel();
  TPanel(const TPanel&) = delete;
  TPanel& operator=(const TPanel&) = delete;

  // The rest of the panel's creation: settings, profiles, modules, the automatic
  // start (unless AutoStart is false), statistics, the first-run notice and the
  // update timer.
  void Create(bool AutoStart = true);
  static std::string Caption();

  TPanelSettings& Settings() { return FSettings; }
  TServerStats& Stats() { return FStats; }
  THttpServer& Server() { return *FServer; }
  TPluginMng& Modules() { return FModules; }
  TReg& Reg() { return FReg; }
  const TServerState& State() const { return FState; }
  const TStatsList& StatsList() const { return FStatsList; }
  const std::string& EventCountLabel() const { return FEventCount; }
  const std::string& EventSizeLabel() const { return FEventSize; }
  bool Active() const { return FServerActive; }

  // Server control.
  void btStartClick();
  void btStopClick();
  bool ValidateSettings();
  void UpdateServerState();

  // Statistics.
  void TimerTimer();
  void RefreshStats(bool RebuildAddresses);
  void ClearStats();

  // Profiles.
  void cbPresetClick(int Index);
  void btLoadPresetClick();
  void btDeletePresetClick();

  // Navigation that matters to the logic: entry 8 or 9 refreshes the statistics
  // (also on each clock tick while selected).
  void SetMenuIndex(int Index);
  int MenuIndex() const { return FMenuIndex; }
  // "localhost", the host name, then the local addresses (the address list).
  std::vector<std::string> AddressChoices() const;
  // lbPlugins' selection (-1: none); UpdateServerState follows it.
  void SetSelectedModule(int Index);

  // Program life.
  void CloseProgram(TCloseMode Mode = TCloseMode::Ask);
  bool ShutdownDetect();
  void OstrelCommand(int Code);
  void tmUpdateTimer();

  // The views' hooks. OnControlChanged replaces TPanelSettings::OnChanged, which
  // the panel keeps for itself.
  std::function<void(TControl)> OnControlChanged;
  // After UpdateServerState; also when the module list has been reloaded.
  std::function<void()> OnStateChanged;
  std::function<void()> OnStatsChanged;
  std::function<void()> OnShowPanel;
  std::function<void()> OnHidePanel;
  // Handles the pending window messages once (a menu closes before work begins).
  std::function<void()> ProcessMessages;
  // The orderly end after CloseProgram has saved; the reactor quits by default.
  std::function<void()> OnQuit;
  // Command code 1: end the process at once, nothing saved.
  std::function<void()> OnTerminate;
  std::function<bool()> PanelVisible;
  std::function<void()> CheckForUpdate;
  // The machine's name and addresses; tests give their own.
  std::function<std::string()> HostName;
  std::function<std::vector<std::string>()> IpAddresses;
  // The user's decimal separator for the statistics.
  void SetDecimalSeparator(std::string Separator);

  // The address text of the start notice.
  std::string ServerAddressList() const;
  // The port the server listens on (the bound one for port 0).
  std::string ShownPort() const;

 private:
  void ServerServerStarted();
  void ServerServerStopped();
  void ServerClientConnect(THttpConnection& Client);
  void ServerClientDisconnect(THttpConnection& Client);
  void Refuse(THttpConnection& Client, const std::string& Reason);
  void NotifyModules(int32_t Code, THttpConnection& Client);
  void FillServerConfig(TServerConfig& Config) const;
  bool FailValidation(const char* Message);
  void SettingChanged(TControl C);
  void ShowFirstRunNotice();
  void ReloadPresets();
  void StopUpdateTimer();
  // Runs Action; an error it raises is shown in the standard error box.
  void Guarded(const std::function<void()>& Action);
  void Pump() {
    if (ProcessMessages) ProcessMessages();
  }

  TReactor& FReactor;
  TUserInterface& FUI;
  TNotifier& FNotifier;
  TEventLog& FLog;
  TPanelReporter& FReporter;
  TPluginMng& FModules;

  TPanelSettings FSettings;
  TServerStats FStats{};
  TReg FReg;
  std::unique_ptr<THttpServer> FServer;
  TStatsList FStatsList;
  TServerState FState;
  std::string FEventCount, FEventSize;
  bool FServerActive = false;
  int FMenuIndex = 0;
  int FSelectedModule = -1;
  TReactor::TTimerId FTimer = 0;
  TReactor::TTimerId FUpdateTimer = 0;
};
