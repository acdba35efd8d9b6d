// Starting and stopping the server, its started and stopped events, and the
// states the views show.
#include "panel/ctrlServerControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <tuple>

#include "core/ctrlServer.h"
#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlReg.h"
#include "panel/ctrlReport.h"
#include "panel/ctrlSettings.h"
#include "panel/ctrlStatistics.h"
#include "panel/ctrlText.h"
#include "platform/ctrlOsVersion.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

namespace {
using C = TControl;
// The period of the statistics timer, which runs from the started event to the stopped one.
constexpr auto STATS_INTERVAL = std::chrono::milliseconds(1000);

const char* const ROOT_INVALID =
    "Niepoprawna ścieżka głównego folderu serwera.\r\nNależy podać ścieżkę do istniejącego folderu, na "
    "przykład \"/srv/www\" ";
const char* const DEFFILE_INVALID =
    "Niepoprawna nazwa domyślnej nazwy dokumentu.\r\nNależy podać poprawną nazwę, na przykład \"index.htm\"";
const char* const MAXCLIENT_INVALID =
    "Niepoprawna maksymalna liczba jednoczesnych połączeń.\r\nNależy wprowadzić poprawną liczbę naturalną."
    "\r\n(0 - nieograniczona liczba połączeń)";
const char* const ADDRESS_INVALID =
    "Niepoprawny adres sieciowy serwera.\r\nNależy wprowadzić adres bez oznaczenia protokołu.";
const char* const START_FAILED =
    "Próba uruchomienia serwera zakończyła się błędem krytycznym.\r\nWięcej informacji w dzienniku zdarzeń.";
const char* const STOPPED = "Serwer został zatrzymany.";
const char* const LOW_PORT_ADVICE =
    "Porty poniżej 1024 może otwierać tylko administrator systemu. Wpisz na stronie \"Połączenia\" port 1024 "
    "lub wyższy, na przykład 8080, i uruchom serwer ponownie.";

// The box says why itself: the log and the balloon come after it is closed.
std::string StartFailedText(const std::string& Reason, const std::string& Port) {
  std::string text = std::string(START_FAILED) + "\r\n\r\nPowód: " + Reason;
  int64_t number = ReadDecimal(Port, 0);
  // An unreadable port reads as 0 and gets no advice; 80 gets it, 1024 and 8080 do not.
  if (number > 0 && number < 1024) text += "\r\n\r\n" + std::string(LOW_PORT_ADVICE);
  return text;
}

// Pattern may hold one or two %s; with one, B is ignored. A result over 1023 bytes is cut to fit
// the buffer.
std::string Printf(const char* Pattern, const std::string& A, const std::string& B = "") {
  char buf[1024];
  std::snprintf(buf, sizeof buf, Pattern, A.c_str(), B.c_str());
  return buf;
}
}  // namespace

// Hooks() runs while the members are still being built. That works because it reads none of them
// and only captures this; the hooks do their work later, when the server raises its events.
TServerControl::TServerControl(TReactor& Reactor, TPanelSettings& Settings, TStatistics& Statistics,
                               TPluginMng& Modules, TPanelReporter& Reporter, TUserInterface& UI,
                               TFrontEnd& FrontEnd, const TMachineInfo& Machine, TRegistryStore& Store,
                               std::string DataDir)
    : FReactor(Reactor),
      FSettings(Settings),
      FStatistics(Statistics),
      FModules(Modules),
      FReporter(Reporter),
      FUI(UI),
      FFrontEnd(FrontEnd),
      FMachine(Machine),
      FStore(Store),
      FServer({.Reactor = Reactor,
               .Stats = Statistics.Stats(),
               .DataDir = std::move(DataDir),
               .Reporter = &Reporter,
               .Modules = &Modules,
               .Hooks = Hooks()}) {
  // The modules whose calls may block answer on threads of their own.
  Modules.SetLoop([&Reactor](std::function<void()> Task) { Reactor.PostFromAnyThread(std::move(Task)); });
}

// The timer's task holds this, so it must not stay in the reactor after the object is gone.
TServerControl::~TServerControl() { StopClock(); }

