// The working copy of the settings: what the panel's controls hold while the
// program runs. The Qt window mirrors it; headless mode and tests drive it
// directly. Setting a control to a new value runs that control's change handler
// (validity mark, profile marking), as typing into it would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "panel/ctrlStoredConfig.h"

enum class TControl {
  // edits and the address boxes
  edPort,
  edServerRoot,
  edDefFileName,
  edMaxClient,
  cbAddress,
  edAdminMail,
  edServerName,
  // where the server listens (the registry value "ListenAddress", no part of
  // a profile): empty for every address, LISTEN_THIS_COMPUTER, or one address
  cbListen,
  // check boxes
  cbOnlyRoot,
  cbAutoRun,
  cbStartWithWindows,
  cbPreventClose,
  cbShowBaloons,
  cbMaxClient,
  cbOnlyLocalhost,
  // lists
  cbEventLevel,
  cbPreset,
};

constexpr int CONTROL_COUNT = int(TControl::cbPreset) + 1;

// Profile list entries 0 and 1.
inline const std::string PRESET_DEFAULTS = "(Domyślne)";
inline const std::string PRESET_CUSTOM = "(Niestandardowe)";

class TPanelSettings {
 public:
  TPanelSettings();

  const std::string& Text(TControl C) const { return FTexts[int(C)]; }
  void SetText(TControl C, std::string Value);
  bool Checked(TControl C) const { return FChecked[int(C)]; }
  void SetChecked(TControl C, bool Value);

  // cbEventLevel's item index (-1: none selected).
  int EventLevel() const { return FEventLevel; }
  void SetEventLevel(int Index);

  // The profile list: entries and the selected index. Selecting from code runs no
  // handler; the user's choice goes through the panel.
  const std::vector<std::string>& Presets() const { return FPresets; }
  void SetPresets(std::vector<std::string> Entries);
  int PresetIndex() const { return FPresetIndex; }
  void SetPresetIndex(int Index);
  void SelectPreset(const std::string& Name);

  // While set, the change handlers mark the profile list "(Niestandardowe)".
  bool TrackChanges = false;

  // Controls locked while the server runs. Locking or unlocking gives every edit
  // its plain colour back.
  bool Enabled(TControl C) const;
  void SetLocked(bool Locked);
  bool Locked() const { return FLocked; }
  // The invalid-input mark a change handler left on an edit.
  bool Invalid(TControl C) const { return FInvalid[int(C)]; }

  // The program's first-run flag (not a control).
  bool FirstRun = false;

  // The controls from a record, in the order the record is applied; then the
  // record built from the controls, texts cut to their fields.
  void Apply(const TStoredConfig& Config);
  TStoredConfig Read() const;

  // A view refreshes the control that changed (value, mark or entries).
  std::function<void(TControl)> OnChanged;

 private:
  void Changed(TControl C);
  void Mark(TControl C, bool Invalid);
  void PortChange();
  void ServerRootChange();
  void MaxClientChange();
  void AddressChange();
  void Notify(TControl C) {
    if (OnChanged) OnChanged(C);
  }

  std::string FTexts[CONTROL_COUNT];
  bool FChecked[CONTROL_COUNT] = {};
  bool FInvalid[CONTROL_COUNT] = {};
  int FEventLevel = 0;
  std::vector<std::string> FPresets;
  int FPresetIndex = -1;
  bool FLocked = false;
};

// Clears TrackChanges for a scope and sets it again afterwards.
class TUntracked {
 public:
  explicit TUntracked(TPanelSettings& S) : FSettings(S), FWas(S.TrackChanges) { S.TrackChanges = false; }
  ~TUntracked() { FSettings.TrackChanges = FWas; }
  TUntracked(const TUntracked&) = delete;
  TUntracked& operator=(const TUntracked&) = delete;

 private:
  TPanelSettings& FSettings;
  bool FWas;
};

bool DirectoryExists(const std::string& Path);
