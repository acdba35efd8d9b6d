// The panel's creation, its statistics clock, profiles, commands and the
// program's end.
#include <gtest/gtest.h>

#include "tests/panel/panel_rig.h"

namespace {
using C = TControl;

const char* const kFirstRunText =
    "Serwer Ostrel został właśnie uruchomiony. Ikona w pasku powiadamiania zawsze będzie informowała Cię o "
    "aktualnym stanie programu, a także umożliwi jego kontrolę.\r\n\r\nAby otworzyć Panel sterowania, "
    "kliknij "
    "dwukrotnie ikonę lewym przyciskiem myszy.";

// Each test creates the panel itself, so a test that needs stored settings must call StoreConfig
// before Create, which reads them.
struct LifeTest : TPanelTest {
  // A stored "Config" as the program would have saved it, changed by Edit.
  void StoreConfig(const std::function<void(TStoredConfig&)>& Edit) {
    // Starting from the defaults means Edit only names the fields a test cares about. Edit runs
    // after the lines below, so it can override them: FirstRun back to 1, or a ServerRoot that
    // does not exist.
    TStoredConfig c = DefaultConfig(rig.Root());
    c.FirstRun = 0;
    SetShort(c.Port, "0");
    SetShort(c.ServerRoot, rig.Root());
    Edit(c);
    rig.Store().WriteBinary(OSTREL_KEY, "Config", &c, sizeof c);
    // Index 1 is "(Niestandardowe)", the entry the preset list shows for settings that belong to
    // no profile.
    rig.Store().WriteInteger(OSTREL_KEY, "Preset", 1);
  }
  // Reads the store afresh on each call. A status other than Ok gives nullopt, so the same helper
  // proves both that a save took place and that none did.
  std::optional<TStoredConfig> Stored() {
    TStoredConfig c;
    if (rig.Store().ReadBinary(OSTREL_KEY, "Config", &c, sizeof c) != TRegStatus::Ok) return std::nullopt;
    return c;
  }
  void StartServer() {
    panel.Create(false);
    rig.UseTestSettings();
    panel.Control().btStartClick();
    ASSERT_TRUE(panel.Control().Active());
    // Tests count the boxes from here on, so whatever creation and the start have shown is dropped
    // first.
    rig.UI.Boxes.clear();
  }
};
}  // namespace

// With no module list stored yet the bundled listing is installed, so a folder
// without an index page shows its files; a list the user emptied stays empty.
TEST_F(LifeTest, AFirstRunInstallsTheBundledListing) {
  std::filesystem::create_directories(rig.PluginsDir());
  // The module file has to be in the plugins folder before Create, because creation is what
  // installs it into the list.
  std::filesystem::copy_file(std::string(OSTREL_DIR) + "/Plugins/browser.kvd",
                             rig.PluginsDir() + "/browser.kvd");
  panel.Create(false);
  const TModulePageState& page = panel.Control().ModulePage();
  ASSERT_EQ(page.Rows.size(), 1u);
  EXPECT_EQ(page.Rows[0].File, "browser.kvd");
  EXPECT_TRUE(page.NotSelected);
  EXPECT_TRUE(rig.UI.Boxes.empty());

  // With the index page gone, GET / can only be answered with 200 by the listing module.
  std::filesystem::remove(rig.Root() + "/index.htm");
  rig.UseTestSettings();
  panel.Control().btStartClick();
  ASSERT_TRUE(panel.Control().Active());
  rig.RunLoop();
  TClient client(rig.Port());
  client.Send("GET / HTTP/1.0\r\n\r\n");
  std::string listing = client.ReadAll();
  // rfind with position 0 compares only the beginning of the text, so this is a "starts with"
  // test; the later rfind checks work the same way.
  EXPECT_EQ(listing.rfind("HTTP/1.0 200", 0), 0u) << listing;
  // Once RunLoop has been called the panel is changed through rig.Call. The server is stopped
  // before the module is removed, and the Yes is set first for a question the stop may ask.
  rig.Call([&] {
    rig.UI.Answer = TMsgResult::Yes;
    panel.Control().btStopClick();
    panel.Modules().Uninstall(0);
  });

  // The next run on the same settings: the emptied list is the user's.
  TPluginMng again(rig.Store(), rig.UI, nullptr);
  again.LoadList();
  EXPECT_EQ(again.Count(), 0);
  // The key is still present with no entries in it, which tells an emptied list from one that was
  // never stored.
  EXPECT_TRUE(rig.Store().OpenKey(PLUGINS_KEY, false));
}

