/*
 * Loads and saves the settings as one binary record, for the last used configuration and for the
 * named profiles alike. ReadRecord lays the stored bytes over a copy of the defaults, and
 * ApplyConfig is the one way from a record into the panel, so the autostart entry follows whenever
 * a record is applied. Loading reports failure by its result and falls back to the defaults; a
 * profile that cannot be saved throws, and Guarded turns that into a message box.
 */
#include "panel/ctrlReg.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/ctrlStats.h"
#include "eventlog/Events.h"
#include "interfaces/ctrlUserInterface.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlRegistry.h"
#include "tools/ctrlAsciiText.h"

namespace {
const char* const SAVE_FAILED =
    "Błąd podczas zapisu konfiguracji w pliku ustawień\r\nSprawdź, czy masz wystarczające uprawnienia.";
}

TReg::TReg(TRegistryStore& Store, TPanelSettings& Panel, TServerStats& Stats, TAutostart& Autostart,
           TUserInterface& UI, std::string ProgramPath, const std::string& DefaultRoot)
    : FStore(Store),
      FPanel(Panel),
      FStats(Stats),
      FAutostart(Autostart),
      FUI(UI),
      FProgramPath(std::move(ProgramPath)),
      FDefaults(DefaultConfig(DefaultRoot)) {}

const TStoredConfig& TReg::Defaults() {
  // Failing here is no error of its own: the start names the missing folder.
  std::error_code ignored;
  std::filesystem::create_directories(GetShort(FDefaults.ServerRoot), ignored);
  return FDefaults;
}

// A missing value gives the defaults, so a first start is no failure; the empty result is left for
// data that is there but cannot be read.
std::optional<TStoredConfig> TReg::ReadRecord(const std::string& Key, const std::string& Name) {
  TStoredConfig record = FDefaults;
  size_t size = 0;
  switch (FStore.ReadBinary(Key, Name, &record, sizeof record, &size)) {
    case TRegStatus::Ok:
      // A shorter record keeps the defaults after its end; it was saved, so it is
      // no first run.
      if (size < sizeof record) record.FirstRun = 0;
      return record;
    case TRegStatus::NotFound:
      return Defaults();
    default:
      return std::nullopt;
  }
}

