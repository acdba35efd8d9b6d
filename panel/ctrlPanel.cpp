// The panel's creation, statistics, profiles, commands and the program's end.
#include "panel/ctrlPanel.h"

#include <cstdio>
#include <cstdlib>

#include "eventlog/Events.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlReport.h"
#include "panel/ctrlText.h"
#include "platform/ctrlLocalAddr.h"
#include "interfaces/ctrlUserInterface.h"
#include "interfaces/ctrlVersion.h"

namespace {
constexpr auto UPDATE_INTERVAL = std::chrono::milliseconds(30000);
constexpr int PAGE_STATS = 8;
constexpr int PAGE_EVENTS = 9;

std::string Format(const char* Pattern, int Value) {
  char buf[512];
  std::snprintf(buf, sizeof buf, Pattern, Value);
  return buf;
}
}  // namespace

TPanel::TPanel(const TPanelServices& S)
    : FReactor(S.Reactor), FUI(S.UI), FNotifier(S.Notifier), FLog(S.Log), FReporter(S.Reporter),
      FModules(S.Modules), FReg(S.Store, FSettings, FStats, S.Autostart, S.UI, S.ProgramPath),
      FServer(std::make_unique<THttpServer>(S.Reactor)) {
  HostName = LocalHostName;
  IpAddresses = LocalIpAddresses;
  OnQuit = [this] { FReactor.Quit(); };
  OnTerminate = [] { std::_Exit(0); };
  FStatsList.DecimalSeparator = UserDecimalSeparator();

  FSettings.OnChanged = [this](TControl C) { SettingChanged(C); };
  FReporter.SetEventLevel(FSettings.EventLevel());
  FReporter.SetShowBalloons(FSettings.Checked(TControl::cbShowBaloons));

  FModules.OnListLoaded = [this] {
    if (FSelectedModule >= FModules.Count()) FSelectedModule = -1;
    UpdateServerState();
  };

  THttpServer& server = *FServer;
  server.Stats = &FStats;
  server.Reporter = &FReporter;
  server.Modules = &FModules;
  server.OnServerStarted = [this](THttpServer&) { ServerServerStarted(); };
  server.OnServerStopped = [this](THttpServer&) { ServerServerStopped(); };
  server.OnClientConnect = [this](THttpServer&, THttpConnection& c, uint16_t) { ServerClientConnect(c); };
  server.OnClientDisconnect = [this](THttpServer&, THttpConnection& c, uint16_t) { ServerClientDisconnect(c); };
}

TPanel::~TPanel() {
  FModules.OnListLoaded = nullptr;
  if (FTimer) FReactor.CancelTimer(FTimer);
  StopUpdateTimer();
}

std::string TPanel::Caption() {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s %d.%d %s - Panel sterowania", PROGRAM_NAME, PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR, "");
  return buf;
}

void TPanel::SettingChanged(TControl C) {
  // The reporter reads the two options whenever an event comes.
  if (C == TControl::cbEventLevel) FReporter.SetEventLevel(FSettings.EventLevel());
  if (C == TControl::cbShowBaloons) FReporter.SetShowBalloons(FSettings.Checked(TControl::cbShowBaloons));
  if (OnControlChanged) OnControlChanged(C);
}

void TPanel::SetDecimalSeparator(std::string Separator) { FStatsList.DecimalSeparator = std::move(Separator); }

void TPanel::Create(bool AutoStart) {
  FMenuIndex = 0;
  FSettings.SetEventLevel(0);
  {
    TUntracked quiet(FSettings);
    ReloadPresets();
    Guarded([this] { FReg.LoadConfig(); });
    FModules.LoadList();
  }
  FSettings.TrackChanges = true;
  FServerActive = false;
  UpdateServerState();
  if (AutoStart && FSettings.Checked(TControl::cbAutoRun)) btStartClick();
  RefreshStats(true);
  if (FSettings.FirstRun) ShowFirstRunNotice();
  FUpdateTimer = FReactor.AddTimer(UPDATE_INTERVAL, [this] { tmUpdateTimer(); }, true);
}

void TPanel::ShowFirstRunNotice() {
  char title[128];
  std::snprintf(title, sizeof title, "%s %d.%d - %s", PROGRAM_NAME, PROGRAM_VERSION_MAJOR, PROGRAM_VERSION_MINOR, "Pierwsze uruchomienie.");
  // Shown whatever the balloon setting says.
  FNotifier.ShowBalloon(title,
                        "Serwer Ostrel został właśnie uruchomiony. Ikana w pasku powiadamiania zawsze będzie "
                        "informowała Cię o aktualnym stanie programu, a także umożliwi jego kontrolę.\r\n\r\n"
                        "Aby otworzyć Panel sterowania, kliknij dwukrotnie ikonę lewym przyciskiem myszy.",
                        TNoticeIcon::Information, NOTICE_TIMEOUT_MS);
}

void TPanel::tmUpdateTimer() {
  // At most once per run, however often a front end calls it.
  if (!FUpdateTimer || (PanelVisible && PanelVisible())) return;
  StopUpdateTimer();
  if (!CheckForUpdate) return;
  try {
    CheckForUpdate();
  } catch (...) {
    // The check is a courtesy; whatever goes wrong in it is not the user's concern.
  }
}

