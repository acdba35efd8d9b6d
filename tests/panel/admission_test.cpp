// Client admission over real sockets on the loopback interface; 127.0.0.2
// stands for a client on another machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/panel/panel_rig.h"

namespace {
using C = TControl;
const std::string kProbe = std::string(OSTREL_TEST_MODULES) + "/panelprobe.kvd";
const std::string kRemoteReason = "Zdalne połączenia z serwerem zostały tymczasowo zablokowane.";

struct AdmissionTest : TPanelTest {
  void SetUp() override {
    panel.Create(false);
    rig.UseTestSettings();
  }
  void Start() {
    rig.RunLoop();
    rig.Call([&] { panel.Control().btStartClick(); });
    ASSERT_TRUE(rig.Call([&] { return panel.Control().Active(); }));
  }
  uint32_t Stat(TUInt32 TServerStats::*Field) {
    return rig.Call([&] { return uint32_t(panel.Statistics().Stats().*Field); });
  }
  int Clients() {
    return rig.Call([&] { return panel.Server().ClientCount(); });
  }
  bool LoggedEvent(const std::string& Event) {
    return rig.WaitFor([&] { return Contains(rig.Logged(), Event); });
  }
};

bool Is503(const std::string& Response) {
  return Response.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0) == 0;
}
}  // namespace

TEST_F(AdmissionTest, LocalOnlyAdmits127001AndRefusesEveryOtherAddress) {
  s.SetChecked(C::cbOnlyLocalhost, true);
  Start();
  TClient remote(rig.Port(), "127.0.0.2");
  ASSERT_TRUE(remote.Connected);
  std::string refused = remote.ReadAll();
  EXPECT_TRUE(Is503(refused)) << refused;
  EXPECT_NE(refused.find(kRemoteReason), std::string::npos);
  EXPECT_TRUE(LoggedEvent("127.0.0.2|Rozłączony."));
  EXPECT_FALSE(Contains(rig.Call([&] { return rig.Logged(); }), "127.0.0.2|Nowe połączenie."));

  TClient local(rig.Port());
  local.Send("GET / HTTP/1.0\r\n\r\n");
  std::string served = local.ReadAll();
  EXPECT_EQ(served.rfind("HTTP/1.0 200", 0), 0u) << served;
  EXPECT_TRUE(LoggedEvent("127.0.0.1|Nowe połączenie."));
}

namespace {
// A global IPv6 address of this machine other than ::1; empty when it has none.
std::string OtherIpv6Address() {
  std::vector<std::string> all = TLocalMachine().Ipv6Addresses();
  return all.empty() ? std::string() : all.front();
}
}  // namespace

// Listening on every address: ::1 is this computer, as 127.0.0.1 is; another
// IPv6 address of this machine stands for a client elsewhere.
TEST_F(AdmissionTest, LocalOnlyAdmitsIPv6LoopbackAndRefusesOtherIPv6Addresses) {
  s.SetChecked(C::cbOnlyLocalhost, true);
  s.SetText(C::cbListen, "");
  Start();
  TClient local(rig.Port(), nullptr, "::1");
  ASSERT_TRUE(local.Connected);
  local.Send("GET / HTTP/1.0\r\n\r\n");
  std::string served = local.ReadAll();
  EXPECT_EQ(served.rfind("HTTP/1.0 200", 0), 0u) << served;
  EXPECT_TRUE(LoggedEvent("::1|Nowe połączenie."));

  const std::string other = OtherIpv6Address();
  if (other.empty()) GTEST_SKIP() << "no IPv6 address besides ::1";
  TClient remote(rig.Port(), other.c_str(), other.c_str());
  ASSERT_TRUE(remote.Connected);
  std::string refused = remote.ReadAll();
  EXPECT_TRUE(Is503(refused)) << refused;
  EXPECT_NE(refused.find(kRemoteReason), std::string::npos);
  EXPECT_TRUE(LoggedEvent(other + "|Rozłączony."));
}

// One connection per address holds for IPv6 clients too.
TEST_F(AdmissionTest, OneConnectionPerIPv6Address) {
  s.SetChecked(C::cbMaxClient, true);
  s.SetText(C::cbListen, "");
  Start();
  TClient first(rig.Port(), nullptr, "::1");
  ASSERT_TRUE(first.Connected);
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 1; }));
  TClient second(rig.Port(), nullptr, "::1");
  EXPECT_TRUE(Is503(second.ReadAll()));
  // 127.0.0.1 is another address than ::1.
  TClient v4(rig.Port());
  v4.Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(v4.ReadAll().find("hello"), std::string::npos);
}

