/*
 * Holds the values of the panel's controls and reacts when one changes. The text and check box
 * setters drop a value equal to the stored one; otherwise they store it, tell OnChanged and then
 * run the control's change handler. The handlers mark bad input and, while TrackChanges is set,
 * move the profile list to entry 1. Apply feeds a stored record through these same setters, and
 * Read builds a record back from the controls.
 */
#include "panel/ctrlSettings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "panel/ctrlText.h"
#include "tools/ctrlAsciiText.h"

namespace {
constexpr int EVENT_LEVELS = 4;

// Rests on the order of TControl, where cbListen is the last control with a text: an edit declared
// below it would be ignored by SetText.
bool IsText(TControl C) { return C <= TControl::cbListen; }

// The options that stay open while the server runs.
bool AlwaysEnabled(TControl C) {
  switch (C) {
    case TControl::cbStartWithWindows:
    case TControl::cbAutoRun:
    case TControl::cbPreventClose:
    case TControl::cbShowBaloons:
    case TControl::cbEventLevel:
      return true;
    default:
      return false;
  }
}
}  // namespace

// stat follows symbolic links, so a link to a directory counts. A path that cannot be examined
// counts as no directory.
bool DirectoryExists(const std::string& Path) {
  struct stat st;
  return !Path.empty() && stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TStoredConfig DefaultConfig(const std::string& ServerRoot) {
  TStoredConfig c;
  // Zeroing leaves ServerName empty and the options not named below off.
  std::memset(&c, 0, sizeof c);
  SetShort(c.Address, "localhost");
  SetShort(c.Port, "8080");
  c.MaxClient = DEFAULT_MAX_CLIENT;
  SetShort(c.AdminMail, "admin@localhost");
  SetShort(c.ServerRoot, ServerRoot);
  SetShort(c.DefFileName, "index.htm;index.html");
  c.EventLevel = 1;
  c.ShowBalloons = 1;
  c.FirstRun = 1;
  return c;
}

TPanelSettings::TPanelSettings() = default;

// The value is stored before Notify and Changed, so a view or handler that reads the control back
// sees the new text. The early return for an equal text also ends the recursion when AddressChange
// sets a trimmed text from inside this call.
void TPanelSettings::SetText(TControl C, std::string Value) {
  if (!IsText(C) || FTexts[int(C)] == Value) return;
  FTexts[int(C)] = std::move(Value);
  Notify(C);
  Changed(C);
}

void TPanelSettings::SetChecked(TControl C, bool Value) {
  if (IsText(C) || C >= TControl::cbEventLevel || FChecked[int(C)] == Value) return;
  FChecked[int(C)] = Value;
  Notify(C);
  Changed(C);
}

// Valid items are 0 to 3; an index of 4 becomes -1. Changed is not called, so a new level leaves
// the profile selection alone.
void TPanelSettings::SetEventLevel(int Index) {
  if (Index < 0 || Index >= EVENT_LEVELS) Index = -1;
  if (FEventLevel == Index) return;
  FEventLevel = Index;
  Notify(TControl::cbEventLevel);
}

void TPanelSettings::SetPresets(std::vector<std::string> Entries) {
  FPresets = std::move(Entries);
  // An index into the old list means nothing in the new one, so the caller has to select again.
  FPresetIndex = -1;
  Notify(TControl::cbPreset);
}

void TPanelSettings::SetPresetIndex(int Index) {
  if (Index < 0 || Index >= int(FPresets.size())) Index = -1;
  if (FPresetIndex == Index) return;
  FPresetIndex = Index;
  Notify(TControl::cbPreset);
}

void TPanelSettings::SelectPreset(const std::string& Name) {
  // Profile names are told apart as the registry does: letter case aside.
  auto it =
      std::find_if(FPresets.begin(), FPresets.end(), [&](const std::string& e) { return SameText(e, Name); });
  SetPresetIndex(it == FPresets.end() ? -1 : int(it - FPresets.begin()));
}

// Only answers the question: the setters still accept values for a locked control.
bool TPanelSettings::Enabled(TControl C) const { return !FLocked || AlwaysEnabled(C); }

void TPanelSettings::SetLocked(bool Locked) {
  // Set before the marks are cleared, so a view called through Notify already sees the new lock.
  FLocked = Locked;
  for (int i = 0; i < CONTROL_COUNT; ++i) Mark(TControl(i), false);
}

void TPanelSettings::Mark(TControl C, bool Invalid) {
  if (FInvalid[int(C)] == Invalid) return;
  FInvalid[int(C)] = Invalid;
  Notify(C);
}

// The change handlers. Several controls share edPortChange, which checks edPort
// whichever of them fired; cbMaxClient, cbOnlyLocalhost and cbShowBaloons have
// none, so they never mark the profile list.
void TPanelSettings::Changed(TControl C) {
  switch (C) {
    case TControl::edPort:
    case TControl::edDefFileName:
    case TControl::cbOnlyRoot:
    case TControl::cbStartWithWindows:
    case TControl::cbAutoRun:
    case TControl::cbPreventClose:
      PortChange();
      break;
    case TControl::edServerRoot:
      ServerRootChange();
      break;
    case TControl::edMaxClient:
      MaxClientChange();
      break;
    case TControl::cbAddress:
      AddressChange();
      break;
    case TControl::edServerName:
    case TControl::edAdminMail:
      break;
    default:
      return;
  }
  // Entry 1 is PRESET_CUSTOM; with fewer than two entries SetPresetIndex turns it into -1.
  if (TrackChanges) SetPresetIndex(1);
}

// The text must equal its own number written back: "080" reads as 80 and is marked, "80" is not.
// The range is not checked here. The Enabled test matters because cbAutoRun stays open while the
// server runs and also leads here; it must not bring back a mark that SetLocked cleared.
void TPanelSettings::PortChange() {
  if (!Enabled(TControl::edPort)) return;
  const std::string& t = Text(TControl::edPort);
  Mark(TControl::edPort, t != std::to_string(ReadDecimal(t, 0)));
}

void TPanelSettings::ServerRootChange() {
  if (!Enabled(TControl::edServerRoot)) return;
  Mark(TControl::edServerRoot, !DirectoryExists(Text(TControl::edServerRoot)));
}

void TPanelSettings::MaxClientChange() {
  if (!Enabled(TControl::edMaxClient)) return;
  const std::string& t = Text(TControl::edMaxClient);
  int32_t v = ReadDecimal(t, 0);
  // "-5" survives the round trip, so the sign needs its own test.
  Mark(TControl::edMaxClient, t != std::to_string(v) || v < 0);
}

void TPanelSettings::AddressChange() {
  if (!Enabled(TControl::cbAddress)) return;
  // Trimming changes the text again; the nested run finds nothing to trim.
  std::string trimmed = Trim(Text(TControl::cbAddress));
  if (trimmed != Text(TControl::cbAddress)) {
    SetText(TControl::cbAddress, trimmed);
    return;
  }
  Mark(TControl::cbAddress, trimmed.find("http://") != std::string::npos);
}

// With TrackChanges set, a differing field would move the profile list to entry 1; a caller that
// wants to keep its selection holds a TUntracked around this call. cbListen is left as it is,
// being no part of the record.
void TPanelSettings::Apply(const TStoredConfig& Config) {
  SetText(TControl::edServerRoot, GetShort(Config.ServerRoot));
  SetText(TControl::edDefFileName, GetShort(Config.DefFileName));
  SetText(TControl::edPort, GetShort(Config.Port));
  SetChecked(TControl::cbOnlyRoot, Config.AllowOutsideRoot);
  SetChecked(TControl::cbAutoRun, Config.AutoStart);
  SetChecked(TControl::cbStartWithWindows, Config.StartWithWindows);
  SetEventLevel(Config.EventLevel);
  SetText(TControl::edAdminMail, GetShort(Config.AdminMail));
  SetText(TControl::edServerName, GetShort(Config.ServerName));
  SetChecked(TControl::cbPreventClose, Config.PreventClose);
  SetText(TControl::edMaxClient, std::to_string(int32_t(Config.MaxClient)));
  SetChecked(TControl::cbMaxClient, Config.OneConnPerIP);
  SetText(TControl::cbAddress, GetShort(Config.Address));
  SetChecked(TControl::cbOnlyLocalhost, Config.LocalOnly);
  SetChecked(TControl::cbShowBaloons, Config.ShowBalloons);
  FirstRun = Config.FirstRun;
}

// FirstRun stays 0 from the zeroing, whatever the member of that name holds.
TStoredConfig TPanelSettings::Read() const {
  TStoredConfig c;
  std::memset(&c, 0, sizeof c);
  SetShort(c.ServerRoot, Text(TControl::edServerRoot));
  SetShort(c.DefFileName, Text(TControl::edDefFileName));
  SetShort(c.Port, Text(TControl::edPort));
  SetShort(c.AdminMail, Text(TControl::edAdminMail));
  SetShort(c.ServerName, Text(TControl::edServerName));
  SetShort(c.Address, Text(TControl::cbAddress));
  c.AllowOutsideRoot = Checked(TControl::cbOnlyRoot);
  c.AutoStart = Checked(TControl::cbAutoRun);
  c.StartWithWindows = Checked(TControl::cbStartWithWindows);
  c.PreventClose = Checked(TControl::cbPreventClose);
  c.OneConnPerIP = Checked(TControl::cbMaxClient);
  c.LocalOnly = Checked(TControl::cbOnlyLocalhost);
  c.ShowBalloons = Checked(TControl::cbShowBaloons);
  c.EventLevel = FEventLevel;
  c.MaxClient = ReadDecimal(Text(TControl::edMaxClient), DEFAULT_MAX_CLIENT);
  return c;
}
