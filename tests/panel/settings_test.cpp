// The working copy: change handlers, profile marking, the record both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "panel/ctrlSettings.h"

namespace {
using C = TControl;

// Starts each test on the named profile at index 2, so a change that marks the list shows as a
// move to index 1, the custom entry. Tracking and the callback are switched on last; otherwise the
// setup's own changes would mark the list and land in changed.
struct SettingsTest : ::testing::Test {
  TPanelSettings s;
  std::vector<TControl> changed;
  void SetUp() override {
    s.SetPresets({PRESET_DEFAULTS, PRESET_CUSTOM, "mine"});
    s.Apply(DefaultConfig("/srv/www/"));
    s.SetPresetIndex(2);
    s.TrackChanges = true;
    s.OnChanged = [this](TControl c) { changed.push_back(c); };
  }
};
}  // namespace

TEST_F(SettingsTest, DefaultsRoundTripWithFirstRunCleared) {
  TStoredConfig r = s.Read();
  TStoredConfig expected = DefaultConfig("/srv/www/");
  // Read gives FirstRun as 0 whatever the panel's flag says, and leaves the flag itself set. All
  // other bytes must come back as they went in.
  expected.FirstRun = 0;
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
  EXPECT_TRUE(s.FirstRun);
  EXPECT_EQ(s.Text(C::edMaxClient), "25");
  EXPECT_EQ(s.Text(C::cbAddress), "localhost");
  EXPECT_EQ(s.EventLevel(), 1);
  EXPECT_TRUE(s.Checked(C::cbShowBaloons));
}

TEST_F(SettingsTest, TextsAreCutToTheirFieldsOnACharacterBoundary) {
  // Each of the two accented letters takes two bytes in UTF-8. Cutting inside the first would
  // leave half a character, so the text falls back to the 49 plain letters.
  s.SetText(C::cbAddress, std::string(49, 'a') + "ół");  // 53 bytes, 51 allowed
  s.SetText(C::edPort, "12345678");
  s.SetText(C::edAdminMail, std::string(40, 'm'));
  s.SetText(C::edServerName, std::string(31, 'n'));
  // 301 bytes go in and 255 stay: the slash and 254 letters.
  s.SetText(C::edServerRoot, "/" + std::string(300, 'r'));
  s.SetText(C::edDefFileName, std::string(256, 'd'));
  TStoredConfig r = s.Read();
  EXPECT_EQ(GetShort(r.Address), std::string(49, 'a'));
  EXPECT_EQ(GetShort(r.Port), "123456");
  EXPECT_EQ(GetShort(r.AdminMail), std::string(30, 'm'));
  EXPECT_EQ(GetShort(r.ServerName), std::string(30, 'n'));
  EXPECT_EQ(GetShort(r.ServerRoot), "/" + std::string(254, 'r'));
  EXPECT_EQ(GetShort(r.DefFileName), std::string(255, 'd'));
  // The bytes after a cut text stay zero.
  EXPECT_EQ(r.Address.Chars[49], 0);
}

TEST_F(SettingsTest, MaxClientThatIsNoNumberIsStoredAs25AndNegativeAsItIs) {
  s.SetText(C::edMaxClient, "abc");
  EXPECT_EQ(s.Read().MaxClient, 25);
  // A negative number gets an invalid mark in the panel, but marks do not stop Read from storing
  // it.
  s.SetText(C::edMaxClient, "-5");
  EXPECT_EQ(s.Read().MaxClient, -5);
}

TEST_F(SettingsTest, ChangeHandlersMarkTheProfileListOnlyForTrackedControls) {
  struct Case {
    TControl control;
    bool marks;
  } cases[] = {
      {C::edPort, true},         {C::edDefFileName, true},
      {C::edServerRoot, true},   {C::edMaxClient, true},
      {C::cbAddress, true},      {C::edServerName, true},
      {C::edAdminMail, true},    {C::cbOnlyRoot, true},
      {C::cbAutoRun, true},      {C::cbStartWithWindows, true},
      {C::cbPreventClose, true}, {C::cbShowBaloons, false},
      {C::cbMaxClient, false},   {C::cbOnlyLocalhost, false},
  };
  for (const auto& c : cases) {
    // Puts the named profile back each round; left at 1 by an earlier case, the index could not
    // show whether this control marks the list.
    s.SetPresetIndex(2);
    // Relies on the order of TControl: the table's text controls come before cbOnlyRoot and its
    // check boxes from there on. A control moved across that point would be changed through the
    // wrong setter.
    if (c.control >= C::cbOnlyRoot)
      s.SetChecked(c.control, !s.Checked(c.control));
    else
      s.SetText(c.control, s.Text(c.control) + "1");
    EXPECT_EQ(s.PresetIndex(), c.marks ? 1 : 2) << int(c.control);
  }
  // Untracked (a profile being applied): nothing is marked.
  s.SetPresetIndex(2);
  {
    // Turns tracking off for the scope and puts the former state back at its end, as the checks
    // below confirm.
    TUntracked quiet(s);
    s.SetText(C::edPort, "81");
  }
  EXPECT_EQ(s.PresetIndex(), 2);
  EXPECT_TRUE(s.TrackChanges);
  // Setting a control to the value it has is no change.
  s.SetText(C::edPort, "81");
  EXPECT_EQ(s.PresetIndex(), 2);
}