TEST_F(LifeTest, FirstRunShowsDefaultsAndTheNoticeAndClosingEndsIt) {
  // Nothing is stored yet, so creation takes the default settings and treats this as a first run.
  panel.Create();
  EXPECT_EQ(TPanel::Caption(), "Ostrel 2.0  - Panel sterowania");
  EXPECT_EQ(s.Presets(), (std::vector<std::string>{"(Domyślne)", "(Niestandardowe)"}));
  EXPECT_EQ(s.PresetIndex(), 0);
  EXPECT_EQ(s.Text(C::edPort), "8080");
  EXPECT_FALSE(panel.Control().Active());
  EXPECT_EQ(panel.Control().State().State, "Serwer nieaktywny");
  ASSERT_EQ(rig.Notifier.Balloons.size(), 1u);
  EXPECT_EQ(rig.Notifier.Balloons[0].Title, "Ostrel 2.0 - Pierwsze uruchomienie.");
  EXPECT_EQ(rig.Notifier.Balloons[0].Text, kFirstRunText);
  EXPECT_EQ(rig.Notifier.Balloons[0].Icon, TNoticeIcon::Information);
  EXPECT_EQ(rig.Notifier.Balloons[0].TimeoutMs, 10000);
  // The statistics list knows the machine.
  EXPECT_EQ(panel.Statistics().List().CellText(panel.Statistics().Stats(), 0, 0, 0), "http://testhost:8080/");
  // Both addresses carry the default port 8080 although the server is not active.
  EXPECT_EQ(panel.Statistics().List().CellText(panel.Statistics().Stats(), 0, 1, 0),
            "http://192.0.2.9:8080/");

  panel.CloseProgram();
  EXPECT_TRUE(rig.FrontEnd.Quitted);
  // Must be an ASSERT: the next line dereferences the optional.
  ASSERT_TRUE(Stored());
  // The flag is saved as 0, so the next run does not show the notice again.
  EXPECT_EQ(Stored()->FirstRun, 0);
}

TEST_F(LifeTest, FirstRunNoticeIgnoresTheBalloonSetting) {
  StoreConfig([](TStoredConfig& c) {
    c.FirstRun = 1;
    c.ShowBalloons = 0;
  });
  panel.Create();
  // Proves that the stored setting was really loaded; otherwise the balloon below could come from
  // a default that allows balloons.
  EXPECT_FALSE(s.Checked(C::cbShowBaloons));
  ASSERT_EQ(rig.Notifier.Balloons.size(), 1u);
  EXPECT_EQ(rig.Notifier.Balloons[0].Text, kFirstRunText);
}

TEST_F(LifeTest, AutomaticStartAtCreation) {
  StoreConfig([](TStoredConfig& c) { c.AutoStart = 1; });
  panel.Create();
  EXPECT_TRUE(panel.Control().Active());
  // The index comes from the stored "Preset" value, not from the start.
  EXPECT_EQ(s.PresetIndex(), 1);
  EXPECT_TRUE(rig.UI.Boxes.empty());
}