bool TReg::TryLoadConfig() {
  TServerStats stats;
  // Zeroed first, so a missing value counts as empty statistics.
  std::memset(&stats, 0, sizeof stats);
  TRegStatus s = FStore.ReadBinary(OSTREL_KEY, "Stats", &stats, sizeof stats);
  if (s != TRegStatus::Ok && s != TRegStatus::NotFound) return false;
  // Taken over before the configuration is read: a damaged "Config" does not cost the statistics.
  FStats = stats;

  std::optional<TStoredConfig> config = ReadRecord(OSTREL_KEY, "Config");
  int32_t preset = 0;
  // A missing "Preset" fails too, unlike a missing "Config", and sends LoadConfig to the defaults
  // with entry 0.
  if (!config || FStore.ReadInteger(OSTREL_KEY, "Preset", preset) != TRegStatus::Ok) return false;
  FPanel.SetPresetIndex(preset);
  try {
    ApplyConfig(*config);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TReg::LoadConfig() {
  // Beside the record, whichever record is used: a profile does not hold it.
  std::string listen;
  if (FStore.ReadString(OSTREL_KEY, "ListenAddress", listen) != TRegStatus::Ok) listen.clear();
  FPanel.SetText(TControl::cbListen, listen);
  if (TryLoadConfig()) return;
  ApplyDefaults();
  FPanel.SetPresetIndex(0);
}

void TReg::SaveConfig() {
  TStoredConfig config;
  if (!ReadPanel(config)) config = FDefaults;
  config.FirstRun = 0;
  // The chain stops at the first failed write, so the values after it keep what the file held
  // before.
  bool written = FStore.WriteBinary(OSTREL_KEY, "Stats", &FStats, sizeof FStats) &&
                 FStore.WriteBinary(OSTREL_KEY, "Config", &config, sizeof config) &&
                 FStore.WriteInteger(OSTREL_KEY, "Preset", FPanel.PresetIndex()) &&
                 FStore.WriteString(OSTREL_KEY, "ListenAddress", FPanel.Text(TControl::cbListen));
  if (!written) FUI.MessageBox(SAVE_FAILED, "Ostrel", TMsgIcon::Error);
  Autorun(config.StartWithWindows);
}

// The panel is filled before the autostart step, so when that step throws the panel already shows
// the new record.
void TReg::ApplyConfig(const TStoredConfig& Config) {
  FPanel.Apply(Config);
  Autorun(Config.StartWithWindows);
}

bool TReg::ReadPanel(TStoredConfig& Config) {
  Config = FPanel.Read();
  return true;
}

void TReg::ApplyDefaults() { ApplyConfig(Defaults()); }

void TReg::Autorun(bool On) {
  if (On)
    FAutostart.Set(FProgramPath);
  else
    FAutostart.Remove();
}

void TReg::ListPresets(std::vector<std::string>& List) {
  FStore.OpenKey(PRESETS_KEY, true);
  List.clear();
  FStore.GetValueNames(PRESETS_KEY, List);
  // Stored names start at index 2: with "A" and "B" stored, "A" is entry 2 and "B" entry 3.
  // TProfiles counts on this.
  List.insert(List.begin(), {PRESET_DEFAULTS, PRESET_CUSTOM});
}

bool TReg::SavePreset(const std::string& Name) {
  FStore.OpenKey(PRESETS_KEY, true);
  TStoredConfig config;
  if (!ReadPanel(config)) return true;
  if (!FStore.WriteBinary(PRESETS_KEY, Name, &config, sizeof config))
    throw std::runtime_error("Nie można zapisać profilu \"" + Name + "\" w pliku ustawień.");
  return true;
}

bool TReg::LoadPreset(const std::string& Name) {
  FStore.OpenKey(PRESETS_KEY, true);
  // A name that is not stored reads as the defaults, and these are then applied.
  std::optional<TStoredConfig> config = ReadRecord(PRESETS_KEY, Name);
  if (!config) return false;
  try {
    ApplyConfig(*config);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TReg::DeletePreset(const std::string& Name) {
  FStore.OpenKey(PRESETS_KEY, true);
  return FStore.DeleteValue(PRESETS_KEY, Name) == TRegStatus::Ok;
}

std::optional<std::string> ProposedPresetName(const std::vector<std::string>& Entries) {
  // Gaps are filled first: with "Profil 0" and "profil 2" in the list the result is "Profil 1".
  for (int n = 0; n < 256; ++n) {
    std::string name = "Profil " + std::to_string(n);
    // The registry tells names apart without regard to letter case.
    bool taken =
        std::any_of(Entries.begin(), Entries.end(), [&](const std::string& e) { return SameText(e, name); });
    if (!taken) return name;
  }
  return std::nullopt;
}

std::string EventLogPassphrase(TRegistryStore& Store) {
  std::string passphrase;
  if (Store.ReadString(OSTREL_KEY, "EventLogPassphrase", passphrase) != TRegStatus::Ok)
    return DEFAULT_EVENT_LOG_PASSPHRASE;
  return passphrase;
}

uint32_t ClientTimeoutSetting(TRegistryStore& Store) {
  int32_t seconds = 0;
  if (Store.ReadInteger(OSTREL_KEY, "ClientTimeout", seconds) != TRegStatus::Ok) return 60;
  return uint32_t(seconds);
}

// The steps of Action after the one that threw are skipped: when SavePreset fails, the list is
// neither read again nor its selection moved. Only errors derived from std::exception are caught.
void Guarded(TUserInterface& UI, const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    UI.MessageBox(e.what(), "Ostrel", TMsgIcon::Error);
  }
}
