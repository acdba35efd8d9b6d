// Server control: validation, the server's settings, start, stop and state.
#include <gtest/gtest.h>

#include <optional>

#include "tests/panel/panel_rig.h"

namespace {
using C = TControl;

// The message texts are compared whole, so the \r\n line ends and the blank after the closing
// quote count: a change of wording in the program has to be repeated here character for character.
const char* const kRootMsg =
    "Niepoprawna ścieżka głównego folderu serwera.\r\nNależy podać ścieżkę do istniejącego folderu, na "
    "przykład \"/srv/www\" ";
const char* const kDocMsg =
    "Niepoprawna nazwa domyślnej nazwy dokumentu.\r\nNależy podać poprawną nazwę, na przykład \"index.htm\"";
const char* const kMaxMsg =
    "Niepoprawna maksymalna liczba jednoczesnych połączeń.\r\nNależy wprowadzić poprawną liczbę naturalną."
    "\r\n(0 - nieograniczona liczba połączeń)";
// A prefix only: the tests append the reason, read from the last event in the log, so the box and
// the log are held to the same words.
const std::string kStartFailed =
    "Próba uruchomienia serwera zakończyła się błędem krytycznym.\r\nWięcej informacji w dzienniku zdarzeń."
    "\r\n\r\nPowód: ";
const char* const kAddrMsg =
    "Niepoprawny adres sieciowy serwera.\r\nNależy wprowadzić adres bez oznaczenia protokołu.";

// Each test gets a created panel that is not yet started, the rig's own settings, and empty lists
// of boxes and balloons. Tests change single controls through s and then act through
// panel.Control().
struct ControlTest : TPanelTest {
  void SetUp() override {
    panel.Create(false);
    rig.UseTestSettings();
    // Cleared last, so that whatever Create or the settings may have shown is not counted: the
    // tests expect exact numbers of boxes and balloons.
    rig.UI.Boxes.clear();
    rig.Notifier.Balloons.clear();
  }
};
}  // namespace

// Each row spoils or varies one control of otherwise valid settings and calls the validation
// directly, without a start. A row with a message must give false and exactly one box; a row
// without one must give true and no box.
TEST_F(ControlTest, EachInvalidSettingIsRefusedWithItsMessage) {
  struct Case {
    TControl control;
    std::string text;
    const char* message;  // null: accepted
  } cases[] = {
      {C::edServerRoot, "", kRootMsg},
      {C::edServerRoot, "/no/such/folder", kRootMsg},
      {C::edDefFileName, "index", kDocMsg},
      {C::edDefFileName, "", kDocMsg},
      {C::edDefFileName, "index;main.htm", nullptr},  // one name with a dot is enough
      {C::edMaxClient, "-1", kMaxMsg},
      {C::edMaxClient, "x", kMaxMsg},
      {C::edMaxClient, "0", nullptr},
      {C::cbAddress, "http://example.org", kAddrMsg},
      {C::cbAddress, "example.org:8080", nullptr},
  };
  for (const auto& c : cases) {
    // Set anew in each round because ValidateSettings writes to the controls as well as reading
    // them; PortAndRootAreRewrittenBeforeTheChecks shows it for the port and the root.
    rig.UseTestSettings();
    std::string before = s.Text(c.control);
    s.SetText(c.control, c.text);
    rig.UI.Boxes.clear();
    EXPECT_EQ(panel.Control().ValidateSettings(), c.message == nullptr) << c.text;
    if (c.message) {
      // ASSERT, not EXPECT: the lines below index Boxes[0], which must not be reached when the
      // list is empty.
      ASSERT_EQ(rig.UI.Boxes.size(), 1u) << c.text;
      EXPECT_EQ(rig.UI.Boxes[0].Text, c.message);
      EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel - Błąd");
      EXPECT_EQ(rig.UI.Boxes[0].Icon, TMsgIcon::Warning);
    } else {
      EXPECT_TRUE(rig.UI.Boxes.empty()) << c.text;
    }
    // Puts the varied control back, after the last row too, so that the start below is refused on
    // account of edMaxClient alone.
    s.SetText(c.control, before);
  }
  // A refused start starts nothing.
  s.SetText(C::edMaxClient, "-1");
  panel.Control().btStartClick();
  EXPECT_FALSE(panel.Control().Active());
}