// A failed automatic start ends in one error box and an inactive server; Create itself still
// returns normally.
TEST_F(LifeTest, AutomaticStartWithBadSettingsShowsItsMessage) {
  StoreConfig([](TStoredConfig& c) {
    c.AutoStart = 1;
    SetShort(c.ServerRoot, "/no/such/folder");
  });
  panel.Create();
  EXPECT_FALSE(panel.Control().Active());
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel - Błąd");
}

TEST_F(LifeTest, CloseHonoursTheLockAndAsksAboutClients) {
  StartServer();
  s.SetChecked(C::cbPreventClose, true);
  // Code 0 closes as CloseProgram does. With the lock checked and the server running it stops at
  // the error box, before any question about clients.
  panel.OstrelCommand(0);
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Aby zamknąć program, należy uprzednio wyłączyć serwer.    ");
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel - Błąd");
  EXPECT_TRUE(panel.Control().Active());
  // Without this the next close would end at the same refusal and never reach the question.
  s.SetChecked(C::cbPreventClose, false);

  rig.RunLoop();
  TClient a(rig.Port()), b(rig.Port());
  // A client's connect can return before the server has counted it, so the test waits until both
  // are known; the message below depends on the number 2.
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 2; }));
  rig.UI.Answer = TMsgResult::No;
  rig.Call([&] {
    rig.UI.Boxes.clear();
    panel.CloseProgram();
  });
  EXPECT_TRUE(rig.Call([&] { return panel.Control().Active() && !rig.FrontEnd.Quitted; }));
  auto box = rig.Call([&] { return rig.UI.Boxes.at(0); });
  EXPECT_EQ(box.Text,
            "Aktualnie do serwera podłączonych jest 2 klientów.\r\nZakończenie pracy serwera spowoduje ich "
            "odłączenie. Czy mimo to chcesz kontynuować?");
  EXPECT_EQ(box.Title, "Ostrel - Uwaga");
  EXPECT_EQ(box.Buttons, TMsgButtons::YesNo);

  rig.UI.Answer = TMsgResult::Yes;
  rig.Call([&] {
    // A recognisable value, read back from the store below to show that closing also saves the
    // statistics.
    panel.Statistics().Stats().Requests = 12;
    panel.CloseProgram();
  });
  EXPECT_TRUE(rig.Call([&] { return !panel.Control().Active() && rig.FrontEnd.Quitted; }));
  // The client sent no request, so it must see its connection end without having received a byte.
  EXPECT_TRUE(a.ReadAll().empty());  // aborted
  TServerStats stats;
  ASSERT_EQ(rig.Store().ReadBinary(OSTREL_KEY, "Stats", &stats, sizeof stats), TRegStatus::Ok);
  EXPECT_EQ(stats.Requests, 12u);
}

// Code 1 differs from code 0 in three ways: it ignores the lock, asks nothing about the connected
// client and saves nothing. It also ends through Terminated, not Quitted.
TEST_F(LifeTest, CommandCode1EndsAtOnceWithClientsAndTheLock) {
  StartServer();
  s.SetChecked(C::cbPreventClose, true);
  rig.RunLoop();
  TClient a(rig.Port());
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 1; }));
  rig.Call([&] { panel.OstrelCommand(1); });
  EXPECT_TRUE(rig.Call([&] { return rig.FrontEnd.Terminated && rig.UI.Boxes.empty(); }));
  // This also shows that starting the server does not store the settings by itself.
  EXPECT_FALSE(Stored());  // nothing saved
}

TEST_F(LifeTest, FailedSaveLeavesTheProgramRunningWithTheServerStopped) {
  StartServer();
  // The autostart entry cannot be written where a file stands.
  std::ofstream(rig.Dir() + "/autostart") << "x";
  // With this box checked the save also has to write the autostart entry, and that is the step
  // made to fail.
  s.SetChecked(C::cbStartWithWindows, true);
  panel.CloseProgram();
  // The server is stopped before the save is tried, so a failed save finds it already off.
  // Quitting depends on the save, which leaves the user able to correct the setting.
  EXPECT_FALSE(panel.Control().Active());
  EXPECT_FALSE(rig.FrontEnd.Quitted);
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel");
  EXPECT_EQ(rig.UI.Boxes[0].Icon, TMsgIcon::Error);
}

