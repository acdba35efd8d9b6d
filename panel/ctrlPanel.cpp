// The panel's creation, its parts, the command codes and the program's end.
#include "panel/ctrlPanel.h"

#include <cstdio>
#include <filesystem>

#include "core/ctrlServer.h"
#include "eventlog/Events.h"
#include "interfaces/ctrlUserInterface.h"
#include "interfaces/ctrlVersion.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlPlatformText.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlRegistry.h"

namespace {
std::string Format(const char* Pattern, int Value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, Pattern, Value);
  return buf;
}
}  // namespace

TPanel::TPanel(const TPanelServices& S)
    : FReactor(S.Reactor),
      FStore(S.Store),
      FUI(S.UI),
      FFrontEnd(S.FrontEnd),
      FNotices(S.Notices),
      FLog(S.Log),
      FReporter(S.Reporter),
      FModules(S.Modules),
      FPluginsDir(S.PluginsDir),
      FStatistics([this] { return Server().ClientCount(); }, [this] { return FControl.AddressList(); },
                  S.Log),
      FReg(S.Store, FSettings, FStatistics.Stats(), S.Autostart, S.UI, S.ProgramPath, S.DefaultRoot),
      FProfiles(FSettings, FReg, S.UI, S.FrontEnd, S.Reactor),
      FEvents(S.Log, S.UI, S.FrontEnd, S.Reactor),
      FControl(S.Reactor, FSettings, FStatistics, S.Modules, S.Reporter, S.UI, S.FrontEnd, S.Machine, S.Store,
               S.DataDir) {
  FSettings.OnChanged = [this](TControl C) { SettingChanged(C); };
  FReporter.SetEventLevel(FSettings.EventLevel());
  FReporter.SetShowBalloons(FSettings.Checked(TControl::cbShowBaloons));
  FModules.OnListLoaded = [this] { FControl.ModulesReloaded(); };
}

TPanel::~TPanel() {
  *FAlive = false;
  FModules.OnListLoaded = nullptr;
  StopUpdateTimer();
}

std::string TPanel::Caption() {
  // Two spaces: the place of an edition name, which this program has none of.
  return std::string(PROGRAM_TITLE) + "  - Panel sterowania";
}

void TPanel::SettingChanged(TControl C) {
  // The reporter reads the two options whenever an event comes.
  if (C == TControl::cbEventLevel) FReporter.SetEventLevel(FSettings.EventLevel());
  if (C == TControl::cbShowBaloons) FReporter.SetShowBalloons(FSettings.Checked(TControl::cbShowBaloons));
  ControlChanged.Notify(C);
}

void TPanel::Create(bool AutoStart) {
  FStatistics.SetMenuIndex(0);
  FSettings.SetEventLevel(0);
  {
    TUntracked quiet(FSettings);
    FProfiles.ReloadPresets();
    Guarded(FUI, [this] { FReg.LoadConfig(); });
    // Loading makes the list's key: whether it was there must be asked first.
    bool listStored = FStore.OpenKey(PLUGINS_KEY, false);
    FModules.LoadList();
    if (!listStored) InstallBundledListing();
  }
  // What the store found while the program was being put together is told now,
  // when the front end listens and the notices follow the loaded settings.
  FStore.SetReporter(ReportRegistryEvents(FReporter));
  FSettings.TrackChanges = true;
  FControl.UpdateServerState();
  if (AutoStart && FSettings.Checked(TControl::cbAutoRun)) FControl.btStartClick();
  FStatistics.RefreshStats(true);
  if (FSettings.FirstRun) ShowFirstRunNotice();
  // The tick comes inside a round; the check may open a window, so it waits
  // for the round's end.
  std::weak_ptr<bool> alive = FAlive;
  FUpdateTimer = FReactor.AddTimer(
      UpdateInterval,
      [this, alive] {
        FReactor.Defer([this, alive] {
          if (auto a = alive.lock(); a && *a) tmUpdateTimer();
        });
      },
      TReactor::Repeating);
}

std::string FirstRunText(TReach Reach) {
  switch (Reach) {
    case TReach::TrayIcon:
      break;
    case TReach::Window:
      return "Serwer Ostrel został właśnie uruchomiony. Ten pulpit nie ma obszaru powiadamiania, więc "
             "program pracuje w oknie Panelu sterowania, a zamknięcie okna tylko je minimalizuje.\r\n\r\n"
             "Aby wrócić do Panelu sterowania, kliknij pozycję programu Ostrel na pasku zadań lub jego "
             "ikonę w doku.";
    case TReach::Console:
      return "Serwer Ostrel został właśnie uruchomiony w trybie bez okien. Ctrl+C zatrzymuje serwer i kończy "
             "program.";
  }
  return "Serwer Ostrel został właśnie uruchomiony. Ikona w pasku powiadamiania zawsze będzie informowała "
         "Cię o aktualnym stanie programu, a także umożliwi jego kontrolę.\r\n\r\nAby otworzyć Panel "
         "sterowania, kliknij dwukrotnie ikonę lewym przyciskiem myszy.";
}