// Validation repairs the port field instead of refusing it: "8a0" loses its letter and becomes
// "80", " 0012 " loses blanks and leading zeros and becomes "12", and an empty field becomes "80".
// A minus sign is kept, though: APortOutsideTheRangeIsAFailedStart finds "-1" in the logged
// reason.
TEST_F(ControlTest, PortAndRootAreRewrittenBeforeTheChecks) {
  struct Case {
    const char *port, *expected;
  } cases[] = {{"8a0", "80"}, {" 0012 ", "12"}, {"", "80"}, {"8080", "8080"}};
  for (const auto& c : cases) {
    s.SetText(C::edPort, c.port);
    EXPECT_TRUE(panel.Control().ValidateSettings()) << c.port;
    // Read from the control itself, since the corrected text is written back where the user sees
    // it.
    EXPECT_EQ(s.Text(C::edPort), c.expected);
  }
  // The field ends in a slash after validation, while the server's ServerRoot has none;
  // StartFillsTheServersSettingsAndReportsIt checks that other half.
  EXPECT_EQ(s.Text(C::edServerRoot), rig.Root() + "/");
}

// Follows one start from the controls to each place that reports it: the server's config, the
// statistics, the panel state, the tray, the balloon and the log. The port is read back after the
// start because the expected texts are built from it.
TEST_F(ControlTest, StartFillsTheServersSettingsAndReportsIt) {
  s.SetText(C::edServerRoot, rig.Root() + "/");
  s.SetText(C::cbAddress, "myhost");
  // Left empty on purpose: ServerName must then be taken from the address, which is why "myhost"
  // is expected for both below.
  s.SetText(C::edServerName, "");
  // The blanks on both sides must be gone in the config's AdminMail.
  s.SetText(C::edAdminMail, " ja@example.org ");
  s.SetText(C::edMaxClient, "0");
  s.SetChecked(C::cbOnlyLocalhost, true);
  // Values other than zero, so that a reset can be seen: a start takes the session's time from 50
  // to 0 but leaves the total at 70.
  panel.Statistics().Stats().SessionTime = 50;
  panel.Statistics().Stats().TotalTime = 70;
  panel.Control().btStartClick();
  ASSERT_TRUE(panel.Control().Active());
  const TServerConfig& c = panel.Server().Config();
  EXPECT_EQ(c.ServerRoot, rig.Root());  // without the trailing separator
  EXPECT_EQ(c.ServerName, "myhost");
  EXPECT_EQ(c.ServerAddr, "myhost");
  EXPECT_EQ(c.AdminMail, "ja@example.org");
  EXPECT_EQ(c.MaxClient, 0);
  EXPECT_TRUE(c.LocalOnly);
  // Not set in this test, so it comes from the rig's settings; the server receives the names as a
  // list, one entry for each.
  EXPECT_EQ(c.DefDocs, (std::vector<std::string>{"index.htm", "index.html"}));
  EXPECT_EQ(panel.Statistics().Stats().SessionTime, 0u);
  EXPECT_EQ(panel.Statistics().Stats().TotalTime, 70u);

  std::string port = panel.Control().ShownPort();
  EXPECT_NE(port, "0");
  const TServerState& st = panel.Control().State();
  EXPECT_EQ(st.State, "Serwer uruchomiony na porcie " + port);
  EXPECT_EQ(st.Status, "Adres serwera to myhost");
  EXPECT_FALSE(st.SettingsEnabled);
  EXPECT_TRUE(st.StopEnabled);
  // An odd icon number means running. ViewsHearTheStatesThatChanged relies on the same pairing,
  // with the running icon one above the stopped one.
  EXPECT_EQ(panel.Control().Tray().Icon % 2, 1);
  EXPECT_FALSE(panel.Control().Tray().StartEnabled);
  EXPECT_TRUE(panel.Control().Tray().StopEnabled);
  EXPECT_FALSE(s.Enabled(C::edPort));
  // The rig listens on 127.0.0.1 alone: the notice names that address, not
  // the machine's others, which would not answer.
  ASSERT_EQ(rig.Notifier.Balloons.size(), 1u);
  EXPECT_EQ(rig.Notifier.Balloons[0].Title, "Ostrel 2.0 - Informacja");
  // A single address stands on a line of its own without a bullet; the bulleted form is tried in
  // AddressListOfTheStartNotice.
  EXPECT_EQ(rig.Notifier.Balloons[0].Text, "Serwer został pomyślnie uruchomiony na porcie " + port +
                                               ".\r\nAdresy, pod którymi dostępny jest serwer:\r\nhttp://"
                                               "127.0.0.1:" +
                                               port + "/");
  EXPECT_EQ(st.LocalUrl, "http://127.0.0.1:" + port + "/");
  EXPECT_EQ(st.LanUrl, "");  // the rig listens on 127.0.0.1 only
  // The log names the configured address, myhost, while the balloon and LocalUrl name the address
  // listened on, 127.0.0.1. The two come from different settings and must not be mixed up.
  EXPECT_TRUE(Contains(rig.Logged(), "Ostrel|Serwer został pomyślnie uruchomiony. [myhost:" + port + "]"));
}

