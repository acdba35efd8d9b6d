// The real program in a child process for the tests of headless mode, with
// its registry file and runtime folder in a temporary folder of the test, and
// the small clients that talk to it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

inline const std::string kProgram = std::string(OSTREL_DIR) + "/ostrel";

// The program with its own configuration and runtime folders.
class TProgram {
 public:
  // Returns once the child is spawned, not once it serves: wait for kStarted before connecting. A
  // failed spawn leaves FPid at -1.
  TProgram(const std::string& Home, std::vector<std::string> Args, const std::string& Program = kProgram,
           std::vector<std::string> Env = {}) {
    std::vector<std::string> env;
    // Env replaces what the test runs with.
    auto replaced = [&Env](const std::string& V) {
      // Compares the name with its '=': "DISPLAY=:98" drops the inherited "DISPLAY=:0" but keeps
      // "DISPLAY_X=1". Entries of Env therefore need their '='.
      return std::any_of(Env.begin(), Env.end(),
                         [&](const std::string& E) { return V.rfind(E.substr(0, E.find('=') + 1), 0) == 0; });
    };
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
          v.rfind("HOME=", 0) != 0 && !replaced(v))
        env.push_back(v);
    }
    // The home too: the built-in settings serve its public folder.
    env.push_back("HOME=" + Home);
    env.push_back("XDG_CONFIG_HOME=" + Home + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + Home + "/run");
    env.insert(env.end(), Env.begin(), Env.end());
    std::filesystem::create_directories(Home + "/run");
    // A runtime folder is meant to be open to its owner alone, and create_directories leaves the
    // mode to the umask.
    std::filesystem::permissions(Home + "/run", std::filesystem::perms::owner_all);
    Args.insert(Args.begin(), Program);
    // These pointers lead into the strings of Args and env, so neither vector may change from here
    // until the spawn.
    std::vector<char*> argv, envp;
    for (auto& a : Args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipefd[2], outfd[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 as its
    // standard output and error stay open.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return;
    if (pipe2(outfd, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outfd[1], STDOUT_FILENO);
    if (posix_spawn(&FPid, Program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must let go of the writing ends, or the pipes would not report their end after
    // the child is gone.
    close(pipefd[1]);
    close(outfd[1]);
    FErr = pipefd[0];
    FOut = outfd[0];
  }
  ~TProgram() {
    // Once Wait has reaped the child its number may belong to another process, so it must not be
    // signalled again.
    if (FPid > 0 && !FExited) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    if (FErr >= 0) close(FErr);
    if (FOut >= 0) close(FOut);
  }

  pid_t Pid() const { return FPid; }
  // Standard error until Pattern matches it (empty when time runs out first).
  std::smatch WaitFor(const std::regex& Pattern, int TimeoutMs = 10000) {
    // Searches all of Err gathered so far, so a line that came earlier matches at once. The match
    // points into Err: take its groups before the next WaitFor or Wait, whose reading may move the
    // text.
    std::smatch m;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!std::regex_search(Err, m, Pattern) && std::chrono::steady_clock::now() < end) ReadSome(50);
    return m;
  }
  // The exit code; -1 when it does not end within TimeoutMs or ends by a signal.
  int Wait(int TimeoutMs = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FExited = true;
        // The child may have written just before it ended; this empties the pipes so that Err and
        // Out are complete for the caller.
        while (ReadSome(0)) {
        }
        // A program that catches SIGTERM and exits with 128 + 15 gives 143 here; one killed by the
        // signal itself gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      // Reading while waiting keeps a talkative child from blocking on a full pipe and never
      // ending.
      ReadSome(20);
    }
    return -1;
  }
  std::string Err, Out;

 private:
  // Waits for either pipe, then takes at most 4096 bytes from each. True means bytes arrived; a
  // timeout or a closed pipe gives false, which ends the draining loop in Wait.
  bool ReadSome(int TimeoutMs) {
    pollfd p[2] = {{FErr, POLLIN, 0}, {FOut, POLLIN, 0}};
    if (poll(p, 2, TimeoutMs) <= 0) return false;
    bool got = false;
    for (auto [fd, text] : {std::pair{FErr, &Err}, std::pair{FOut, &Out}}) {
      pollfd one{fd, POLLIN, 0};
      char buf[4096];
      // Asks again for this pipe alone, since the first poll may have returned for the other one
      // and a plain read would block.
      ssize_t n = poll(&one, 1, 0) > 0 ? read(fd, buf, sizeof buf) : 0;
      if (n > 0) text->append(buf, size_t(n));
      got = got || n > 0;
    }
    return got;
  }
  pid_t FPid = -1;
  int FErr = -1, FOut = -1;
  bool FExited = false;
};

// Returns the whole answer, status line and headers included, read until the server closes the
// connection. A refused connection gives an empty string, which tests take as nobody listening.
inline std::string Get(int Port, const std::string& Path) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(Port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string all;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    std::string req = "GET " + Path + " HTTP/1.0\r\n\r\n";
    (void)!send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, size_t(n));
  }
  close(fd);
  return all;
}

// A client that connects, sends Request and stays until destroyed.
class TClient {
 public:
  TClient(int Port, const std::string& Request) {
    FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(Port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(FFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // With an empty Request the client stays connected and silent, which is how tests occupy a
    // place on the server.
    if (!Request.empty()) (void)!send(FFd, Request.data(), Request.size(), MSG_NOSIGNAL);
  }
  ~TClient() { close(FFd); }

 private:
  int FFd = -1;
};

inline void Command(const std::string& Socket, const std::string& Line) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed structure supplies the final
  // zero.
  std::strncpy(sa.sun_path, Socket.c_str(), sizeof sa.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << Socket;
  (void)!send(fd, Line.data(), Line.size(), MSG_NOSIGNAL);
  close(fd);
}

// Group 1 is the port actually bound, needed because tests start with port 0; group 2 is the
// address without the sentence's full stop, so "example.test." gives "example.test".
inline const std::regex kStarted("Serwer uruchomiony na porcie ([0-9]+)\\. Adres serwera to (.*)\\.\n");

struct HeadlessTest : ::testing::Test {
  TTempDir home;
  // Built from home, so it must stay declared after it.
  std::string root = home.Path() + "/www";
  void SetUp() override {
    std::filesystem::create_directories(root);
    std::ofstream(root + "/index.htm") << "<p>headless</p>";
  }
  std::string RegPath() { return home.Path() + "/config/ostrel/user.reg"; }
  // The name carries the child's process number, so it can be asked for only after the spawn.
  std::string SocketOf(const TProgram& P) {
    return home.Path() + "/run/ostrel-" + std::to_string(P.Pid()) + ".sock";
  }
};