TServerHooks TServerControl::Hooks() {
  TServerHooks hooks;
  hooks.OnServerStarted = [this](THttpServer&) { ServerServerStarted(); };
  hooks.OnServerStopped = [this](THttpServer&) { ServerServerStopped(); };
  hooks.OnClientConnect = [this](THttpServer&, THttpConnection& c, uint16_t) { ServerClientConnect(c); };
  hooks.OnClientDisconnect = [this](THttpServer&, THttpConnection& c, uint16_t) {
    ServerClientDisconnect(c);
  };
  return hooks;
}

// FTimer is 0 while no timer runs, so a second call does nothing and a later start can add a new
// one.
void TServerControl::StopClock() {
  if (FTimer) FReactor.CancelTimer(FTimer);
  FTimer = 0;
}

// Checks the panel, hands port, address and configuration to the server, then starts it. An
// exception from any step in the try block ends in one message box and one level 3 event.
void TServerControl::btStartClick() {
  Pump(FFrontEnd, FReactor);
  if (!ValidateSettings()) return;
  try {
    std::string port = Trim(FSettings.Text(C::edPort));
    // The system would wrap a larger number silently and listen elsewhere.
    int64_t number = ReadDecimal(port, -1);
    // Text that is no number reads as -1 and is refused with the rest. 0 passes only with
    // AllowPortZero, 65535 is the last port accepted.
    if (number < (AllowPortZero ? 0 : 1) || number > 65535)
      throw std::runtime_error("Nieprawidłowy numer portu: " + port + " (dozwolone 1-65535)");
    FServer.SetPort(port);
    std::string listen = Trim(FSettings.Text(C::cbListen));
    FServer.SetAddr(listen.empty() ? "0.0.0.0" : listen);
    // Starts from the server's present configuration, so the fields FillServerConfig does not set
    // keep their values.
    TServerConfig config = FServer.Config();
    FillServerConfig(config);
    config.ClientTimeout = ClientTimeoutSetting(FStore);
    FServer.SetConfig(std::move(config));
    // The started event runs inside Start, as soon as the socket listens.
    FServer.Start();
    // Comes after Start, so ServerServerStarted has already reset the session and informed the
    // views when the modules start.
    FModules.StartModules(FServer.Config().ServerRoot);
  } catch (const std::exception& e) {
    std::string reason = OneLineMessage(e.what());
    FUI.MessageBox(StartFailedText(reason, Trim(FSettings.Text(C::edPort))), "Ostrel", TMsgIcon::Error);
    FReporter.ReportEvent(3, "", reason);
  }
}

bool TServerControl::FailValidation(const char* Message) {
  FUI.MessageBox(Message, "Ostrel - Błąd", TMsgIcon::Warning);
  return false;
}

// Besides checking, this rewrites two fields: the port becomes a plain number and the root folder
// gets its closing separator. The first failed check shows its message and ends the start; the
// rewritten fields stay.
bool TServerControl::ValidateSettings() {
  // A port that cannot be read becomes 80. A readable one out of range, such as 70000, passes here
  // and is refused in btStartClick.
  FSettings.SetText(C::edPort, std::to_string(ReadDecimal(Trim(FSettings.Text(C::edPort)), 80)));
  FSettings.SetText(C::edServerRoot, IncludeBackslash(FSettings.Text(C::edServerRoot)));
  if (!DirectoryExists(Trim(FSettings.Text(C::edServerRoot)))) return FailValidation(ROOT_INVALID);
  const std::string& docs = FSettings.Text(C::edDefFileName);
  if (docs.empty() || docs.find('.') == std::string::npos) return FailValidation(DEFFILE_INVALID);
  // Empty, not a number or too large for 32 bits all give no value here; 0 is valid and means no
  // limit.
  std::optional<int32_t> max = ReadDecimal(FSettings.Text(C::edMaxClient));
  if (!max || *max < 0) return FailValidation(MAXCLIENT_INVALID);
  if (FSettings.Text(C::cbAddress).find("http://") != std::string::npos)
    return FailValidation(ADDRESS_INVALID);
  return true;
}