// Where the server listens decides the addresses shown: none on the network
// for a loopback address, the one address when a single one is chosen.
TEST(ServerUrls, FollowTheListeningAddress) {
  // One IPv4 and one IPv6 address, passed in as arguments, so the result does not depend on the
  // computer running the test. When listening everywhere, the network URL takes the first of them,
  // 192.0.2.9.
  const std::vector<std::string> ips = {"192.0.2.9", "2001:db8::5"};
  struct Case {
    const char *listen, *local, *lan;
  } cases[] = {
      {"", "http://localhost:81/", "http://192.0.2.9:81/"},
      {"localhost", "http://localhost:81/", ""},
      {"127.0.0.1", "http://127.0.0.1:81/", ""},
      {"::1", "http://[::1]:81/", ""},
      {"192.0.2.9", "http://192.0.2.9:81/", "http://192.0.2.9:81/"},
      {"2001:db8::5", "http://[2001:db8::5]:81/", "http://[2001:db8::5]:81/"},
  };
  for (const Case& c : cases) {
    // The pair is the URL for this computer, then the one for the network; an empty second part
    // means that the server cannot be reached from the network.
    auto [local, lan] = ServerUrls(c.listen, "81", ips, "myhost");
    EXPECT_EQ(local, c.local) << c.listen;
    EXPECT_EQ(lan, c.lan) << c.listen;
  }
  // Listening everywhere with no address known, the network URL falls back on the host name.
  EXPECT_EQ(ServerUrls("", "81", {}, "myhost").second, "http://myhost:81/");
}

// Every line is an address a browser takes: scheme, port, IPv6 in brackets.
TEST_F(ControlTest, AddressListOfTheStartNotice) {
  struct Case {
    std::vector<std::string> ips;
    const char* serverAddr;
    const char* port;
    const char* text;
  } cases[] = {
      {{}, "localhost", "8080", " • http://testhost:8080/\r\n • http://localhost:8080/"},
      {{"10.0.0.1"}, "10.0.0.1", "8080", "http://10.0.0.1:8080/"},
      {{"10.0.0.1"}, "10.0.0.1", "80", "http://10.0.0.1/"},
      {{"10.0.0.1", "10.0.0.2"},
       "10.0.0.2",
       "8081",
       " • http://testhost:8081/\r\n • http://10.0.0.1:8081/\r\n • http://10.0.0.2:8081/"},
      {{"10.0.0.1", "2001:db8::1"},
       "testhost",
       "8080",
       " • http://testhost:8080/\r\n • http://10.0.0.1:8080/\r\n • http://[2001:db8::1]:8080/"},
      {{"10.0.0.1"}, "::1", "8080", "http://10.0.0.1:8080/\r\n • http://[::1]:8080/"},
      {{"10.0.0.1"}, "name:81", "8080", "http://10.0.0.1:8080/\r\n • http://name:81/"},
  };
  for (const auto& c : cases) {
    s.SetText(C::edPort, c.port);
    rig.Machine.Addresses = c.ips;
    // Copied, changed and set back whole, so that ServerAddr is the one setting that differs from
    // row to row.
    TServerConfig config = panel.Server().Config();
    config.ServerAddr = c.serverAddr;
    panel.Server().SetConfig(config);
    EXPECT_EQ(panel.Control().ServerAddressList(), c.text) << c.serverAddr;
  }
  // Served on one address, the list names that one alone, as the statistics do.
  rig.Machine.Addresses = {"10.0.0.1", "10.0.0.2"};
  s.SetText(C::edPort, "8080");
  const struct {
    std::string listen, text;
    std::vector<std::string> hosts;
  } served[] = {
      {"localhost", "http://localhost:8080/", {"localhost"}},
      {"10.0.0.2", "http://10.0.0.2:8080/", {"10.0.0.2"}},
      {"::1", "http://[::1]:8080/", {"::1"}},
      {"",
       " • http://testhost:8080/\r\n • http://10.0.0.1:8080/\r\n • http://10.0.0.2:8080/\r\n • "
       "http://name:81/",
       {"testhost", "10.0.0.1", "10.0.0.2"}},
  };
  for (const auto& c : served) {
    panel.Server().SetAddr(c.listen);
    EXPECT_EQ(panel.Control().ServerAddressList(), c.text) << c.listen;
    // AddressList gives bare hosts and the port apart: "::1" has no brackets here, and the
    // configured "name:81" is not among the hosts even when the text list shows it.
    EXPECT_EQ(panel.Control().AddressList(), std::make_pair(c.hosts, std::string("8080"))) << c.listen;
  }
}