TEST_F(LifeTest, SessionEndSavesAndAsksOnlyWithClients) {
  StartServer();
  // True lets the session end, false objects to it. The server is running here but has no clients,
  // so the settings are saved without a question.
  EXPECT_TRUE(panel.ShutdownDetect());
  EXPECT_TRUE(Stored());
  EXPECT_TRUE(rig.UI.Boxes.empty());
  rig.RunLoop();
  TClient a(rig.Port());
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 1; }));
  rig.UI.Answer = TMsgResult::No;
  // With one client connected the question appears, and the No becomes the return value.
  EXPECT_FALSE(rig.Call([&] { return panel.ShutdownDetect(); }));
  auto box = rig.Call([&] { return rig.UI.Boxes.at(0); });
  EXPECT_EQ(box.Text.rfind(
                "Program wykrył zamknięcie systemu. Aktualnie do serwera podłączonych jest 1 klientów.", 0),
            0u);
  EXPECT_TRUE(rig.Call([&] { return panel.Control().Active(); }));  // the server is not stopped here
}

TEST_F(LifeTest, SettingsCommandsAndPanelCommands) {
  panel.Create(false);
  int shown = 0, hidden = 0;
  // The subscriptions are held in locals so that they last until the end of the test.
  TSubscription show = panel.ShowPanelRequested.Subscribe([&] { ++shown; });
  TSubscription hide = panel.HidePanelRequested.Subscribe([&] { ++hidden; });
  s.SetText(C::edPort, "81");
  panel.Statistics().Stats().Requests = 5;
  // Code 5 saves settings and statistics together, code 4 loads both. Port 81 and 5 requests are
  // saved, then changed in memory to 82 and 0; the load must bring back 81 and 5.
  panel.OstrelCommand(5);
  EXPECT_EQ(GetShort(Stored()->Port), "81");
  s.SetText(C::edPort, "82");
  panel.Statistics().Stats().Requests = 0;
  s.SetPresetIndex(0);
  panel.OstrelCommand(4);
  EXPECT_EQ(s.Text(C::edPort), "81");
  EXPECT_EQ(panel.Statistics().Stats().Requests, 5u);
  // The defaults change the port: the profile list shows the settings as custom.
  s.SetPresetIndex(0);
  // Code 6 applies the defaults, so the port goes from 81 to 8080.
  panel.OstrelCommand(6);
  EXPECT_EQ(s.Text(C::edPort), "8080");
  EXPECT_EQ(s.PresetIndex(), 1);
  // Codes 7 and 8 only raise the show and hide requests, each once; the listeners do the rest.
  panel.OstrelCommand(7);
  panel.OstrelCommand(8);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
  // Codes outside the known ones, negative included, are ignored: no box and no end of the
  // program.
  for (int other : {-1, 9, 31}) panel.OstrelCommand(other);
  EXPECT_TRUE(rig.UI.Boxes.empty());
  EXPECT_FALSE(rig.FrontEnd.Quitted || rig.FrontEnd.Terminated);
}

// Code 2 is the button also while the server runs: it goes through the start
// (the messages pumped first), and the running server stays as it is.
TEST_F(LifeTest, StartCommandWhileRunningIsTheButtonAndChangesNothing) {
  StartServer();
  std::string port = panel.Control().ShownPort();
  int pumps = rig.FrontEnd.Pumps;
  size_t logged = rig.Logged().size();
  panel.OstrelCommand(2);
  EXPECT_GT(rig.FrontEnd.Pumps, pumps);
  // A real second start would have logged another start event.
  EXPECT_EQ(rig.Logged().size(), logged);
  EXPECT_TRUE(panel.Control().Active());
  EXPECT_EQ(panel.Control().ShownPort(), port);
  EXPECT_TRUE(rig.UI.Boxes.empty());
}

