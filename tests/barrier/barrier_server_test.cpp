// The address blocking module in a real server, installed through the module
// manager; clients connect from chosen loopback addresses.
#include "tests/support/ServedModules.h"

namespace {

// Runs the module inside a live server and judges it by what clients get back. Each case installs
// it, writes its settings file and only then starts the server, so the settings are in place when
// it comes up. Clients then ask for the same small page one after another: a refused one must get
// 403 with the module's reason in the body, an admitted one 200.
const std::string kHeader = "Version=Blokada IP 1.1\r\n";
const char kReason[] = "Żądanie zostało zablokowane przez moduł Blokada IP.";

struct TCase {
  const char* Name;
  std::string Cfg;
  std::vector<std::pair<std::string, int>> Clients;  // source address, status
};

TEST(BarrierServed, ClientsRefusedOrAdmittedByAddressPrefix) {
  // The loopback network stands in for 192.168.1.: 127.0.1. against 127.0.1.77,
  // 127.0.10.5 and 127.1.0.1.
  const TCase cases[] = {
      {"network with its dot",
       kHeader + "Mode=0\r\n127.0.1.\r\n",
       {{"127.0.1.77", 403}, {"127.0.10.5", 200}, {"127.1.0.1", 200}}},
      {"prefix without the dot",
       kHeader + "Mode=0\r\n127.0.1\r\n",
       {{"127.0.1.77", 403}, {"127.0.10.5", 403}, {"127.1.0.1", 200}}},
      {"admit mode", kHeader + "Mode=1\r\n127.0.0.1\r\n", {{"127.0.0.1", 200}, {"127.0.0.2", 403}}},
      {"admit mode, two networks",
       kHeader + "Mode=1\r\n127.0.1.\r\n127.0.2.\r\n",
       {{"127.0.1.5", 200}, {"127.0.2.5", 200}, {"127.0.3.5", 403}}},
      {"empty line among the addresses",
       kHeader + "Mode=0\r\n127.0.1.\r\n\r\n127.0.2.\r\n",
       {{"127.0.1.5", 403}, {"127.0.2.5", 403}, {"127.0.3.5", 200}}},
      {"foreign version line", "Version=Blokada IP 1.0\r\nMode=0\r\n127.\r\n", {{"127.0.0.1", 200}}},
  };
  // A new server for each case, so no settings or list carry over from the one before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TServedModules s;
    WriteFile(s.Root() + "/a.htm", "hello");
    s.Install("barrier");
    WriteFile(s.Settings("barrier"), c.Cfg);
    s.Start();
    for (const auto& [from, status] : c.Clients) {
      THttpResponse r = s.RequestFrom(from, "GET /a.htm HTTP/1.0\r\n\r\n");
      EXPECT_EQ(r.Status, status) << from;
      if (status == 403) {
        EXPECT_NE(r.Body.find(kReason), std::string::npos) << r.Body;
      } else {
        EXPECT_EQ(r.Body, "hello");
      }
    }
  }
}

// IPv6 clients are matched by the same textual prefix rule, beside IPv4 ones
// on the same listening socket.
TEST(BarrierServed, IPv6PrefixesBesideIPv4) {
  const struct {
    const char* Name;
    std::string Cfg;
    std::vector<std::pair<std::string, int>> Clients;  // client address, status
  } cases[] = {
      {"IPv6 loopback blocked", kHeader + "Mode=0\r\n::1\r\n", {{"::1", 403}, {"127.0.0.1", 200}}},
      {"IPv6 prefix blocked", kHeader + "Mode=0\r\n::\r\n", {{"::1", 403}, {"127.0.0.1", 200}}},
      {"IPv4 admitted only", kHeader + "Mode=1\r\n127.\r\n", {{"::1", 403}, {"127.0.0.1", 200}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TServedModules s;
    WriteFile(s.Root() + "/a.htm", "hello");
    s.Install("barrier");
    WriteFile(s.Settings("barrier"), c.Cfg);
    // Set before Start, because the cases need one listening socket that serves both families.
    s.FServer.Server().SetAddr("");
    s.Start();
    for (const auto& [host, status] : c.Clients) {
      // A client that connects to a loopback address has that same address as its source, so the
      // host chosen here is also the address the module tests.
      THttpResponse r = HttpRequest(s.FServer.Port(), "GET /a.htm HTTP/1.0\r\n\r\n", 10000, host);
      EXPECT_EQ(r.Status, status) << host;
      if (status == 403) {
        EXPECT_NE(r.Body.find(kReason), std::string::npos) << r.Body;
      }
    }
  }
}

}  // namespace