TEST_F(ControlTest, FailedStartShowsTheMessageAndLogsTheReasonOnOneLine) {
  // Takes a loopback port first, so that the panel's start must fail. The port in sa stays 0,
  // which lets the system pick a free one; getsockname then tells which it was.
  int blocker = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  listen(blocker, 1);
  socklen_t len = sizeof sa;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&sa), &len);
  // sin_port is in network byte order; without ntohs the panel would be given a different port,
  // one that may well be free.
  s.SetText(C::edPort, std::to_string(ntohs(sa.sin_port)));
  panel.Control().btStartClick();
  // Closed only after the click: released earlier, the port would be free and the start could
  // succeed.
  close(blocker);
  EXPECT_FALSE(panel.Control().Active());
  std::vector<TEventRecord> records = rig.Records();
  ASSERT_FALSE(records.empty());
  const TEventRecord& e = records.back();
  // The box itself says why, in the words of the log.
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, kStartFailed + GetShort(e.Text));
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel");
  EXPECT_EQ(rig.UI.Boxes[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(e.Level, 3);
  EXPECT_EQ(GetShort(e.Source), "Ostrel");  // the log's name for the program itself
  // The box spreads over several lines, but the reason it quotes must not contain a line break,
  // since it is also an entry in the log.
  EXPECT_EQ(GetShort(e.Text).find_first_of("\r\n"), std::string::npos);
  // The error balloon of a level-3 event.
  ASSERT_FALSE(rig.Notifier.Balloons.empty());
  EXPECT_EQ(rig.Notifier.Balloons.back().Icon, TNoticeIcon::Error);
}

// Below 1024 the box also says what to do. The port is held by another socket
// first, so the start fails whoever runs the test: refused to an ordinary
// user, in use for root.
TEST_F(ControlTest, AFailedStartBelow1024SaysToTakeAHigherPort) {
  int blocker = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 1023;
  // Goes down from 1023 until a port can be bound. EACCES ends the search too: an ordinary user is
  // refused the port, and the panel's own start will be refused likewise. errno is looked at only
  // after a failed bind, when it is meaningful.
  while (port > 600) {
    sa.sin_port = htons(uint16_t(port));
    if (bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 || errno == EACCES) break;
    --port;
  }
  listen(blocker, 1);
  s.SetText(C::edPort, std::to_string(port));
  panel.Control().btStartClick();
  close(blocker);
  EXPECT_FALSE(panel.Control().Active());
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  const std::string& text = rig.UI.Boxes[0].Text;
  // rfind with position 0 asks whether the text starts with the prefix. The reason after it
  // differs with the user, so it is not compared.
  EXPECT_EQ(text.rfind(kStartFailed, 0), 0u) << text;
  EXPECT_NE(
      text.find("\r\n\r\nPorty poniżej 1024 może otwierać tylko administrator systemu. Wpisz na stronie "
                "\"Połączenia\" port 1024 lub wyższy, na przykład 8080, i uruchom serwer ponownie."),
      std::string::npos)
      << text;

  // From 1024 on the advice would mislead.
  rig.UI.Boxes.clear();
  // Outside the range of ports, so this start fails without a blocking socket, and the box must
  // come without the advice.
  s.SetText(C::edPort, "70000");
  panel.Control().btStartClick();
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text.find("Porty poniżej"), std::string::npos);
}

