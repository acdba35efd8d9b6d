// The configuration store on a real registry file in a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/ctrlStats.h"
#include "panel/ctrlReg.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlRegistry.h"
#include "tests/panel/panel_fixture.h"

namespace {
using C = TControl;

// Member order matters: reg is built from the members above it, and dir, declared first, is
// destroyed last. The tests change panel and stats directly and reg sees it, since it works on
// these same objects.
struct RegTest : ::testing::Test {
  TTempDir dir;
  TRegistryStore store{dir.Path() + "/user.reg"};
  TPanelSettings panel;
  TServerStats stats;
  TAutostart autostart{dir.Path() + "/autostart/ostrel.desktop"};
  TRecordingUI ui;
  TReg reg{store, panel, stats, autostart, ui, "/opt/ostrel/ostrel", dir.Path() + "/Public/"};

  void SetUp() override {
    // Filled with a nonzero pattern, so a load that ought to zero the statistics but leaves them
    // alone is noticed.
    std::memset(&stats, 0x5A, sizeof stats);
    // The panel's creation: the profile list, then the stored settings.
    std::vector<std::string> list;
    // The list has to be in place before an index is set, because an index outside the list
    // selects nothing. Its two fixed entries make index 1 valid in SaveCustom.
    reg.ListPresets(list);
    panel.SetPresets(list);
  }
  // Settings saved once: port 8081, profile index 1.
  void SaveCustom() {
    // Both values differ from what a failed load gives, which is port 8080 and index 0, so a test
    // can tell stored settings from defaults.
    panel.SetText(C::edPort, "8081");
    panel.SetPresetIndex(1);
    stats.Requests = 7;
    reg.SaveConfig();
  }
  // Spoils the port and the index first, so what they hold afterwards can only come from
  // LoadConfig. Port 1 is neither the saved 8081 nor the default 8080. The statistics are left as
  // they are; a test that checks them sets them itself.
  void Reload() {
    panel.SetText(C::edPort, "1");
    panel.SetPresetIndex(-1);
    reg.LoadConfig();
  }
};
}  // namespace

TEST_F(RegTest, FirstRunGivesDefaultsAndZeroStatisticsAndSavingEndsIt) {
  reg.LoadConfig();
  TServerStats zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&stats, &zero, sizeof stats), 0);
  // An ordinary user's first start: a port above 1024 and the public folder,
  // made since it was missing.
  EXPECT_EQ(panel.Text(C::edPort), "8080");
  EXPECT_EQ(panel.Text(C::edServerRoot), dir.Path() + "/Public/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/Public"));
  EXPECT_EQ(panel.Text(C::edDefFileName), "index.htm;index.html");
  EXPECT_EQ(panel.Presets().at(panel.PresetIndex()), "(Domyślne)");
  EXPECT_TRUE(panel.FirstRun);

  reg.SaveConfig();
  TStoredConfig stored;
  size_t size = 0;
  ASSERT_EQ(store.ReadBinary(OSTREL_KEY, "Config", &stored, sizeof stored, &size), TRegStatus::Ok);
  EXPECT_EQ(size, 648u);
  // The panel still has FirstRun set at this point, but the saved record carries 0. That is why
  // the next load no longer counts as a first run.
  EXPECT_EQ(stored.FirstRun, 0);
  // From here zero is just a buffer for the stored statistics; its content is no longer compared.
  ASSERT_EQ(store.ReadBinary(OSTREL_KEY, "Stats", &zero, sizeof zero, &size), TRegStatus::Ok);
  EXPECT_EQ(size, 167u);
  Reload();
  EXPECT_FALSE(panel.FirstRun);
  // Neither the missing record of the first load nor the save that followed may bother the user
  // with a message.
  EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(RegTest, SavedSettingsStatisticsAndProfileIndexComeBack) {
  SaveCustom();
  std::memset(&stats, 0, sizeof stats);
  Reload();
  EXPECT_EQ(panel.Text(C::edPort), "8081");
  EXPECT_EQ(panel.PresetIndex(), 1);
  EXPECT_EQ(stats.Requests, 7u);
}