// Copies the panel's fields into Config, trimmed. The port, the listening address and
// ClientTimeout are not among them; btStartClick sets those itself.
void TServerControl::FillServerConfig(TServerConfig& Config) const {
  Config.ServerAddr = Trim(FSettings.Text(C::cbAddress));
  Config.AdminMail = Trim(FSettings.Text(C::edAdminMail));
  Config.AllowOutsideRoot = FSettings.Checked(C::cbOnlyRoot);
  Config.LocalOnly = FSettings.Checked(C::cbOnlyLocalhost);
  Config.OneConnPerIP = FSettings.Checked(C::cbMaxClient);
  Config.DefFileName = Trim(FSettings.Text(C::edDefFileName));
  std::string root = Trim(FSettings.Text(C::edServerRoot));
  // "/" itself keeps its separator: empty would be the working folder.
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  Config.ServerRoot = root;
  int64_t max = ReadDecimal(FSettings.Text(C::edMaxClient), DEFAULT_MAX_CLIENT);
  // Worked out in 64 bits and capped before the cast: 3000000000 gives 2147483647 instead of
  // wrapping to a negative number.
  Config.MaxClient = int32_t(std::min<int64_t>(std::llabs(max), INT32_MAX));
  Config.ServerName = Trim(FSettings.Text(C::edServerName));
  // The server name falls back to the server address, so this must follow the line that sets
  // ServerAddr.
  if (Config.ServerName.empty()) Config.ServerName = Config.ServerAddr;
}

// Only asks and stops. Flag, views and timer change in ServerServerStopped, which the server calls
// through its hook.
void TServerControl::btStopClick() {
  Pump(FFrontEnd, FReactor);
  if (FUI.MessageBox("Czy na pewno chcesz wyłączyć serwer?    ", "Ostrel - Ostrzeżenie", TMsgIcon::Warning,
                     TMsgButtons::YesNo) == TMsgResult::Yes)
    FServer.Stop();
}

// The port the server reports, not the one in the panel: when port 0 was asked for, the system
// picks the number.
std::string TServerControl::ShownPort() const { return FServer.ActualPort(); }

// While the server is stopped there is no actual port, so the one typed in the panel is used.
std::string TServerControl::UrlPort() const {
  return FServerActive ? ShownPort() : Trim(FSettings.Text(C::edPort));
}

// The address lines of the started notice. One listening address gives one bare URL; otherwise the
// host name and the machine's addresses are listed.
std::string TServerControl::ServerAddressList() const {
  const std::string port = UrlPort();
  // Served on one address: the machine's others would not answer.
  const std::string listen = ListenAddressOf(FServer.Addr());
  // For an address that is not empty ServedHosts returns exactly one host, so front() has an
  // element and the empty list and name passed here are not used.
  if (!listen.empty()) return HttpUrl(ServedHosts(listen, {}, "").front(), port);
  const char* const item = "\r\n • ";
  std::vector<std::string> ips = FMachine.IpAddresses();
  std::string text = " • " + HttpUrl(FMachine.HostName(), port);
  // A single address replaces the host name line and stands without a bullet. With two addresses
  // the text has three lines, with none just the host name.
  if (ips.size() == 1) {
    text = HttpUrl(ips[0], port);
  } else {
    for (const auto& ip : ips) text += item + HttpUrl(ip, port);
  }
  const std::string& addr = FServer.Config().ServerAddr;
  // The configured address is added only if the text does not hold it yet. An empty one is found
  // at position 0, so it adds no line.
  if (text.find(addr) == std::string::npos) text += item + HttpUrl(addr, port);
  return text;
}

// Numeric addresses only, the IPv6 ones last.
std::vector<std::string> TServerControl::ListenChoices() const {
  std::vector<std::string> list = FMachine.IpAddresses();
  std::vector<std::string> v6 = FMachine.Ipv6Addresses();
  list.insert(list.end(), v6.begin(), v6.end());
  return list;
}

std::vector<std::string> TServerControl::AddressChoices() const {
  std::vector<std::string> list = FMachine.IpAddresses();
  list.insert(list.begin(), {"localhost", FMachine.HostName()});
  return list;
}