TEST_F(LifeTest, ClockRefreshesOnlyTheStatisticsPages) {
  StartServer();
  int refreshes = 0;
  TSubscription listener = panel.Statistics().Changed.Subscribe([&] { ++refreshes; });
  // No statistics page is chosen yet: the tick still counts the second but raises no refresh.
  panel.Statistics().TimerTimer();
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(panel.Statistics().Stats().SessionTime, 1u);
  // A minute elsewhere: the first refresh takes the minute's bytes as one interval.
  for (int i = 0; i < 59; ++i) panel.Statistics().TimerTimer();
  // Sixty ticks have now passed, 1 + 59, so SessionTime is 60.
  panel.Statistics().Stats().SessionSent = 6000;
  panel.Statistics().SetMenuIndex(8);
  // Choosing the page refreshes at once, without waiting for the next tick.
  EXPECT_EQ(refreshes, 1);
  // The rate is the mean of the last two intervals: (6000 + 0) / 2 = 3000. The average covers the
  // whole session: 6000 / 60 = 100.
  EXPECT_EQ(panel.Statistics().Stats().SendRate, 3000u);
  EXPECT_EQ(panel.Statistics().Stats().AvgSendRate, 100u);
  panel.Statistics().TimerTimer();
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(panel.Statistics().Stats().SendRate, 3000u);  // (0 + 6000) / 2
  // Only the fixed beginning and end are compared, as the number and size depend on what has been
  // logged.
  EXPECT_EQ(panel.Statistics().EventCountLabel().rfind("• zawiera ", 0), 0u);
  EXPECT_EQ(panel.Statistics().EventSizeLabel().substr(panel.Statistics().EventSizeLabel().size() - 3),
            "KB.");

  panel.Statistics().ClearStats();
  // One tick after clearing must give exactly one second, in the session and in the total, so both
  // were reset.
  panel.Statistics().TimerTimer();
  EXPECT_EQ(panel.Statistics().List().CellText(panel.Statistics().Stats(), 1, 0, 1), "00:00:01 ");
  EXPECT_EQ(panel.Statistics().Stats().TotalTime, 1u);
}

TEST_F(LifeTest, UpdateCheckWaitsForTheHiddenPanelAndRunsOnce) {
  panel.Create(false);
  int checks = 0;
  rig.FrontEnd.Visible = true;
  rig.FrontEnd.OnCheckForUpdate = [&] {
    ++checks;
    // The failure must stay silent, and the attempt still counts as the one check of this run: the
    // second tick with the panel hidden does not try again.
    throw std::runtime_error("offline");
  };
  panel.tmUpdateTimer();
  // A tick while the panel is visible only postpones the check; it does not use it up.
  EXPECT_EQ(checks, 0);
  rig.FrontEnd.Visible = false;
  panel.tmUpdateTimer();
  panel.tmUpdateTimer();
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(rig.UI.Boxes.empty());
}

// The check may open a window, which runs rounds of its own: it must not run
// inside the timer's round.
TEST_F(LifeTest, UpdateTimerRunsTheCheckAfterItsRound) {
  panel.UpdateInterval = std::chrono::milliseconds(5);
  panel.Create(false);
  std::vector<bool> inRound;
  rig.FrontEnd.OnCheckForUpdate = [&] { inRound.push_back(rig.Reactor().InRound()); };
  // The bound of 200 rounds makes a timer that never fires fail the comparison below instead of
  // hanging the test.
  for (int i = 0; i < 200 && inRound.empty(); ++i) rig.Reactor().RunOnce(10);
  // Comparing the whole vector checks two things: there was exactly one check, and it ran outside
  // a round.
  EXPECT_EQ(inRound, std::vector<bool>{false});
  for (int i = 0; i < 5; ++i) rig.Reactor().RunOnce(10);
  EXPECT_EQ(inRound.size(), 1u);  // once per run
}