// Each case spoils one stored value after a good save. One bad value is enough to lose the whole
// configuration: port and profile index both fall back, even when only the profile index was
// damaged.
TEST_F(RegTest, MalformedValuesGiveTheDefaults) {
  struct Case {
    const char* what;
    std::function<void(TRegistryStore&)> spoil;
    bool statsKept;  // a statistics record read before the failure stays
  } cases[] = {
      {"Config of 700 bytes",
       [](TRegistryStore& s) {
         // Longer than the 648 bytes of a full record. A shorter value would be accepted and
         // filled up with defaults.
         std::string b(700, '\0');
         s.WriteBinary(OSTREL_KEY, "Config", b.data(), b.size());
       },
       true},
      {"Config of string type", [](TRegistryStore& s) { s.WriteString(OSTREL_KEY, "Config", "x"); }, true},
      {"Preset missing", [](TRegistryStore& s) { s.DeleteValue(OSTREL_KEY, "Preset"); }, true},
      {"Preset of binary type", [](TRegistryStore& s) { s.WriteBinary(OSTREL_KEY, "Preset", "\1", 1); },
       true},
      {"Stats too long",
       [](TRegistryStore& s) {
         // One byte more than the 167 of a full statistics record.
         std::string b(168, '\1');
         s.WriteBinary(OSTREL_KEY, "Stats", b.data(), b.size());
       },
       false},
  };
  for (const auto& c : cases) {
    // Saving again in each round undoes the damage of the round before, so the cases do not add
    // up.
    SaveCustom();
    c.spoil(store);
    // Memory now holds 99 and the store 7. If the statistics are read before the load fails, 7
    // replaces 99 and stays; if the statistics are themselves refused, 99 remains, so the failure
    // path does not zero them.
    stats.Requests = 99;
    Reload();
    EXPECT_EQ(panel.Text(C::edPort), "8080") << c.what;
    EXPECT_EQ(panel.PresetIndex(), 0) << c.what;
    EXPECT_EQ(stats.Requests, c.statsKept ? 7u : 99u) << c.what;
  }
}

TEST_F(RegTest, ShortRecordsFillTheirLeadingBytes) {
  SaveCustom();
  TStoredConfig c = panel.Read();
  store.WriteBinary(OSTREL_KEY, "Config", &c, 58);  // Address and Port only
  uint8_t statsHead[12] = {};
  // The low byte of a little-endian number, so the field reads as 42.
  statsHead[8] = 42;  // TotalTime
  store.WriteBinary(OSTREL_KEY, "Stats", statsHead, sizeof statsHead);
  Reload();
  EXPECT_EQ(panel.Text(C::edPort), "8081");
  EXPECT_EQ(panel.Text(C::edMaxClient), "25");  // the default after the stored part
  // The FirstRun byte lies beyond the 58 stored ones and the default record has it set, yet a
  // record that exists at all means this is not a first run.
  EXPECT_FALSE(panel.FirstRun);
  EXPECT_EQ(stats.TotalTime, 42u);
  // stats still held 7 from SaveCustom, so the 0 shows that the load overwrote it.
  EXPECT_EQ(stats.Requests, 0u);
}

TEST_F(RegTest, AutostartEntryFollowsTheSettingAtOnce) {
  reg.LoadConfig();
  panel.SetChecked(C::cbStartWithWindows, true);
  EXPECT_FALSE(autostart.Exists());  // editing alone writes nothing
  reg.SavePreset("with");
  reg.SaveConfig();
  ASSERT_TRUE(autostart.Exists());
  std::ifstream f(autostart.Path());
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(text.find("Exec=/opt/ostrel/ostrel\n"), std::string::npos);

  panel.SetChecked(C::cbStartWithWindows, false);
  reg.SavePreset("without");
  ASSERT_TRUE(reg.LoadPreset("with"));
  // This would hold whether the entry had stayed or was written again. The removal after the next
  // LoadPreset is what shows that applying a profile acts on the entry by itself, with no
  // SaveConfig.
  EXPECT_TRUE(autostart.Exists());
  ASSERT_TRUE(reg.LoadPreset("without"));  // removed before any save
  EXPECT_FALSE(autostart.Exists());
}

