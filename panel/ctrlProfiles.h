// The profile list of the "Ustawienia" page: choosing, saving and deleting
// named setting profiles.
#pragma once

class TFrontEnd;
class TPanelSettings;
class TReactor;
class TReg;
class TUserInterface;

class TProfiles {
 public:
  // Everything is borrowed and must outlive the profiles.
  TProfiles(TPanelSettings& Settings, TReg& Reg, TUserInterface& UI, TFrontEnd& FrontEnd,
            const TReactor& Reactor);

  // The profile list's entries read again from the registry.
  void ReloadPresets();
  // The user's choice of entry Index: the defaults, the current settings as
  // they are, or a stored profile (an unreadable one gives the defaults).
  void cbPresetClick(int Index);
  // Asks for a name (the lowest free "Profil n" proposed) and saves the
  // settings under it.
  void btLoadPresetClick();
  // Deletes the selected stored profile and applies the defaults.
  void btDeletePresetClick();

 private:
  TPanelSettings& FSettings;
  TReg& FReg;
  TUserInterface& FUI;
  TFrontEnd& FFrontEnd;
  const TReactor& FReactor;
};