TEST_F(LifeTest, MessagesArePumpedOnlyOutsideRounds) {
  StartServer();
  // The start click in StartServer has already pumped, so the count begins again here.
  rig.FrontEnd.Pumps = 0;
  rig.UI.Answer = TMsgResult::No;
  panel.Control().btStopClick();  // a click: the front end's own event
  EXPECT_EQ(rig.FrontEnd.Pumps, 1);
  // From inside a round a pump would nest rounds: it is skipped.
  rig.Reactor().Post([&] { panel.Control().btStopClick(); });
  rig.Reactor().RunOnce(0);
  EXPECT_EQ(rig.FrontEnd.Pumps, 1);
  // Deferred work runs after the round: a command code closes as a click does.
  s.SetChecked(C::cbPreventClose, false);
  rig.Reactor().Defer([&] { panel.OstrelCommand(0); });
  rig.Reactor().RunOnce(0);
  // One pump from the direct click and one from the deferred close. The answer is still No, but
  // with no client connected the close asks nothing.
  EXPECT_EQ(rig.FrontEnd.Pumps, 2);
  EXPECT_TRUE(rig.FrontEnd.Quitted);
}

TEST_F(LifeTest, EventsPageOpensTheViewerAndEmptiesTheLog) {
  panel.Create(false);
  panel.btStatsShowClick();  // nothing logged yet: no file
  // An empty log gives a message instead of opening the viewer.
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Dziennik zdarzeń programu jest pusty.");
  EXPECT_FALSE(panel.Events().Visible());

  rig.UseTestSettings();
  panel.Control().btStartClick();
  int opened = 0;
  TSubscription viewer = panel.Events().ShowRequested.Subscribe([&] { ++opened; });
  panel.btStatsShowClick();
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(panel.Events().RowCount(), 1);
  EXPECT_EQ(panel.Events().Row(0).Text.rfind("Serwer został pomyślnie uruchomiony.", 0), 0u);
  EXPECT_EQ(panel.Statistics().EventCountLabel(), "• zawiera      1 zdarzeń;");
  // While the viewer is open, the stop's event reaches it at once.
  rig.UI.Answer = TMsgResult::Yes;
  panel.Control().btStopClick();
  // The newest event is row 0: the stop's event takes the place of the start's, which moves down.
  EXPECT_EQ(panel.Events().Row(0).Text, "Serwer został zatrzymany.");

  rig.UI.Answer = TMsgResult::No;
  rig.UI.Boxes.clear();
  panel.Statistics().SetMenuIndex(9);
  panel.btClearEventsClick();
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Czy na pewno chcesz wyczyścić dziennik zdarzeń?  ");
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel - Ostrzeżenie");
  EXPECT_EQ(rig.UI.Boxes[0].Icon, TMsgIcon::Warning);
  EXPECT_EQ(rig.UI.Boxes[0].Buttons, TMsgButtons::YesNo);
  // Both events, the start and the stop, are still there after the No.
  EXPECT_EQ(rig.Log().EventLogCount(), 2);
  rig.UI.Answer = TMsgResult::Yes;
  panel.btClearEventsClick();
  EXPECT_EQ(rig.Log().EventLogSize(), 0);
  // The label follows the clearing at once, with no clock tick in between.
  EXPECT_EQ(panel.Statistics().EventCountLabel(), "• zawiera      0 zdarzeń;");
}