void TPanel::ShowFirstRunNotice() {
  const std::string title = std::string(PROGRAM_TITLE) + " - Pierwsze uruchomienie.";
  // Shown whatever the balloon setting says.
  FNotices.Notify(TNotice{title, FirstRunText(Reach), TNoticeIcon::Information, NOTICE_TIMEOUT_MS});
}

// A folder without an index page then shows its files from the first start;
// the other modules stay one click away. Later runs leave the list as the
// user made it, empty included.
void TPanel::InstallBundledListing() {
  std::string listing = FPluginsDir + "/browser.kvd";
  std::error_code ignored;
  if (FPluginsDir.empty() || !std::filesystem::is_regular_file(listing, ignored)) return;
  Guarded(FUI, [&] { FModules.Install(listing, true); });
}

void TPanel::tmUpdateTimer() {
  // At most once per run, however often a front end calls it.
  if (!FUpdateTimer || FFrontEnd.PanelVisible()) return;
  StopUpdateTimer();
  try {
    FFrontEnd.CheckForUpdate();
  } catch (...) {
    // The check is a courtesy; whatever goes wrong in it is not the user's concern.
  }
}

void TPanel::StopUpdateTimer() {
  if (FUpdateTimer) FReactor.CancelTimer(FUpdateTimer);
  FUpdateTimer = 0;
}

// The events page.

void TPanel::btStatsShowClick() {
  Pump(FFrontEnd, FReactor);
  FEvents.ShowEventLog();
  FStatistics.RefreshStats(false);
}

void TPanel::btClearEventsClick() {
  Pump(FFrontEnd, FReactor);
  if (FUI.MessageBox("Czy na pewno chcesz wyczyścić dziennik zdarzeń?  ", "Ostrel - Ostrzeżenie",
                     TMsgIcon::Warning, TMsgButtons::YesNo) == TMsgResult::Yes)
    FLog.ClearEventLog();
  // The page's change handling, which refreshes the labels.
  FStatistics.SetMenuIndex(FStatistics.MenuIndex());
}

// Program life.

void TPanel::CloseProgram(TCloseMode Mode) {
  if (Mode == TCloseMode::Ask) {
    if (FSettings.Checked(TControl::cbPreventClose) && FControl.Active()) {
      FUI.MessageBox("Aby zamknąć program, należy uprzednio wyłączyć serwer.    ", "Ostrel - Błąd",
                     TMsgIcon::Error);
      return;
    }
    int clients = Server().ClientCount();
    if (clients > 0 &&
        FUI.MessageBox(
            Format("Aktualnie do serwera podłączonych jest %d klientów.\r\nZakończenie pracy serwera "
                   "spowoduje ich odłączenie. Czy mimo to chcesz kontynuować?",
                   clients),
            "Ostrel - Uwaga", TMsgIcon::Warning, TMsgButtons::YesNo) != TMsgResult::Yes)
      return;
  }
  Server().Stop();
  bool saved = false;
  Guarded(FUI, [&] {
    FReg.SaveConfig();
    saved = true;
  });
  // Asked by a person, a failed save keeps the program; a signal ends it anyway.
  if (!saved && Mode == TCloseMode::Ask) return;
  Pump(FFrontEnd, FReactor);
  FFrontEnd.Quit();
}

bool TPanel::ShutdownDetect() {
  Guarded(FUI, [this] { FReg.SaveConfig(); });
  int clients = Server().ClientCount();
  if (clients == 0) return true;
  return FUI.MessageBox(Format("Program wykrył zamknięcie systemu. Aktualnie do serwera podłączonych jest %d "
                               "klientów.\r\nZakończenie pracy serwera spowoduje ich odłączenie. Czy mimo to "
                               "chcesz zamknąć system?",
                               clients),
                        "Ostrel - Uwaga", TMsgIcon::Warning, TMsgButtons::YesNo) == TMsgResult::Yes;
}

void TPanel::OstrelCommand(int Code) {
  switch (Code) {
    case 0:
      CloseProgram();
      break;
    case 1:
      // The end without unwinding: the round's events first.
      FLog.Flush();
      FFrontEnd.Terminate();
      break;
    // The buttons' own actions, whatever the state: a running server's start
    // changes nothing, and the stop asks its question also when stopped.
    case 2:
      FControl.btStartClick();
      break;
    case 3:
      FControl.btStopClick();
      break;
    case 4:
      Guarded(FUI, [this] { FReg.LoadConfig(); });
      break;
    case 5:
      Guarded(FUI, [this] { FReg.SaveConfig(); });
      break;
    case 6:
      Guarded(FUI, [this] { FReg.ApplyDefaults(); });
      break;
    case 7:
      ShowPanelRequested.Notify();
      break;
    case 8:
      HidePanelRequested.Notify();
      break;
    default:
      break;
  }
}