// Runs inside FServer.Start(). The flag must be set before the address list is built, since
// UrlPort would otherwise give the panel's port, and before UpdateServerState, which takes every
// state from it.
void TServerControl::ServerServerStarted() {
  ResetSession(FStatistics.Stats());
  FServerActive = true;
  // A timer that is still running is kept; a second one would refresh the statistics twice a
  // second.
  if (!FTimer)
    FTimer = FReactor.AddTimer(
        STATS_INTERVAL, [this] { FStatistics.TimerTimer(); }, TReactor::Repeating);
  std::string port = ShownPort();
  // Level 1 reaches only the log, as ReportEvent raises notices from level 2 up. That is why the
  // notice is sent separately.
  FReporter.ReportEvent(
      1, "", Printf("Serwer został pomyślnie uruchomiony. [%s:%s]", FServer.Config().ServerAddr, port));
  FReporter.ShowNotice("Serwer został pomyślnie uruchomiony na porcie " + port +
                           ".\r\nAdresy, pod którymi dostępny jest serwer:\r\n" + ServerAddressList(),
                       NOTICE_INFORMATION);
  UpdateServerState();
  FStatistics.RefreshStats(true);
}

// The counterpart of ServerServerStarted. The flag is cleared before UpdateServerState, which
// unlocks the settings and enables the start button from it.
void TServerControl::ServerServerStopped() {
  FModules.StopModules();
  FServerActive = false;
  UpdateServerState();
  StopClock();
  FReporter.ReportEvent(1, "", STOPPED);
  FReporter.ShowNotice(STOPPED, NOTICE_INFORMATION);
  FStatistics.RefreshStats(true);
}

std::pair<std::string, std::string> ServerUrls(const std::string& Listen, const std::string& Port,
                                               const std::vector<std::string>& Ips,
                                               const std::string& HostName) {
  if (Listen.empty()) return {HttpUrl("localhost", Port), HttpUrl(Ips.empty() ? HostName : Ips[0], Port)};
  if (Listen == LISTEN_THIS_COMPUTER) return {HttpUrl("localhost", Port), ""};
  // Matches the whole 127.x.x.x range by its prefix, but of IPv6 only the exact text "::1".
  const bool loopback = Listen.rfind("127.", 0) == 0 || Listen == "::1";
  return {HttpUrl(Listen, Port), loopback ? "" : HttpUrl(Listen, Port)};
}

// With no Listen address the host name comes first, then Ips in their order, so the result is
// never empty.
std::vector<std::string> ServedHosts(const std::string& Listen, const std::vector<std::string>& Ips,
                                     const std::string& HostName) {
  if (Listen == LISTEN_THIS_COMPUTER) return {"localhost"};
  if (!Listen.empty()) return {Listen};
  std::vector<std::string> hosts = Ips;
  hosts.insert(hosts.begin(), HostName);
  return hosts;
}

std::pair<std::vector<std::string>, std::string> TServerControl::AddressList() const {
  return {ServedHosts(ListenAddressOf(FServer.Addr()), FMachine.IpAddresses(), FMachine.HostName()),
          UrlPort()};
}