TEST_F(LifeTest, SavingAProfileProposesTheLowestFreeName) {
  panel.Create(false);
  // An empty optional stands for a cancelled input.
  rig.UI.Input = std::nullopt;
  // Despite its name, this click saves the current settings as a profile. The prompt is recorded
  // among the boxes and the proposed name in InputDefaults.
  panel.Profiles().btLoadPresetClick();
  EXPECT_EQ(rig.UI.InputDefaults, (std::vector<std::string>{"Profil 0"}));
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Title, "PYV Serwer - Zapis profilu");
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Zapisz aktualny profil ustawień jako:");
  EXPECT_EQ(s.Presets().size(), 2u);  // cancelled: nothing saved

  rig.UI.Input = "Praca";
  panel.Profiles().btLoadPresetClick();
  EXPECT_EQ(s.Presets(), (std::vector<std::string>{"(Domyślne)", "(Niestandardowe)", "Praca"}));
  // The new profile is added after the two fixed entries and becomes the selected one.
  EXPECT_EQ(s.PresetIndex(), 2);

  std::vector<std::string> full = {"(Domyślne)", "(Niestandardowe)"};
  // Takes every name from "Profil 0" to "Profil 255". SetPresets changes only the shown list, so
  // the search for a free name goes by that list and not by the store.
  for (int n = 0; n < 256; ++n) full.push_back("Profil " + std::to_string(n));
  s.SetPresets(full);
  rig.UI.Boxes.clear();
  panel.Profiles().btLoadPresetClick();
  // The single box is the warning, so the name prompt was not shown.
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Pamięć profili zapełniona\r\nUsuń zbędne profile.");
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Uwaga");
  EXPECT_EQ(rig.UI.Boxes[0].Icon, TMsgIcon::Warning);
}

TEST_F(LifeTest, ChoosingAndDeletingProfiles) {
  panel.Create(false);
  // A port other than the default 8080, so that the checks below can tell the profile from the
  // defaults.
  s.SetText(C::edPort, "8081");
  rig.UI.Input = "Praca";
  panel.Profiles().btLoadPresetClick();
  // A string where a profile's data is expected makes an entry that is listed but cannot be
  // loaded.
  rig.Store().WriteString(PRESETS_KEY, "Zepsuty", "x");
  std::vector<std::string> list;
  // The list is read again from the store to pick up the new entry: "Praca" is index 2 and
  // "Zepsuty" index 3.
  panel.Reg().ListPresets(list);
  s.SetPresets(list);

  panel.Profiles().cbPresetClick(0);
  EXPECT_EQ(s.Text(C::edPort), "8080");
  EXPECT_EQ(s.PresetIndex(), 0);  // applied without marking
  panel.Profiles().cbPresetClick(2);
  EXPECT_EQ(s.Text(C::edPort), "8081");
  EXPECT_EQ(s.PresetIndex(), 2);
  panel.Profiles().cbPresetClick(3);  // unreadable: back to the defaults
  EXPECT_EQ(s.PresetIndex(), 0);
  EXPECT_EQ(s.Text(C::edPort), "8080");
  // The custom entry has no stored settings behind it, so choosing it leaves the controls as they
  // are.
  panel.Profiles().cbPresetClick(1);
  EXPECT_EQ(s.Text(C::edPort), "8080");
  panel.Profiles().cbPresetClick(99);  // no such entry: nothing is applied
  EXPECT_EQ(s.PresetIndex(), -1);
  EXPECT_EQ(s.Text(C::edPort), "8080");

  // Deleting applies the defaults with tracking on: a changed control marks.
  panel.Profiles().cbPresetClick(2);
  // Deleting index 2 takes the port from 8081 to 8080, and that change moves the selection to 1,
  // whereas choosing the defaults through cbPresetClick(0) ends at 0.
  panel.Profiles().btDeletePresetClick();
  EXPECT_EQ(s.Presets(), (std::vector<std::string>{"(Domyślne)", "(Niestandardowe)", "Zepsuty"}));
  EXPECT_EQ(s.Text(C::edPort), "8080");
  EXPECT_EQ(s.PresetIndex(), 1);
  s.SetPresetIndex(1);
  panel.Profiles().btDeletePresetClick();  // the fixed entries cannot be deleted
  EXPECT_EQ(s.Presets().size(), 3u);
}