TEST_F(ControlTest, APortOutsideTheRangeIsAFailedStart) {
  // 70000 would listen on 4464, and 0 on any port: neither is the port asked for.
  struct Case {
    const char* port;
    bool allowZero;
  } cases[] = {{"70000", false}, {"65536", false}, {"-1", false}, {"0", false}};
  for (const auto& c : cases) {
    // Set before the click, since it decides whether the text "0" is a valid port.
    panel.Control().AllowPortZero = c.allowZero;
    s.SetText(C::edPort, c.port);
    rig.UI.Boxes.clear();
    panel.Control().btStartClick();
    EXPECT_FALSE(panel.Control().Active()) << c.port;
    // Asked of the server as well as of the control: a socket left open behind an inactive panel
    // would pass the check above.
    EXPECT_FALSE(panel.Server().Listening()) << c.port;
    std::vector<TEventRecord> records = rig.Records();
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(rig.UI.Boxes.size(), 1u) << c.port;
    EXPECT_EQ(rig.UI.Boxes[0].Text, kStartFailed + GetShort(records.back().Text));
    EXPECT_EQ(records.back().Level, 3);
    // The reason must name the port as typed, for example "portu: 70000", not the number it would
    // wrap round to.
    EXPECT_NE(GetShort(records.back().Text).find(std::string("portu: ") + c.port), std::string::npos)
        << GetShort(records.back().Text);
  }
  // Port 0 where it is allowed: the system's choice.
  panel.Control().AllowPortZero = true;
  // The same text that failed in the last row above; AllowPortZero alone makes the difference.
  s.SetText(C::edPort, "0");
  panel.Control().btStartClick();
  EXPECT_TRUE(panel.Control().Active());
}

// A missing value gives 60, but a stored 0 stays 0 and is not taken for missing. The value is
// rewritten between starts of the same panel, so one remembered from an earlier start would be
// noticed.
TEST_F(ControlTest, ClientTimeoutComesFromTheRegistryAtEachStart) {
  struct Case {
    std::optional<int32_t> stored;
    uint32_t expected;
  } cases[] = {{std::nullopt, 60}, {2, 2}, {0, 0}};
  for (const auto& c : cases) {
    // Deleted first, so that the row without a value does not depend on what the store held
    // before.
    rig.Store().DeleteValue(OSTREL_KEY, "ClientTimeout");
    if (c.stored) rig.Store().WriteInteger(OSTREL_KEY, "ClientTimeout", *c.stored);
    panel.Control().btStartClick();
    ASSERT_TRUE(panel.Control().Active());
    EXPECT_EQ(panel.Server().Config().ClientTimeout, c.expected);
    // Stopped at the server rather than with the button, which would ask a question first; the
    // next round needs a fresh start to read the registry again.
    panel.Server().Stop();
  }
  // Another type of value: the default.
  rig.Store().WriteString(OSTREL_KEY, "ClientTimeout", "5");
  // The string "5" is not converted to a number: the result is 60, not 5.
  panel.Control().btStartClick();
  EXPECT_EQ(panel.Server().Config().ClientTimeout, 60u);
}

