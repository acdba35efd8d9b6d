// Starting and stopping the server, its started and stopped events, and the
// state the views show.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/tools/ctrlTools.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlReport.h"
#include "panel/ctrlText.h"
#include "interfaces/ctrlUserInterface.h"

namespace {
using C = TControl;
constexpr auto STATS_INTERVAL = std::chrono::milliseconds(1000);

const char* const ROOT_INVALID =
    "Niepoprawna ścieżka głównego folderu serwera.\r\nNależy podać ścieżkę do istniejącego folderu, na "
    "przykład \"c:\\www\" ";
const char* const DEFFILE_INVALID =
    "Niepoprawna nazwa domyślnej nazwy dokumentu.\r\nNależy podać porpawną nazwę, na przykład \"index.htm\"";
const char* const MAXCLIENT_INVALID =
    "Niepoprawna maksymalna liczba jednoczesnych połączeń.\r\nNależy wprowadzić poprawną liczbę naturalną."
    "\r\n(0 - nieograniczona liczba połączeń)";
const char* const ADDRESS_INVALID =
    "Niepoprawny adres sieciowy serwera.\r\nNależy wprowadzić adres bez oznaczenia protokołu.";
const char* const START_FAILED =
    "Próba uruchomienia serwera zakończyła się błędem krytycznym.\r\nWięcej informacji w dzienniku zdarzeń.";
const char* const STOPPED = "Serwer został zatrzymany.";

std::string Printf(const char* Pattern, const std::string& A, const std::string& B = "") {
  char buf[1024];
  std::snprintf(buf, sizeof buf, Pattern, A.c_str(), B.c_str());
  return buf;
}
}  // namespace

void TPanel::btStartClick() {
  Pump();
  if (!ValidateSettings()) return;
  try {
    FServer->SetPort(Trim(FSettings.Text(C::edPort)));
    FillServerConfig(FServer->Config);
    FServer->ParseDefaultDocuments();
    // The started event runs inside Start, as soon as the socket listens.
    FServer->Start();
    FModules.StartModules();
  } catch (const std::exception& e) {
    FUI.MessageBox(START_FAILED, "Ostrel", TMsgIcon::Error);
    FReporter.ReportEvent(3, "", OneLineMessage(e.what()));
  }
}

bool TPanel::FailValidation(const char* Message) {
  FUI.MessageBox(Message, "Ostrel - Błąd", TMsgIcon::Warning);
  return false;
}

bool TPanel::ValidateSettings() {
  FSettings.SetText(C::edPort, std::to_string(ReadDecimal(Trim(FSettings.Text(C::edPort)), 80)));
  FSettings.SetText(C::edServerRoot, IncludeBackslash(FSettings.Text(C::edServerRoot)));
  if (!DirectoryExists(Trim(FSettings.Text(C::edServerRoot)))) return FailValidation(ROOT_INVALID);
  const std::string& docs = FSettings.Text(C::edDefFileName);
  if (docs.empty() || docs.find('.') == std::string::npos) return FailValidation(DEFFILE_INVALID);
  std::optional<int32_t> max = ReadDecimal(FSettings.Text(C::edMaxClient));
  if (!max || *max < 0) return FailValidation(MAXCLIENT_INVALID);
  if (FSettings.Text(C::cbAddress).find("http://") != std::string::npos) return FailValidation(ADDRESS_INVALID);
  return true;
}

void TPanel::FillServerConfig(TServerConfig& Config) const {
  Config.ServerAddr = Trim(FSettings.Text(C::cbAddress));
  Config.AdminMail = Trim(FSettings.Text(C::edAdminMail));
  Config.AllowOutsideRoot = FSettings.Checked(C::cbOnlyRoot);
  Config.LocalOnly = FSettings.Checked(C::cbOnlyLocalhost);
  Config.OneConnPerIP = FSettings.Checked(C::cbMaxClient);
  Config.DefFileName = Trim(FSettings.Text(C::edDefFileName));
  std::string root = Trim(FSettings.Text(C::edServerRoot));
  if (!root.empty() && root.back() == '/') root.pop_back();
  Config.ServerRoot = root;
  int64_t max = ReadDecimal(FSettings.Text(C::edMaxClient), DEFAULT_MAX_CLIENT);
  Config.MaxClient = int32_t(std::min<int64_t>(std::llabs(max), INT32_MAX));
  Config.ServerName = Trim(FSettings.Text(C::edServerName));
  if (Config.ServerName.empty()) Config.ServerName = Config.ServerAddr;
}

