// The configuration store: moves the settings between the panel's working copy
// and the registry file, keeps the named profiles and the statistics value, and
// keeps the autostart entry in line with the settings. It holds no state of its
// own: every operation reads or writes the registry and returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/ctrlSettings.h"
#include "panel/ctrlStoredConfig.h"

class TAutostart;
class TRegistryStore;
class TUserInterface;
struct TServerStats;

inline const std::string PRESETS_KEY = "Software\\NQX Software\\Ostrel\\Presets";

class TReg {
 public:
  // Everything is borrowed and must outlive the store. ProgramPath is what the
  // autostart entry starts; DefaultRoot is the defaults' root folder, made
  // when the defaults are used and it is missing.
  TReg(TRegistryStore& Store, TPanelSettings& Panel, TServerStats& Stats, TAutostart& Autostart,
       TUserInterface& UI, std::string ProgramPath, const std::string& DefaultRoot);

  // "Stats", "Config" and "Preset" into the statistics and the panel; anything
  // malformed gives the defaults and "(Domyślne)".
  void LoadConfig();
  // "Stats", "Config", "Preset" and the autostart entry. A failed write shows
  // one message; the autostart step is still taken.
  void SaveConfig();
  // The record into the panel, then the autostart entry added or removed at
  // once. Throws when the entry cannot be written.
  void ApplyConfig(const TStoredConfig& Config);
  bool ReadPanel(TStoredConfig& Config);
  void ApplyDefaults();

  // "(Domyślne)", "(Niestandardowe)", then the stored profile names.
  void ListPresets(std::vector<std::string>& List);
  // Always true; throws when the profile cannot be written.
  bool SavePreset(const std::string& Name);
  // False when reading or applying failed.
  bool LoadPreset(const std::string& Name);
  // True when the profile existed.
  bool DeletePreset(const std::string& Name);

 private:
  // A stored record of at most 648 bytes; a shorter one keeps the default tail.
  std::optional<TStoredConfig> ReadRecord(const std::string& Key, const std::string& Name);
  bool TryLoadConfig();
  void Autorun(bool On);
  // The built-in record, its folder made first so that a first start serves.
  const TStoredConfig& Defaults();

  TRegistryStore& FStore;
  TPanelSettings& FPanel;
  TServerStats& FStats;
  TAutostart& FAutostart;
  TUserInterface& FUI;
  std::string FProgramPath;
  TStoredConfig FDefaults;
};

// The event log's passphrase: the string value "EventLogPassphrase" beside the
// settings, the built-in one when it is missing.
std::string EventLogPassphrase(TRegistryStore& Store);

// The server's ClientTimeout in seconds: the DWORD value "ClientTimeout" beside
// the settings, 60 when it is missing or of another type; 0 = no limit.
uint32_t ClientTimeoutSetting(TRegistryStore& Store);

// "Profil %d" with the lowest number 0..255 that names no entry of the list;
// none when all 256 are taken.
std::optional<std::string> ProposedPresetName(const std::vector<std::string>& Entries);

// Runs Action; an error it throws is shown in the standard error box ("Ostrel",
// error icon), as the panel shows a failed profile or settings operation.
void Guarded(TUserInterface& UI, const std::function<void()>& Action);