TEST_F(ControlTest, StopAsksFirstAlsoThroughCommandCode3) {
  panel.Control().btStartClick();
  ASSERT_TRUE(panel.Control().Active());
  rig.UI.Boxes.clear();
  // Set before the command, because the rig's UI answers the question at once with this value.
  rig.UI.Answer = TMsgResult::No;
  panel.OstrelCommand(3);
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Czy na pewno chcesz wyłączyć serwer?    ");
  EXPECT_EQ(rig.UI.Boxes[0].Title, "Ostrel - Ostrzeżenie");
  EXPECT_EQ(rig.UI.Boxes[0].Buttons, TMsgButtons::YesNo);
  EXPECT_TRUE(panel.Control().Active());

  rig.UI.Answer = TMsgResult::Yes;
  rig.Notifier.Balloons.clear();
  panel.Control().btStopClick();
  EXPECT_FALSE(panel.Control().Active());
  EXPECT_FALSE(panel.Server().Listening());
  EXPECT_EQ(panel.Control().State().State, "Serwer nieaktywny");
  EXPECT_EQ(panel.Control().State().Status, "Aby uzyskać pomoc, wciśnij F1");
  EXPECT_TRUE(s.Enabled(C::edPort));
  ASSERT_EQ(rig.Notifier.Balloons.size(), 1u);
  EXPECT_EQ(rig.Notifier.Balloons[0].Text, "Serwer został zatrzymany.");
  EXPECT_TRUE(Contains(rig.Logged(), "Ostrel|Serwer został zatrzymany."));
  // Stopped, the stop command is still the button: it asks, and Yes changes
  // nothing.
  rig.UI.Boxes.clear();
  // Counted beforehand to show that confirming a stop on a stopped server adds no second
  // "zatrzymany" entry to the log.
  size_t logged = rig.Logged().size();
  panel.OstrelCommand(3);
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Czy na pewno chcesz wyłączyć serwer?    ");
  EXPECT_FALSE(panel.Control().Active());
  EXPECT_EQ(rig.Logged().size(), logged);
}

// Follows one module through installing, selecting, starting, stopping and removing. The buttons
// need both a selected module and a stopped server.
TEST_F(ControlTest, ModuleButtonsAndInformationFollowTheSelection) {
  panel.Control().SetSelectedModule(0);  // nothing installed: nothing to show
  EXPECT_FALSE(panel.Control().ModulePage().ButtonsEnabled);
  std::string probe = rig.Dir() + "/panelprobe.kvd";
  std::filesystem::copy_file(std::string(OSTREL_TEST_MODULES) + "/panelprobe.kvd", probe);
  panel.Modules().Install(probe, true);
  // A reference, not a copy: the checks below see each later change without asking for the page
  // again. Installing alone fills Rows; the details appear once the row is selected.
  const TModulePageState& page = panel.Control().ModulePage();
  EXPECT_EQ(page.Rows, (std::vector<TModuleRow>{{"Sonda", "panelprobe.kvd"}}));
  panel.Control().SetSelectedModule(0);
  EXPECT_TRUE(page.ButtonsEnabled);
  EXPECT_FALSE(page.NotSelected);
  EXPECT_EQ(page.Name, "Sonda");
  EXPECT_EQ(page.Version, "Wersja 1.2");
  EXPECT_EQ(page.Copyright, "(c) Testy");
  EXPECT_EQ(page.Description, "Zapisuje komunikaty");
  EXPECT_EQ(page.Contact, "testy@localhost");
  panel.Control().btStartClick();
  EXPECT_FALSE(page.ButtonsEnabled);  // locked while the server runs
  rig.UI.Answer = TMsgResult::Yes;
  panel.Control().btStopClick();
  // The selection outlasts the run, so the buttons come back without selecting the module again.
  EXPECT_TRUE(page.ButtonsEnabled);
  // Removed, the list is reloaded and the selection goes with it.
  panel.Modules().Uninstall(0);
  EXPECT_TRUE(page.Rows.empty());
  EXPECT_TRUE(page.NotSelected);
  EXPECT_EQ(page.Name, "");
  EXPECT_FALSE(page.ButtonsEnabled);
}