void TPanel::btStopClick() {
  Pump();
  if (FUI.MessageBox("Czy na pewno chcesz wyłączyć serwer?    ", "Ostrel - Ostrzeżenie", TMsgIcon::Warning,
                     TMsgButtons::YesNo) == TMsgResult::Yes)
    FServer->Stop();
}

std::string TPanel::ShownPort() const {
  std::string bound = FServer->BoundPort();
  return bound.empty() ? FServer->Port() : bound;
}

std::string TPanel::ServerAddressList() const {
  const char* const item = "\r\n • http://";
  std::vector<std::string> ips = IpAddresses();
  std::string text = " • http://" + HostName();
  if (ips.size() == 1) {
    text = ips[0];
  } else {
    for (const auto& ip : ips) text += item + ip;
  }
  const std::string& addr = FServer->Config.ServerAddr;
  if (text.find(addr) == std::string::npos) text += item + addr;
  return text;
}

void TPanel::ServerServerStarted() {
  ResetSession(FStats);
  FServerActive = true;
  if (!FTimer) FTimer = FReactor.AddTimer(STATS_INTERVAL, [this] { TimerTimer(); }, true);
  std::string port = ShownPort();
  FReporter.ReportEvent(1, "", Printf("Serwer został pomyślnie uruchomiony. [%s:%s]", FServer->Config.ServerAddr, port));
  FReporter.ShowNotice("Serwer został pomyślnie uruchomiony na porcie " + port +
                           ".\r\nAdresy, pod którymi dostępny jest serwer:\r\n" + ServerAddressList(),
                       NOTICE_INFORMATION);
  UpdateServerState();
  RefreshStats(true);
}

void TPanel::ServerServerStopped() {
  FModules.StopModules();
  FServerActive = false;
  UpdateServerState();
  if (FTimer) FReactor.CancelTimer(FTimer);
  FTimer = 0;
  FReporter.ReportEvent(1, "", STOPPED);
  FReporter.ShowNotice(STOPPED, NOTICE_INFORMATION);
  RefreshStats(true);
}

void TPanel::UpdateServerState() {
  bool a = FServerActive;
  FSettings.SetLocked(a);
  FState.Active = a;
  FState.SettingsEnabled = !a;
  FState.StopEnabled = a;
  const TPluginEntry* module = FSelectedModule >= 0 ? FModules.Entry(FSelectedModule) : nullptr;
  FState.ModuleButtonsEnabled = !a && module;
  if (a) {
    FState.State = Printf("Serwer uruchomiony na porcie %s", ShownPort());
    FState.Status = Printf("Adres serwera to %s", FServer->Config.ServerAddr);
  } else {
    FState.State = "Serwer nieaktywny";
    FState.Status = "Aby uzyskać pomoc, wciśnij F1";
  }
  static const int os = GetOSVersion();  // asked at every connection; fixed for the run
  FState.TrayIcon = (a ? 1 : 0) + (os >= 2 && os <= 4 ? 2 : 0);

  FState.PluginNotSelected = FSelectedModule < 0;
  if (FSelectedModule < 0) {
    FState.PluginName = FState.PluginVersion = FState.PluginCopyright = "";
    FState.PluginDescription = FState.PluginContact = "";
  } else if (module) {
    char version[32];
    std::snprintf(version, sizeof version, "Wersja %d.%d", int(module->Version) / 10, int(module->Version) % 10);
    FState.PluginName = GetShort(module->Name);
    FState.PluginVersion = version;
    FState.PluginCopyright = GetShort(module->Copyright);
    FState.PluginDescription = GetShort(module->Description);
    FState.PluginContact = GetShort(module->Contact);
  }
  if (OnStateChanged) OnStateChanged();
}