void TPanel::StopUpdateTimer() {
  if (FUpdateTimer) FReactor.CancelTimer(FUpdateTimer);
  FUpdateTimer = 0;
}

// Statistics.

void TPanel::TimerTimer() {
  StatsTick(FStats);
  if (FMenuIndex == PAGE_STATS || FMenuIndex == PAGE_EVENTS) RefreshStats(false);
}

void TPanel::RefreshStats(bool RebuildAddresses) {
  if (RebuildAddresses) {
    std::vector<std::string> list = IpAddresses();
    list.insert(list.begin(), HostName());
    FStatsList.SetAddresses(std::move(list));
  }
  RefreshRates(FStats, uint32_t(FServer->ClientCount()));
  FEventCount = EventCountText(FLog.EventLogCount());
  FEventSize = EventSizeText(FLog.EventLogSize(), FStatsList.DecimalSeparator);
  if (OnStatsChanged) OnStatsChanged();
}

void TPanel::ClearStats() {
  ::ClearStats(FStats);
  RefreshStats(false);
}

void TPanel::SetMenuIndex(int Index) {
  FMenuIndex = Index < 0 ? 0 : Index;
  if (FMenuIndex == PAGE_STATS || FMenuIndex == PAGE_EVENTS) RefreshStats(false);
}

std::vector<std::string> TPanel::AddressChoices() const {
  std::vector<std::string> list = IpAddresses();
  list.insert(list.begin(), {"localhost", HostName()});
  return list;
}

void TPanel::SetSelectedModule(int Index) {
  FSelectedModule = Index;
  UpdateServerState();
}

// Profiles.

void TPanel::ReloadPresets() {
  std::vector<std::string> presets;
  FReg.ListPresets(presets);
  FSettings.SetPresets(std::move(presets));
}

void TPanel::cbPresetClick(int Index) {
  Guarded([&] {
    FSettings.SetPresetIndex(Index);
    int chosen = FSettings.PresetIndex();  // -1 for an index outside the list
    TUntracked quiet(FSettings);
    if (chosen == 0) {
      FReg.ApplyDefaults();
    } else if (chosen > 1 && !FReg.LoadPreset(FSettings.Presets()[size_t(chosen)])) {
      FSettings.SetPresetIndex(0);
      FReg.ApplyDefaults();
    }
  });
}

void TPanel::btLoadPresetClick() {
  Pump();
  Guarded([&] {
    std::optional<std::string> proposed = ProposedPresetName(FSettings.Presets());
    if (!proposed) {
      FUI.MessageBox("Pamięć profili zapełniona\r\nUsuń zbędne profile.", "Uwaga", TMsgIcon::Warning);
      return;
    }
    std::string name = *proposed;
    if (!FUI.InputQuery("PYV Serwer - Zapis profilu", "Zapisz aktualny profil ustawień jako:", name)) return;
    FReg.SavePreset(name);
    ReloadPresets();
    FSettings.SelectPreset(name);
  });
}

void TPanel::btDeletePresetClick() {
  Pump();
  int index = FSettings.PresetIndex();
  if (index <= 1) return;
  Guarded([&] {
    if (!FReg.DeletePreset(FSettings.Presets()[size_t(index)])) return;
    ReloadPresets();
    FSettings.SetPresetIndex(0);
    FReg.ApplyDefaults();
  });
}

// Program life.

void TPanel::CloseProgram(TCloseMode Mode) {
  if (Mode == TCloseMode::Ask) {
    if (FSettings.Checked(TControl::cbPreventClose) && FServerActive) {
      FUI.MessageBox("Aby zamknąć program, należy uprzednio wyłączyć serwer.    ", "Ostrel - Błąd", TMsgIcon::Error);
      return;
    }
    int clients = FServer->ClientCount();
    if (clients > 0 &&
        FUI.MessageBox(Format("Aktualnie do serwera podłączonych jest %d klientów.\r\nZakończenie pracy serwera "
                              "spowoduje ich odłączenie. Czy mimo to chcesz kontynuować?",
                              clients),
                       "Ostrel - Uwaga", TMsgIcon::Warning, TMsgButtons::YesNo) != TMsgResult::Yes)
      return;
  }
  FServer->Stop();
  bool saved = false;
  Guarded([&] {
    FReg.SaveConfig();
    saved = true;
  });
  // Asked by a person, a failed save keeps the program; a signal ends it anyway.
  if (!saved && Mode == TCloseMode::Ask) return;
  Pump();
  OnQuit();
}

bool TPanel::ShutdownDetect() {
  Guarded([this] { FReg.SaveConfig(); });
  int clients = FServer->ClientCount();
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
      OnTerminate();
      break;
    case 2:
      // The start and stop entries are disabled in the other state.
      if (!FServerActive) btStartClick();
      break;
    case 3:
      if (FServerActive) btStopClick();
      break;
    case 4:
      Guarded([this] { FReg.LoadConfig(); });
      break;
    case 5:
      Guarded([this] { FReg.SaveConfig(); });
      break;
    case 6:
      Guarded([this] { FReg.ApplyDefaults(); });
      break;
    case 7:
      if (OnShowPanel) OnShowPanel();
      break;
    case 8:
      if (OnHidePanel) OnHidePanel();
      break;
    default:
      break;
  }
}

void TPanel::Guarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    FUI.MessageBox(e.what(), "Ostrel", TMsgIcon::Error);
  }
}