TEST_F(RegTest, ProfilesAreListedStoredAppliedAndDeleted) {
  reg.LoadConfig();
  panel.SetText(C::edPort, "81");
  EXPECT_TRUE(reg.SavePreset("b"));
  panel.SetText(C::edPort, "82");
  EXPECT_TRUE(reg.SavePreset("a"));
  EXPECT_TRUE(reg.SavePreset("a"));  // overwritten, not added
  std::vector<std::string> list;
  reg.ListPresets(list);
  // The two fixed entries come first, then the stored profiles in the order they were first saved,
  // not sorted: b stays ahead of a.
  EXPECT_EQ(list, (std::vector<std::string>{"(Domyślne)", "(Niestandardowe)", "b", "a"}));

  EXPECT_TRUE(reg.LoadPreset("b"));
  EXPECT_EQ(panel.Text(C::edPort), "81");
  EXPECT_TRUE(reg.LoadPreset("nobody"));  // missing: the defaults
  EXPECT_EQ(panel.Text(C::edPort), "8080");
  // A string where a profile record is expected is a failure and gives false, unlike a missing
  // profile, which counts as success with the defaults.
  store.WriteString(PRESETS_KEY, "text", "x");
  EXPECT_FALSE(reg.LoadPreset("text"));

  EXPECT_TRUE(reg.DeletePreset("b"));
  EXPECT_FALSE(reg.DeletePreset("b"));
  reg.ListPresets(list);
  // The list passed in still held four names, so ListPresets replaces its content instead of
  // appending. The unreadable value is listed too, because names are listed without regard to
  // their type.
  EXPECT_EQ(list, (std::vector<std::string>{"(Domyślne)", "(Niestandardowe)", "a", "text"}));
}

TEST_F(RegTest, FailedWritesShowOneMessageAndStillTakeTheAutostartStep) {
  std::ofstream(dir.Path() + "/blocker") << "x";
  TRegistryStore broken(dir.Path() + "/blocker/user.reg");
  TReg badReg{broken, panel, stats, autostart, ui, "/opt/ostrel/ostrel", dir.Path() + "/Public/"};
  panel.SetChecked(C::cbStartWithWindows, true);
  badReg.SaveConfig();
  // SaveConfig has several values to write and none can succeed here, but the user sees a single
  // box.
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(
      ui.Boxes[0].Text,
      "Błąd podczas zapisu konfiguracji w pliku ustawień\r\nSprawdź, czy masz wystarczające uprawnienia.");
  EXPECT_EQ(ui.Boxes[0].Title, "Ostrel");
  EXPECT_EQ(ui.Boxes[0].Icon, TMsgIcon::Error);
  EXPECT_TRUE(autostart.Exists());
  // SavePreset lets the write error out to its caller, whereas SaveConfig turns it into the
  // message above.
  EXPECT_THROW(badReg.SavePreset("x"), std::exception);
}

TEST_F(RegTest, AnAutostartEntryThatCannotBeWrittenStopsTheCaller) {
  SaveCustom();
  TStoredConfig on = panel.Read();
  // The flag is set in the record and written straight to the store, so the fixture's working
  // autostart entry is not involved.
  on.StartWithWindows = 1;
  store.WriteBinary(OSTREL_KEY, "Config", &on, sizeof on);
  std::ofstream(dir.Path() + "/blocker") << "x";
  TAutostart blocked(dir.Path() + "/blocker/ostrel.desktop");
  TReg blockedReg{store, panel, stats, blocked, ui, "/opt/ostrel/ostrel", dir.Path() + "/Public/"};
  EXPECT_THROW(blockedReg.ApplyConfig(on), std::exception);
  EXPECT_THROW(blockedReg.SaveConfig(), std::exception);
  // Inside LoadConfig the failure takes its failure path: the defaults.
  Reload();
  // Reload has just gone through the fixture's reg, whose entry can be written, so the panel held
  // the stored 8081. The change to 8080 is therefore the work of this failing load.
  blockedReg.LoadConfig();
  EXPECT_EQ(panel.Text(C::edPort), "8080");
  EXPECT_EQ(panel.PresetIndex(), 0);
}

TEST(ProposedPresetName, LowestFreeNumberUpTo255) {
  std::vector<std::string> entries = {"(Domyślne)", "(Niestandardowe)"};
  EXPECT_EQ(ProposedPresetName(entries), "Profil 0");
  for (int n = 0; n < 256; ++n) entries.push_back("Profil " + std::to_string(n));
  entries.push_back("my own");  // typed names do not count against the 256
  EXPECT_EQ(ProposedPresetName(entries), std::nullopt);
  // Two fixed entries come first, so Profil 3 sits at index 2 + 3 = 5. Removing it leaves 3 as the
  // lowest free number.
  entries.erase(entries.begin() + 2 + 3);
  EXPECT_EQ(ProposedPresetName(entries), "Profil 3");
  entries.push_back("PROFIL 3");  // the registry does not tell these apart
  EXPECT_EQ(ProposedPresetName(entries), std::nullopt);
}
