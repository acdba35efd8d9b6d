/*
 * Carries out what the user does with setting profiles: choose, save and delete. The position in
 * the list decides the meaning: 0 is the defaults, 1 the settings as they stand, 2 and up a stored
 * profile, so the two fixed rows that TReg::ListPresets puts in front must stay there. Records go
 * through TReg, the list and the selection through TPanelSettings.
 */
#include "panel/ctrlProfiles.h"

#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlReg.h"
#include "panel/ctrlSettings.h"

TProfiles::TProfiles(TPanelSettings& Settings, TReg& Reg, TUserInterface& UI, TFrontEnd& FrontEnd,
                     const TReactor& Reactor)
    : FSettings(Settings), FReg(Reg), FUI(UI), FFrontEnd(FrontEnd), FReactor(Reactor) {}

void TProfiles::ReloadPresets() {
  std::vector<std::string> presets;
  FReg.ListPresets(presets);
  FSettings.SetPresets(std::move(presets));
}

void TProfiles::cbPresetClick(int Index) {
  Guarded(FUI, [&] {
    FSettings.SetPresetIndex(Index);
    int chosen = FSettings.PresetIndex();  // -1 for an index outside the list
    TUntracked quiet(FSettings);
    // With -1 or 1 neither branch runs, so the settings stay as they are.
    if (chosen == 0) {
      FReg.ApplyDefaults();
    } else if (chosen > 1 && !FReg.LoadPreset(FSettings.Presets()[size_t(chosen)])) {
      FSettings.SetPresetIndex(0);
      FReg.ApplyDefaults();
    }
  });
}

void TProfiles::btLoadPresetClick() {
  Pump(FFrontEnd, FReactor);
  Guarded(FUI, [&] {
    std::optional<std::string> proposed = ProposedPresetName(FSettings.Presets());
    if (!proposed) {
      FUI.MessageBox("Pamięć profili zapełniona\r\nUsuń zbędne profile.", "Uwaga", TMsgIcon::Warning);
      return;
    }
    std::string name = *proposed;
    if (!FUI.InputQuery("PYV Serwer - Zapis profilu", "Zapisz aktualny profil ustawień jako:", name)) return;
    FReg.SavePreset(name);
    // Read again before SelectPreset, because a new name is not in the old list.
    ReloadPresets();
    FSettings.SelectPreset(name);
  });
}

void TProfiles::btDeletePresetClick() {
  Pump(FFrontEnd, FReactor);
  int index = FSettings.PresetIndex();
  if (index <= 1) return;
  Guarded(FUI, [&] {
    // When nothing was deleted, the list, the selection and the settings stay untouched.
    if (!FReg.DeletePreset(FSettings.Presets()[size_t(index)])) return;
    ReloadPresets();
    FSettings.SetPresetIndex(0);
    FReg.ApplyDefaults();
  });
}