// Removing a module leaves nothing selected, so a second click cannot remove
// the module that took its row; installing one clears the selection too.
TEST_F(ControlTest, AfterUninstallAndInstallNoModuleIsSelected) {
  const std::string plugins = std::string(OSTREL_DIR) + "/Plugins/";
  panel.Modules().Install(plugins + "asp.kvd", true);
  panel.Modules().Install(plugins + "spawner.kvd", true);
  const TModulePageState& page = panel.Control().ModulePage();
  ASSERT_EQ(page.Rows.size(), 2u);
  // A copy of the name, taken before the removal: the rows are rebuilt and this module moves from
  // row 1 to row 0.
  std::string kept = page.Rows[1].Name;
  panel.Control().SetSelectedModule(0);
  ASSERT_FALSE(page.NotSelected);

  panel.Control().btPluginRemoveClick();
  ASSERT_EQ(page.Rows.size(), 1u);
  // -1 stands for no selection. Had the index stayed 0, it would now point at the module that
  // moved up.
  EXPECT_EQ(page.Selected, -1);
  EXPECT_TRUE(page.NotSelected);
  EXPECT_FALSE(page.ButtonsEnabled);
  rig.UI.Boxes.clear();
  panel.Control().btPluginRemoveClick();  // the second click
  ASSERT_EQ(page.Rows.size(), 1u);
  EXPECT_EQ(page.Rows[0].Name, kept);
  ASSERT_EQ(rig.UI.Boxes.size(), 1u);
  // The second click ends in this notice and not in a removal; together with the unchanged row it
  // shows that nothing was taken away.
  EXPECT_EQ(rig.UI.Boxes[0].Text, "Przed wywołaniem tej funkcji należy zaznaczyć moduł.  ");

  // Selected again first, so that the cleared selection below is the work of adding a module and
  // not a leftover of the removal.
  panel.Control().SetSelectedModule(0);
  panel.Control().btPluginAddClick(plugins + "asp.kvd");
  EXPECT_EQ(page.Rows.size(), 2u);
  EXPECT_TRUE(page.NotSelected);
}

// The window, the tray and a third view all hear the states they show, each
// only when it changed; every state is current when the first one hears.
TEST_F(ControlTest, ViewsHearTheStatesThatChanged) {
  // Stands for a view: it notes what it is told, in order, so the test can check the number of
  // notices as well as their content.
  struct TView {
    std::vector<std::string> Banners;
    std::vector<int> Icons;
    int Pages = 0;
  } window, tray;
  // Declared after the two views, so it is destroyed before them: the handlers hold pointers to
  // window and tray. Each view adds three subscriptions in a row, so the first three belong to
  // window.
  std::vector<TSubscription> subs;
  TServerControl& control = panel.Control();
  for (TView* v : {&window, &tray}) {
    subs.push_back(control.ServerStateChanged.Subscribe([v, &control](const TServerState& st) {
      v->Banners.push_back(st.State);
      // Checked inside the handler: the tray's state must already match when the server's state is
      // announced, whichever notice goes out first.
      EXPECT_EQ(control.Tray().StopEnabled, st.Active);  // already current
    }));
    subs.push_back(control.TrayChanged.Subscribe([v](const TTrayState& t) { v->Icons.push_back(t.Icon); }));
    subs.push_back(control.ModulePageChanged.Subscribe([v](const TModulePageState&) { ++v->Pages; }));
  }

  control.UpdateServerState();  // nothing changed: nobody is told
  control.btStartClick();
  ASSERT_TRUE(control.Active());
  std::string running = "Serwer uruchomiony na porcie " + control.ShownPort();
  rig.UI.Answer = TMsgResult::Yes;
  control.btStopClick();
  for (TView* v : {&window, &tray}) {
    // Exactly two entries: the start and the stop. A third would mean that UpdateServerState
    // announced a state that had not changed.
    EXPECT_EQ(v->Banners, (std::vector<std::string>{running, "Serwer nieaktywny"}));
    ASSERT_EQ(v->Icons.size(), 2u);
    EXPECT_EQ(v->Icons[0] - v->Icons[1], 1);  // running, then stopped
    EXPECT_EQ(v->Pages, 0);                   // no module selected: the page showed the same throughout
  }
  // A view that goes hears nothing more; the others still do.
  subs.erase(subs.begin(), subs.begin() + 3);
  // One more start after window's three subscriptions are gone: its list stays at two banners,
  // while tray's grows to three.
  control.btStartClick();
  EXPECT_EQ(window.Banners.size(), 2u);
  EXPECT_EQ(tray.Banners.size(), 3u);
}
