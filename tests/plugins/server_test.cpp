// Real modules behind a real server: the manager is the server's dispatcher, and
// the connection events send messages 4 and 8 as the admission does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"
#include "tests/plugins/plugtest.h"
#include "tests/support/ostrelTestServer.h"

namespace {

const std::string kGet = "GET /index.htm HTTP/1.1\r\nHost: localhost\r\n\r\n";

class ServerModulesTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  TModuleFolder Mods{Dir / "mods"};
  TRegistryStore Store{Dir / "cfg/user.reg"};
  TRecordingReporter Log;
  TUIRecorder UI;
  TPluginMng Mng{Store, UI, &Log};
  std::unique_ptr<TTestServer> Srv;

  void SetUp() override {
    std::filesystem::create_directories(Dir / "www");
    WriteFile(Dir / "www/index.htm", "the file");
    TServerHooks hooks;
    hooks.OnClientConnect = [this](THttpServer&, THttpConnection& c, uint16_t) {
      Client(pmClientConnect, c);
    };
    hooks.OnClientDisconnect = [this](THttpServer&, THttpConnection& c, uint16_t) {
      Client(pmClientDisconnect, c);
    };
    Srv = std::make_unique<TTestServer>(Dir / "www", &Mng, &Log, std::move(hooks));
  }
  void Client(int32_t Code, THttpConnection& Conn) {
    TClientInfo info{};
    SetText(info.RemoteAddr, Conn.PeerAddr());
    SetText(info.RemotePort, Conn.PeerPort());
    SetText(info.LocalAddr, "0.0.0.0");
    SetText(info.LocalPort, "0");
    Mng.Dispatch(Code, &info, &Conn);
    ClearClientInfo(info);
  }
  void Install(const std::string& File, const std::string& Settings) {
    bool stored = false;
    Mng.Install(Mods.Probe(File, Settings), true, &stored);
    ASSERT_TRUE(stored);
  }
  // Modules start once the server listens, and stop after it stopped.
  void Start() {
    Srv->Start();
    Srv->Call([this](THttpServer&) { Mng.StartModules(); });
  }
  void Stop() {
    Srv->Stop();
    Mng.StopModules();
  }
};

TEST_F(ServerModulesTest, ModulesHearTheServerInListOrder) {
  Install("a.kvd", "name=A\norder=1\nmask=256\n");
  Install("b.kvd", "name=B\norder=5\nmask=35\nact=3\nanswer=<p>from B</p>\n");
  Install("c.kvd", "name=C\norder=7\nmask=256\nact=3\nanswer=from C\n");
  Start();
  Mods.Calls();
  THttpResponse r = HttpRequest(Srv->Port(), kGet);
  EXPECT_EQ(r.Status, 200) << r.Raw;
  EXPECT_EQ(r.Body, "<p>from B</p>");
  EXPECT_EQ(r.Header("Content-Type").rfind("text/html", 0), 0u);
  Stop();
  EXPECT_EQ(Mods.Calls(), (std::vector<std::string>{"A 4", "C 4", "A 16", "C 16", "A 32", "B 32", "A 8",
                                                    "C 8", "A 2", "B 2", "C 2"}));
}

TEST_F(ServerModulesTest, FaultyModulesAreBlockedAndTheClientIsStillAnswered) {
  // In list order; abort() and std::terminate() are faults like the others.
  const std::vector<std::pair<std::string, std::string>> faulty = {
      {"Crash", "segv"}, {"Throw", "throw"}, {"Abort", "abort"}, {"Term", "terminate"}};
  for (size_t i = 0; i < faulty.size(); ++i)
    Install(faulty[i].first + ".kvd", "name=" + faulty[i].first + "\norder=" + std::to_string(i + 1) +
                                          "\nfault=32:" + faulty[i].second + "\n");
  Install("good.kvd", "name=Good\norder=8\n");
  Start();
  Mods.Calls();
  for (int i = 0; i < 2; ++i) {
    THttpResponse r = HttpRequest(Srv->Port(), kGet);
    EXPECT_EQ(r.Status, 200) << r.Raw;
    EXPECT_EQ(r.Body, "the file");
  }
  Stop();
  std::vector<std::string> calls = Mods.Calls();
  for (const auto& [name, kind] : faulty) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Log.Has(
        3, "Moduł " + name + " wykonał niedozwoloną operację w czasie pracy i zostanie zablokowany."));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), name + " 32"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), name + " 8"), 0);
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Good 32"), 2);

  // A restart of the server gives them another chance.
  Start();
  Stop();
  calls = Mods.Calls();
  for (size_t i = 0; i < faulty.size(); ++i)
    EXPECT_EQ(calls.at(i), faulty[i].first + " 1 " + Mods.Folder() + "/" + faulty[i].first + ".kvd");
}

}  // namespace
