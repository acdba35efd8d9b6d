// A real server on 127.0.0.1 whose modules are the real .kvd files, copied into
// a temporary program folder (so their settings files land there) and installed
// through the module manager with a registry file of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"
#include "tests/support/KvdModule.h"
#include "tests/support/ostrelTestServer.h"

class TBoxRecorder : public TUserInterface {
 public:
  std::vector<std::string> Boxes;
  TMsgResult MessageBox(const std::string& Text, const std::string&, TMsgIcon, TMsgButtons) override {
    Boxes.push_back(Text);
    return TMsgResult::Ok;
  }
};

class TServedModules {
 public:
  TServedModules() {
    // The modules link Qt. The program keeps it loaded; without that, every
    // module unload would unload Qt too and leave Qt's own allocations behind.
    static void* qt = dlopen("libQt6Widgets.so.6", RTLD_NOW | RTLD_NODELETE);
    EXPECT_TRUE(qt) << dlerror();
    std::filesystem::create_directories(FDir / "Plugins");
    std::filesystem::create_directories(Root());
  }
  ~TServedModules() { Stop(); }
  TServedModules(const TServedModules&) = delete;
  TServedModules& operator=(const TServedModules&) = delete;

  std::string Root() const { return FDir / "www"; }
  // The settings file of an installed module.
  std::string Settings(const std::string& Name, const std::string& Ext = ".cfg") const {
    return FDir / ("Plugins/" + Name + Ext);
  }

  // Copies <Name>.kvd of the program folder and installs the copy.
  void Install(const std::string& Name) {
    std::string copy = FDir / ("Plugins/" + Name + ".kvd");
    std::filesystem::copy_file(std::string(OSTREL_DIR) + "/Plugins/" + Name + ".kvd", copy);
    bool stored = false;
    FMng.Install(copy, true, &stored);
    EXPECT_TRUE(stored) << Name;
  }

  // Modules first; the manager is then used on the server thread only, until
  // Stop. One start per object: the test server does not restart.
  void Start() {
    FMng.StartModules(Root());
    EXPECT_EQ(FUI.Boxes, std::vector<std::string>{});
    FServer.Start();
  }
  void Stop() {
    FServer.Stop();
    FMng.StopModules();
  }

  // One request from the source address From (any of 127.0.0.0/8).
  THttpResponse RequestFrom(const std::string& From, const std::string& Request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, From.c_str(), &a.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << From;
    a.sin_port = htons(FServer.Port());
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(send(fd, Request.data(), Request.size(), MSG_NOSIGNAL), ssize_t(Request.size()));
    std::string raw;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      raw.append(buf, size_t(n));
    }
    close(fd);
    return ParseResponse(raw);
  }
  THttpResponse Get(const std::string& Path, const std::string& HostLine = "Host: localhost\r\n") {
    return HttpRequest(FServer.Port(), "GET " + Path + " HTTP/1.0\r\n" + HostLine + "\r\n");
  }

  TTempDir FDir;
  TRegistryStore FStore{FDir / "user.reg"};
  TBoxRecorder FUI;
  TRecordingReporter FLog;
  TPluginMng FMng{FStore, FUI, &FLog};
  TTestServer FServer{Root(), &FMng, &FLog};
};