// Builds the three states the views show from the members, compares them with the last ones and
// notifies only for those that differ. Calling it without a change therefore notifies nobody, and
// whatever alters FServerActive or FModulePage must call it afterwards.
void TServerControl::UpdateServerState() {
  bool a = FServerActive;
  FSettings.SetLocked(a);

  TServerState state;
  state.Active = a;
  state.SettingsEnabled = !a;
  state.StopEnabled = a;
  if (a) {
    state.State = Printf("Serwer uruchomiony na porcie %s", ShownPort());
    state.Status = Printf("Adres serwera to %s", FServer.Config().ServerAddr);
    std::string port = ShownPort();
    std::tie(state.LocalUrl, state.LanUrl) =
        ServerUrls(ListenAddressOf(FServer.Addr()), port, FMachine.IpAddresses(), FMachine.HostName());
  } else {
    state.State = "Serwer nieaktywny";
    state.Status = "Aby uzyskać pomoc, wciśnij F1";
  }

  static const int os = GetOSVersion();  // asked at every connection; fixed for the run
  TTrayState tray;
  // Bit 0 is the running server, bit 1 a system version from 2 to 4: running on version 3 gives
  // icon 3, stopped on version 5 gives 0.
  tray.Icon = (a ? 1 : 0) + (os >= 2 && os <= 4 ? 2 : 0);
  tray.StartEnabled = !a;
  tray.StopEnabled = a;

  // ShowPluginInfo.
  TModulePageState page = FModulePage;
  const TPluginEntry* module = page.Selected >= 0 ? FModules.Entry(page.Selected) : nullptr;
  // Modules can be changed only while the server is stopped, and only with a row selected that
  // still has an entry.
  page.ButtonsEnabled = !a && module;
  page.NotSelected = page.Selected < 0;
  if (page.Selected < 0) {
    page.Name = page.Version = page.Copyright = page.Description = page.Contact = "";
  } else if (module) {
    char version[32];
    // The version is stored in tenths: 25 is shown as "2.5".
    std::snprintf(version, sizeof version, "Wersja %d.%d", int(module->Version) / 10,
                  int(module->Version) % 10);
    page.Name = GetShort(module->Name);
    page.Version = version;
    page.Copyright = GetShort(module->Copyright);
    page.Description = GetShort(module->Description);
    page.Contact = GetShort(module->Contact);
  }

  // Every state is current before the first listener hears of any.
  bool stateChanged = !(state == FState), trayChanged = !(tray == FTray),
       pageChanged = FRowsChanged || !(page == FModulePage);
  // Cleared before the notifications, so a listener that calls back into this method does not
  // announce the same rows again.
  FRowsChanged = false;
  FState = std::move(state);
  FTray = tray;
  FModulePage = std::move(page);
  if (stateChanged) ServerStateChanged.Notify(FState);
  if (trayChanged) TrayChanged.Notify(FTray);
  if (pageChanged) ModulePageChanged.Notify(FModulePage);
}

// A negative Index means no selection; UpdateServerState then clears the module's details.
void TServerControl::SetSelectedModule(int Index) {
  FModulePage.Selected = Index;
  UpdateServerState();
}

void TServerControl::ModulesReloaded() {
  std::vector<TModuleRow> rows;
  for (int i = 0; i < FModules.Count(); ++i) {
    const TPluginEntry* e = FModules.Entry(i);
    rows.push_back({GetShort(e->Name), GetShort(e->ModuleFile)});
  }
  // The rows are not compared again below: tell the listeners here.
  FRowsChanged = FRowsChanged || rows != FModulePage.Rows;
  FModulePage.Rows = std::move(rows);
  // A row number kept across the reload would name another module, whose
  // removal asks nothing.
  FModulePage.Selected = -1;
  UpdateServerState();
}

// The module page's buttons.

int TServerControl::SelectedModuleOrSay() {
  Pump(FFrontEnd, FReactor);
  // Read after Pump, so a selection changed meanwhile is the one used. The entry is looked up too,
  // because an index alone does not prove the module is still there.
  int index = FModulePage.Selected;
  if (index < 0 || !FModules.Entry(index)) {
    FUI.MessageBox("Przed wywołaniem tej funkcji należy zaznaczyć moduł.  ", "Ostrel - Informacja",
                   TMsgIcon::Information);
    return -1;
  }
  return index;
}

void TServerControl::btPluginRemoveClick() {
  int index = SelectedModuleOrSay();
  if (index >= 0) FModules.Uninstall(index);
}

void TServerControl::btPluginConfigClick() {
  int index = SelectedModuleOrSay();
  // Guarded shows an error from the module's dialog as a message instead of letting it leave the
  // click.
  if (index >= 0) Guarded(FUI, [&] { FModules.ShowModuleConfig(index); });
}

void TServerControl::btPluginInfoClick() {
  int index = SelectedModuleOrSay();
  if (index >= 0) Guarded(FUI, [&] { FModules.ShowModuleInfo(index); });
}

void TServerControl::btPluginAddClick(const std::string& File) {
  // An empty name means no file was chosen, so there is nothing to install or report.
  if (File.empty()) return;
  Guarded(FUI, [&] { FModules.Install(File, true); });
}
