// Real modules behind a real server: the manager is the server's dispatcher, and
// the connection events send messages 4 and 8 as the admission does.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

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
  std::atomic<uint64_t> Sent{0};  // bytes the connections counted as sent

  void SetUp() override {
    std::filesystem::create_directories(Dir / "www");
    WriteFile(Dir / "www/index.htm", "the file");
    TServerHooks hooks;
    hooks.OnClientConnect = [this](THttpServer&, THttpConnection& c, uint16_t) {
      c.OnDataSent = [this](THttpConnection&, uint32_t n) { Sent += n; };
      Client(pmClientConnect, c);
    };
    hooks.OnClientDisconnect = [this](THttpServer&, THttpConnection& c, uint16_t) {
      Client(pmClientDisconnect, c);
    };
    Srv = std::make_unique<TTestServer>(Dir / "www", &Mng, &Log, std::move(hooks));
  }
  // As the admission sends them: the record lives until every module heard it.
  void Client(int32_t Code, THttpConnection& Conn) {
    auto info = std::make_shared<TClientInfo>();
    SetText(info->RemoteAddr, Conn.PeerAddr());
    SetText(info->RemotePort, Conn.PeerPort());
    SetText(info->LocalAddr, "0.0.0.0");
    SetText(info->LocalPort, "0");
    Mng.DispatchAsync(Code, info.get(), Conn.ModuleExtra(), [info] { ClearClientInfo(*info); });
  }
  // Modules that ask for threads get them, as in the program.
  void GiveThreads() {
    Mng.SetLoop(
        [this](std::function<void()> Task) { Srv->Server().Reactor().PostFromAnyThread(std::move(Task)); });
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

class FaultyModulesTest : public ServerModulesTest, public ::testing::WithParamInterface<bool> {};

// On the loop's thread and on a module's own threads alike.
TEST_P(FaultyModulesTest, AreBlockedAndTheClientIsStillAnswered) {
  const bool threaded = GetParam();
  if (threaded) GiveThreads();
  // In list order; abort() and std::terminate() are faults like the others.
  const std::vector<std::pair<std::string, std::string>> faulty = {
      {"Crash", "segv"}, {"Throw", "throw"}, {"Abort", "abort"}, {"Term", "terminate"}};
  for (size_t i = 0; i < faulty.size(); ++i)
    Install(faulty[i].first + ".kvd", "name=" + faulty[i].first + "\norder=" + std::to_string(i + 1) +
                                          "\nfault=32:" + faulty[i].second +
                                          (threaded ? "\nBlocking=1\n" : "\n"));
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

INSTANTIATE_TEST_SUITE_P(LoopAndThreads, FaultyModulesTest, ::testing::Bool());

// Each connection's messages, per module and across the list, in the order the
// serial run gives them; the module in the middle answers on its own threads,
// slowly, several connections at once.
TEST_F(ServerModulesTest, ThreadsKeepTheOrderOfEveryConnectionsMessages) {
  std::filesystem::create_directories(Dir / "www/dir");
  const std::vector<std::string> mix = {
      kGet,
      "GET /missing.htm HTTP/1.1\r\nHost: localhost\r\n\r\n",
      "GET /dir HTTP/1.1\r\nHost: localhost\r\n\r\n",
      "POST /index.htm HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\nabc",
      "HEAD /index.htm HTTP/1.0\r\n\r\n",
      "BREW /index.htm HTTP/1.1\r\n\r\n",
  };
  Install("a.kvd", "name=A\norder=1\nmask=256\nextra=1\n");
  Install("b.kvd", "name=B\norder=2\nmask=256\nextra=1\nsleep=40\nWorkers=3\n");
  Install("c.kvd", "name=C\norder=3\nmask=256\nextra=1\n");

  // Per connection, the calls of all modules in the order they ended, split
  // where A hears of a new client (an address may come back).
  auto run = [&](bool Threaded, std::vector<int>& Statuses) {
    if (Threaded) GiveThreads();
    Start();
    Mods.Calls();
    std::vector<std::thread> clients;
    Statuses.assign(mix.size() * 2, 0);
    for (size_t i = 0; i < Statuses.size(); ++i)
      clients.emplace_back([&, i] { Statuses[i] = HttpRequest(Srv->Port(), mix[i % mix.size()]).Status; });
    for (std::thread& t : clients) t.join();
    // The last module hears every client leave before the stop, which would
    // end a message still on its way without it.
    auto left = [&] {
      std::string log = ReadFile(Mods.Folder() + "/calls.log");
      size_t n = 0;
      for (size_t at = log.find("C 8 "); at != std::string::npos; at = log.find("C 8 ", at + 1)) ++n;
      return n;
    };
    for (int i = 0; i < 500 && left() < Statuses.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Stop();
    std::map<std::string, std::vector<std::string>> open;
    std::vector<std::string> done;
    for (const std::string& line : Mods.Calls()) {
      size_t cut = line.rfind(' ');
      std::string call = line.substr(0, cut), extra = line.substr(cut + 1);
      if (call.ends_with(" 2")) continue;
      std::vector<std::string>& seq = open[extra];
      if (call == "A 4" && !seq.empty()) {
        done.push_back(testing::PrintToString(seq));
        seq.clear();
      }
      seq.push_back(call);
    }
    for (auto& [extra, seq] : open) done.push_back(testing::PrintToString(seq));
    std::sort(done.begin(), done.end());
    return done;
  };
  std::vector<int> serialStatus, threadedStatus;
  std::vector<std::string> serial = run(false, serialStatus);
  std::vector<std::string> threaded = run(true, threadedStatus);
  EXPECT_EQ(Mng.WorkerThreads(1), 0);  // stopped: no thread is left
  EXPECT_EQ(serialStatus, threadedStatus);
  EXPECT_EQ(serial.size(), mix.size() * 2);
  EXPECT_EQ(serial, threaded);
}

// A client that stops sending after its request (an HTTP/1.0 script closing
// its side) still gets the answer while a module on a thread works on it.
TEST_F(ServerModulesTest, AClientThatHalfClosesGetsTheAnswerOfAThreadedModule) {
  Install("b.kvd", "name=B\norder=1\nmask=256\nsleep=100\nWorkers=1\n");
  GiveThreads();
  Start();
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(Srv->Port()));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  const std::string request = "GET /index.htm HTTP/1.0\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, size_t(n));
  close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.0 200", 0), 0u) << answer;
  EXPECT_TRUE(answer.ends_with("the file")) << answer;
  Stop();
}

}  // namespace

namespace {

// A module with threads to spare is called on the loop's thread for requests
// its settings say it does not run, and on its own threads for the others; a
// module with one thread always on that thread.
TEST_F(ServerModulesTest, OnlyTheRequestsAModuleRunsGoToItsThreads) {
  std::filesystem::create_directories(Dir / "www/cgi-bin");
  WriteFile(Dir / "www/page.slow", "slow page");
  WriteFile(Dir / "www/cgi-bin/prog", "program");
  Install("ext.kvd", "name=Ext\norder=1\nmask=32\ntid=1\nWorkers=2\nExtensions=.SLOW;.other\n");
  Install("dir.kvd", "name=Dir\norder=2\nmask=32\ntid=1\nWorkers=2\nCGI Path=/nowhere\nCGI Path=/CGI-bin\n");
  Install("one.kvd", "name=One\norder=3\nmask=32\ntid=1\nWorkers=1\nExtensions=.slow\n");
  Install("any.kvd", "name=Any\norder=4\nmask=32\ntid=1\nWorkers=2\n");
  GiveThreads();
  Start();
  pid_t loop = 0;
  Srv->Call([&](THttpServer&) { loop = gettid(); });
  struct TCase {
    std::string Path;
    std::map<std::string, bool> OnLoop;
  };
  const std::vector<TCase> cases = {
      {"/index.htm", {{"Ext", true}, {"Dir", true}, {"One", false}, {"Any", false}}},
      {"/page.slow", {{"Ext", false}, {"Dir", true}, {"One", false}, {"Any", false}}},
      {"/cgi-bin/prog", {{"Ext", true}, {"Dir", false}, {"One", false}, {"Any", false}}},
      {"/x/%2e%2e/cgi-bin/prog", {{"Ext", true}, {"Dir", false}, {"One", false}, {"Any", false}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    Mods.Calls();
    THttpResponse r = HttpRequest(Srv->Port(), "GET " + c.Path + " HTTP/1.0\r\n\r\n");
    EXPECT_EQ(r.Status, 200) << r.Raw;
    std::map<std::string, bool> onLoop;
    for (const std::string& line : Mods.Calls()) {
      std::istringstream in(line);
      std::string name;
      int code = 0;
      pid_t tid = 0;
      in >> name >> code >> tid;
      if (code == pmRequest) onLoop[name] = tid == loop;
    }
    EXPECT_EQ(onLoop, c.OnLoop);
  }
  Stop();
}

}  // namespace

namespace {

std::string WithoutDate(std::string Raw) {
  size_t at = Raw.find("\r\nDate: ");
  if (at != std::string::npos) Raw.erase(at, Raw.find("\r\n", at + 2) - at);
  return Raw;
}

// Bytes with zero bytes and every other value among them, beyond what a
// program's output keeps in memory.
std::string LargeBody(char First) {
  std::string s(3 * 1024 * 1024 + 7, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 131 % 251);
  s[0] = First;
  return s;
}

}  // namespace

// An answer given as a file mapped in place leaves from the file: byte for byte
// the response of the same answer copied into memory, for GET and HEAD, small
// and large, and every byte counted as sent.
TEST_F(ServerModulesTest, AnAnswerMappedFromAFileLeavesAsTheSameBytes) {
  const std::string cgiHead = "Content-Type: application/octet-stream\r\nX-A: 1\r\n\r\n";
  const std::string rawHead = "HTTP/1.0 200 OK\r\nX-Raw: 1\r\n\r\n";
  struct TCase {
    const char* What;
    int Action;
    std::string Answer;
    std::string Body;  // of the GET response
  };
  const std::vector<TCase> cases = {
      {"cgi, small", raCgi, cgiHead + "small body", "small body"},
      {"cgi, large", raCgi, cgiHead + LargeBody('c'), LargeBody('c')},
      {"html, small", raHtml, "<p>small</p>", "<p>small</p>"},
      {"html, large", raHtml, LargeBody('h'), LargeBody('h')},
      {"raw, small", raRaw, rawHead + "raw body", "raw body"},
      {"raw, large", raRaw, rawHead + LargeBody('r'), LargeBody('r')},
  };
  Install("a.kvd", "name=A\norder=1\nmask=256\n");
  Start();
  const std::string answerFile = Dir / "answer";
  for (const TCase& c : cases) {
    WriteFile(answerFile, c.Answer);
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(std::string(c.What) + ", " + method);
      THttpResponse got[2];
      for (int mapped : {0, 1}) {
        TModuleFolder::Configure(Mods.Folder() + "/a.kvd",
                                 "name=A\norder=1\nmask=256\nact=" + std::to_string(c.Action) +
                                     "\nanswerfile=" + answerFile + "\nmapped=" + std::to_string(mapped) +
                                     "\n");
        Sent = 0;
        got[mapped] = HttpRequest(Srv->Port(), std::string(method) + " /index.htm HTTP/1.0\r\n\r\n");
        EXPECT_EQ(Sent.load(), got[mapped].Raw.size()) << "mapped=" << mapped;
      }
      EXPECT_TRUE(WithoutDate(got[0].Raw) == WithoutDate(got[1].Raw))
          << got[0].Raw.substr(0, 300) << "\n----\n"
          << got[1].Raw.substr(0, 300);
      const THttpResponse& r = got[1];
      EXPECT_EQ(r.Status, 200);
      const bool head = std::string_view(method) == "HEAD";
      EXPECT_TRUE(r.Body == (head ? "" : c.Body)) << r.Body.size() << " bytes of " << c.Body.size();
      if (c.Action != raRaw) {
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.Body.size()));
      }
    }
  }
  Stop();
}
