// The control panel without its window: the parts it owns (the settings, the
// listening server with its control, the statistics, the profiles, the event
// viewer's model) and the program's life (creation, the command codes, the
// session's end, the orderly close). The Qt window, the tray icon and headless
// mode are thin front ends over this one object.
//
// How a front end uses it:
// - It subscribes to what it shows: Control().ServerStateChanged (banner,
//   locked controls), Control().TrayChanged (icon, miStart, miStop),
//   Control().ModulePageChanged, Statistics().Changed, Events().Changed and
//   Events().ShowRequested, ControlChanged (a setting's value or mark),
//   ShowPanelRequested and HidePanelRequested (command codes 7 and 8), and
//   Notices() (balloons). Any number of listeners may hear each; a listener
//   reads the current state first, as nothing is repeated for late comers.
// - It answers the panel's questions through its TFrontEnd (pumping messages,
//   quitting, whether the window is visible, the update check) and shows
//   message boxes through TUserInterface.
// - It calls the handlers by the names of the controls (Control().btStartClick,
//   Profiles().cbPresetClick, CloseProgram, OstrelCommand ...).
//
// The reactor rule. Everything runs on the reactor's thread, and the reactor's
// rounds never nest: a modal window or a call that processes events must not
// run inside a reactor callback (a descriptor, a timer or a posted task) but
// goes through TReactor::Defer, which runs it after the round. So:
// - The handlers that may ask a question or pump messages (the buttons, the
//   menu, CloseProgram, OstrelCommand, ShutdownDetect) are called from the
//   front end's own events or from deferred work, never from inside a round.
//   Pump (ctrlFrontEnd.h) skips ProcessMessages inside a round.
// - The update timer fires inside a round; its check, which opens a window,
//   runs deferred.
// - The listeners of the notifications may be called inside a round (the
//   statistics clock, the server's started and stopped events, clients
//   connecting and leaving, events logged while a request is handled): they
//   repaint and show balloons, and defer anything modal.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/ctrlServer.h"
#include "panel/ctrlEventList.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlObserver.h"
#include "panel/ctrlProfiles.h"
#include "panel/ctrlReg.h"
#include "panel/ctrlServerControl.h"
#include "panel/ctrlSettings.h"
#include "panel/ctrlStatistics.h"
#include "platform/ctrlReactor.h"

class TAutostart;
class TEventLog;
class TPanelReporter;
class TPluginMng;
class TRegistryStore;
class TUserInterface;

// How CloseProgram was asked for.
enum class TCloseMode {
  Ask,     // button, tray, command code 0: the close lock and the clients question
  Signal,  // SIGINT or SIGTERM in headless mode: the operator's own request
};

// Where the user finds the running program, which its notices tell.
enum class TReach {
  TrayIcon,  // the tray icon
  Window,    // a desktop without a tray: the window and its task list entry
  Console,   // headless mode
};

// What the program hands the panel; everything must outlive it.
struct TPanelServices {
  TReactor& Reactor;
  TRegistryStore& Store;
  TUserInterface& UI;
  TFrontEnd& FrontEnd;
  // The notices the reporter also raises.
  TNotices& Notices;
  TEventLog& Log;
  TPanelReporter& Reporter;
  TPluginMng& Modules;
  TAutostart& Autostart;
  const TMachineInfo& Machine;
  std::string ProgramPath;  // what the autostart entry starts
  std::string DataDir;      // the error page templates
  std::string DefaultRoot;  // the built-in settings' root folder
  std::string PluginsDir;   // the bundled modules
};

// The first-run notice's text: how to reach the program from where it lives.
std::string FirstRunText(TReach Reach);

class TPanel {
 public:
  // Creates the listening server with its events (panel creation step 1).
  explicit TPanel(const TPanelServices& Services);
  ~TPanel();
  TPanel(const TPanel&) = delete;
  TPanel& operator=(const TPanel&) = delete;

  // The rest of the panel's creation: settings, profiles, modules, the automatic
  // start (unless AutoStart is false), statistics, the first-run notice and the
  // update timer. Called outside the reactor's rounds.
  void Create(bool AutoStart = true);
  static std::string Caption();

  // The parts.
  TPanelSettings& Settings() { return FSettings; }
  TServerControl& Control() { return FControl; }
  TStatistics& Statistics() { return FStatistics; }
  TProfiles& Profiles() { return FProfiles; }
  TEventList& Events() { return FEvents; }
  TReg& Reg() { return FReg; }
  THttpServer& Server() { return FControl.Server(); }
  TPluginMng& Modules() { return FModules; }
  TNotices& Notices() { return FNotices; }

  // Program life.
  void CloseProgram(TCloseMode Mode = TCloseMode::Ask);
  // The session is ending: saves, and asks when clients are connected. The
  // answer tells whether the session may end.
  bool ShutdownDetect();
  // Command codes 0 to 8; others are ignored.
  void OstrelCommand(int Code);
  // At most once per run, when the panel is hidden: the update check.
  void tmUpdateTimer();
  // The update timer's interval; tests shorten it before Create.
  std::chrono::milliseconds UpdateInterval{30000};
  // Set by the front end before Create.
  TReach Reach = TReach::TrayIcon;

  // The "Zdarzenia" page: "Pokaż" opens the viewer, "Wyczyść" empties the log
  // after a question.
  void btStatsShowClick();
  void btClearEventsClick();

  // A setting's value, mark or entries changed (TPanelSettings::OnChanged, which
  // the panel keeps for itself).
  TObserverList<TControl> ControlChanged;
  // Command codes 7 and 8: show or hide the control panel window.
  TObserverList<> ShowPanelRequested;
  TObserverList<> HidePanelRequested;

 private:
  void SettingChanged(TControl C);
  void ShowFirstRunNotice();
  void InstallBundledListing();
  void StopUpdateTimer();

  TReactor& FReactor;
  TRegistryStore& FStore;
  TUserInterface& FUI;
  TFrontEnd& FFrontEnd;
  TNotices& FNotices;
  TEventLog& FLog;
  TPanelReporter& FReporter;
  TPluginMng& FModules;
  std::string FPluginsDir;

  TPanelSettings FSettings;
  TStatistics FStatistics;
  TReg FReg;
  TProfiles FProfiles;
  TEventList FEvents;
  TServerControl FControl;
  TReactor::TTimerId FUpdateTimer = 0;
  // Deferred work finds out whether the panel is still there.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
