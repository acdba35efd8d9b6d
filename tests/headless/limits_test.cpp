// What no client and no change behind the server's back may bend, tried on the
// real program: a listing's age, the port a page names, the command socket's
// idle peers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"
#include "tests/headless/HeadlessKit.h"
#include "tests/panel/panel_fixture.h"

namespace {

// Installs the delivered modules named (copies of them, beside which their
// settings files go) in the program's registry file.
void InstallModules(const std::string& Home, const std::vector<std::string>& Names) {
  std::filesystem::create_directories(Home + "/config/ostrel");
  std::filesystem::create_directories(Home + "/mods");
  TRegistryStore store(Home + "/config/ostrel/user.reg");
  TRecordingUI ui;
  TPluginMng modules(store, ui, nullptr);
  for (const std::string& name : Names) {
    const std::string file = Home + "/mods/" + name + ".kvd";
    std::filesystem::copy_file(std::string(OSTREL_DIR) + "/Plugins/" + name + ".kvd", file);
    bool stored = false;
    modules.Install(file, false, &stored);
    ASSERT_TRUE(stored) << name;
  }
}

// A connection to the command socket that says nothing.
int Idle(const std::string& Socket) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, Socket.c_str(), sizeof sa.sun_path - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

// Whether the program has closed Fd's other end, waiting up to TimeoutMs.
bool ClosedByPeer(int Fd, int TimeoutMs) {
  pollfd p{Fd, POLLIN, 0};
  char c;
  return poll(&p, 1, TimeoutMs) > 0 && recv(Fd, &c, 1, MSG_DONTWAIT) == 0;
}

}  // namespace

// A watch on the folder does not hear a file that grows through a hard link
// made later in another folder: the listing still shows the new size within a
// second.
TEST_F(HeadlessTest, AListingIsNeverOlderThanASecond) {
  InstallModules(home.Path(), {"browser"});
  std::filesystem::create_directories(root + "/list");
  std::filesystem::create_directories(home.Path() + "/elsewhere");
  std::ofstream(root + "/list/grows.txt") << "abc";
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  const int port = std::stoi(m[1]);
  std::string page = Get(port, "/list/");
  ASSERT_NE(page.find(">3 B<"), std::string::npos) << page;
  EXPECT_EQ(Get(port, "/list/"), page);  // kept and given again

  std::filesystem::create_hard_link(root + "/list/grows.txt", home.Path() + "/elsewhere/alias.txt");
  std::ofstream(home.Path() + "/elsewhere/alias.txt", std::ios::app) << std::string(500, 'x');
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  page = Get(port, "/list/");
  EXPECT_NE(page.find(">503 B<"), std::string::npos) << page;
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}

// "--port 0" lets the system choose: every page and program is told the port
// chosen, never 0.
TEST_F(HeadlessTest, PagesAndProgramsNameThePortActuallyListenedOn) {
  InstallModules(home.Path(), {"browser", "spawner"});
  std::filesystem::create_directories(root + "/list");
  std::filesystem::create_directories(root + "/cgi-bin");
  const std::string script = root + "/cgi-bin/port.sh";
  std::ofstream(script)
      << "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nport=%s.' \"$SERVER_PORT\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  const std::string port = m[1];
  ASSERT_NE(port, "0");

  EXPECT_NE(Get(std::stoi(port), "/cgi-bin/port.sh").find("port=" + port + "."), std::string::npos);
  const std::string listing = Get(std::stoi(port), "/list/");
  EXPECT_NE(listing.find("Port: " + port + "<"), std::string::npos) << listing;
  EXPECT_NE(Get(std::stoi(port), "/missing.txt").find("port " + port + "<"), std::string::npos);
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}

// Peers that connect and say nothing are let go after 5 s, so they cannot
// lock out the commands for long.
TEST_F(HeadlessTest, TheCommandSocketDropsIdlePeers) {
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  ASSERT_FALSE(p.WaitFor(kStarted).empty()) << p.Err;
  const std::string socket = SocketOf(p);
  std::vector<int> idle;
  for (int i = 0; i < 16; ++i) idle.push_back(Idle(socket));
  // Every place is taken: one more is turned away at once.
  const int more = Idle(socket);
  EXPECT_TRUE(ClosedByPeer(more, 2000));
  close(more);
  EXPECT_FALSE(ClosedByPeer(idle.front(), 3000));  // not yet idle for 5 s

  for (int fd : idle) {
    EXPECT_TRUE(ClosedByPeer(fd, 4000));
    close(fd);
  }
  Command(socket, "0\n");
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}