// The refusal page may be too long to leave at once; a request that arrives
// meanwhile is dropped, not served after it.
TEST_F(AdmissionTest, ARefusedClientsRequestIsNeverServed) {
  std::ofstream(rig.DataDir() + "/503.tpl") << "<p>refused</p>" << std::string(4 << 20, ' ');
  s.SetChecked(C::cbOnlyLocalhost, true);
  Start();
  TClient remote(rig.Port(), "127.0.0.2");
  ASSERT_TRUE(remote.Connected);
  remote.Send("GET /index.htm HTTP/1.0\r\n\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // read by the server before the page left
  std::string refused = remote.ReadAll();
  EXPECT_TRUE(Is503(refused)) << refused.substr(0, 200);
  EXPECT_EQ(refused.find("hello"), std::string::npos);
  EXPECT_EQ(refused.find("HTTP/1.0"), std::string::npos);
  EXPECT_TRUE(LoggedEvent("127.0.0.2|Rozłączony."));
}

TEST_F(AdmissionTest, LimitRefusesTheClientAboveItWithoutAReason) {
  s.SetText(C::edMaxClient, "2");
  Start();
  TClient first(rig.Port()), second(rig.Port());
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 2; }));
  TClient third(rig.Port());
  std::string refused = third.ReadAll();
  EXPECT_TRUE(Is503(refused)) << refused;
  EXPECT_EQ(refused.find(kRemoteReason), std::string::npos);
  EXPECT_NE(refused.find("nieznana"), std::string::npos);  // the page's text for no reason
  // The two admitted ones are still served.
  first.Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(first.ReadAll().find("hello"), std::string::npos);
}

TEST_F(AdmissionTest, ZeroMeansNoLimit) {
  s.SetText(C::edMaxClient, "0");
  Start();
  std::vector<std::unique_ptr<TClient>> clients;
  for (int i = 0; i < 30; ++i) clients.push_back(std::make_unique<TClient>(rig.Port()));
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 30; }));
  clients.back()->Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(clients.back()->ReadAll().find("hello"), std::string::npos);
}

TEST_F(AdmissionTest, OneConnectionPerAddressRefusesTheSecondWhileTheFirstIsServed) {
  s.SetChecked(C::cbMaxClient, true);
  Start();
  TClient first(rig.Port());
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 1; }));
  TClient second(rig.Port());
  std::string refused = second.ReadAll();
  EXPECT_TRUE(Is503(refused)) << refused;
  EXPECT_EQ(refused.find(kRemoteReason), std::string::npos);
  first.Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(first.ReadAll().find("hello"), std::string::npos);
  // Another address is another client.
  TClient other(rig.Port(), "127.0.0.2");
  other.Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(other.ReadAll().find("hello"), std::string::npos);
}

TEST_F(AdmissionTest, AdmittedClientsReachTheModulesAndCountTheirBytes) {
  // A copy of its own: the module writes its log beside itself.
  std::string probe = rig.Dir() + "/panelprobe.kvd";
  std::filesystem::copy_file(kProbe, probe);
  bool stored = false;
  rig.Modules().Install(probe, true, &stored);
  ASSERT_TRUE(stored);
  s.SetChecked(C::cbOnlyLocalhost, true);
  Start();
  uint32_t totalBefore = Stat(&TServerStats::TotalSent);
  {
    TClient local(rig.Port());
    local.Send("GET / HTTP/1.0\r\n\r\n");
    std::string response = local.ReadAll();
    EXPECT_TRUE(rig.WaitFor([&] { return panel.Statistics().Stats().SessionSent == response.size(); }))
        << response.size();
    EXPECT_EQ(Stat(&TServerStats::TotalSent), totalBefore + response.size());
    TClient remote(rig.Port(), "127.0.0.2");
    remote.ReadAll();
  }
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 0; }));
  EXPECT_EQ(rig.Call([&] { return GetShort(panel.Statistics().Stats().LastConnection); }), "127.0.0.1");
  std::string port = rig.Call([&] { return panel.Control().ShownPort(); });
  rig.Call([&] { panel.Server().Stop(); });

  std::ifstream f(probe + ".log");
  std::stringstream lines;
  lines << f.rdbuf();
  // The refused client is never announced, but its end is.
  EXPECT_EQ(lines.str(), "1\n4 127.0.0.1 " + port + " conn\n8 127.0.0.1 " + port + " conn\n8 127.0.0.2 " +
                             port + " conn\n2\n");
}

// Clients that never finish their request hold every slot only until
// ClientTimeout (here 2 s, from the registry) has passed since their accept.
TEST_F(AdmissionTest, SilentClientsLeaveTheirSlotsAtTheTimeLimit) {
  rig.Store().WriteInteger(OSTREL_KEY, "ClientTimeout", 2);
  Start();
  auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<TClient>> silent;
  for (int i = 0; i < 25; ++i) {
    silent.push_back(std::make_unique<TClient>(rig.Port()));
    if (i % 2) silent.back()->Send("GET /ind");  // half a request line
  }
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 25; }));
  TClient refused(rig.Port());
  std::string page = refused.ReadAll();
  EXPECT_TRUE(Is503(page)) << page;

  for (auto& c : silent) {
    EXPECT_EQ(c->ReadAll(5000), "");  // closed without an answer
  }
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 1800);
  EXPECT_LT(took.count(), 4500);
  ASSERT_TRUE(rig.WaitFor([&] { return panel.Server().ClientCount() == 0; }));
  TClient next(rig.Port());
  next.Send("GET / HTTP/1.0\r\n\r\n");
  EXPECT_NE(next.ReadAll().find("hello"), std::string::npos);
}