// Numbers must be written the way they would be printed, so 080 and 07 fail although they parse.
// The sign is judged per control: -5 passes as a port, while -1 fails as a client limit. A root
// folder has to exist.
TEST_F(SettingsTest, ValidityMarksFollowEachHandlersRule) {
  auto dir = std::filesystem::temp_directory_path().string();
  struct Case {
    TControl control;
    std::string text;
    bool invalid;
  } cases[] = {
      {C::edPort, "8a", true},
      {C::edPort, "080", true},
      {C::edPort, "", true},
      {C::edPort, "8080", false},
      {C::edPort, "-5", false},  // a number as written
      {C::edMaxClient, "-1", true},
      {C::edMaxClient, "x", true},
      {C::edMaxClient, "07", true},
      {C::edMaxClient, "0", false},
      {C::cbAddress, "http://a", true},
      {C::cbAddress, "a:8080", false},
      {C::edServerRoot, "", true},
      {C::edServerRoot, "/no/such/folder", true},
      {C::edServerRoot, dir, false},
  };
  // The marks carry over from one case to the next, so a valid text after an invalid one also
  // shows that the mark is cleared again.
  for (const auto& c : cases) {
    s.SetText(c.control, c.text);
    EXPECT_EQ(s.Invalid(c.control), c.invalid) << int(c.control) << " " << c.text;
  }
  // Another control bound to the port handler re-checks the port.
  s.SetText(C::edPort, "x");
  s.SetText(C::edPort, "80");
  ASSERT_FALSE(s.Invalid(C::edPort));
}

TEST_F(SettingsTest, AddressIsTrimmedInPlace) {
  s.SetText(C::cbAddress, "  example.org \t");
  EXPECT_EQ(s.Text(C::cbAddress), "example.org");
  EXPECT_FALSE(s.Invalid(C::cbAddress));
}

TEST_F(SettingsTest, LockedControlsAreNotCheckedAndLockingClearsMarks) {
  s.SetText(C::edPort, "8a");
  ASSERT_TRUE(s.Invalid(C::edPort));
  // Locking drops the mark without touching the text, which is still 8a.
  s.SetLocked(true);
  EXPECT_FALSE(s.Invalid(C::edPort));
  EXPECT_FALSE(s.Enabled(C::edPort));
  EXPECT_FALSE(s.Enabled(C::cbPreset));
  EXPECT_FALSE(s.Enabled(C::cbOnlyLocalhost));
  for (TControl open :
       {C::cbStartWithWindows, C::cbAutoRun, C::cbPreventClose, C::cbShowBaloons, C::cbEventLevel})
    EXPECT_TRUE(s.Enabled(open));
  // A command may still set a locked control: no mark, but the profile list is.
  s.SetText(C::edPort, "9x");
  EXPECT_FALSE(s.Invalid(C::edPort));
  EXPECT_EQ(s.PresetIndex(), 1);
  // Trimming is part of the check that a locked control skips, so the spaces stay.
  s.SetText(C::cbAddress, " http://x ");
  EXPECT_EQ(s.Text(C::cbAddress), " http://x ");
}

TEST_F(SettingsTest, ViewsHearOfEveryChangedControl) {
  s.SetText(C::edPort, "8a");
  // One SetText gives three calls: the port for its new text, the port again for its invalid mark,
  // and the profile list because its index went from 2 to 1.
  EXPECT_EQ(changed, (std::vector<TControl>{C::edPort, C::edPort, C::cbPreset}));  // text, mark, profile
  changed.clear();
  s.Apply(DefaultConfig("/srv/www/"));
  // The text returns to the default and the mark goes, which makes two calls. The profile index
  // stays at 1, so the list is not reported.
  EXPECT_EQ(changed, (std::vector<TControl>{C::edPort, C::edPort}));  // only what differed
}

TEST_F(SettingsTest, ListIndexesOutsideTheirListsSelectNothing) {
  TStoredConfig c = DefaultConfig("/srv/www/");
  c.EventLevel = 7;
  s.Apply(c);
  EXPECT_EQ(s.EventLevel(), -1);
  // The 7 is not kept anywhere: once nothing is selected, reading the settings back stores -1.
  EXPECT_EQ(s.Read().EventLevel, -1);
  // Three entries have indexes 0 to 2, so 3 is the first one past the end.
  s.SetPresetIndex(3);
  EXPECT_EQ(s.PresetIndex(), -1);
  s.SelectPreset("MINE");  // the registry's names ignore letter case
  EXPECT_EQ(s.PresetIndex(), 2);
}
