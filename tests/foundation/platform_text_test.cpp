// The platform layer reports facts; the sentences the user reads are built
// above it and must stay what they were: the registry's damaged file in the
// event log, and a socket that cannot listen in the failure of the start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/ctrlServer.h"
#include "panel/ctrlPlatformText.h"
#include "platform/ctrlFiles.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"
#include "platform/ctrlSocket.h"
#include "tests/registry/regtest.h"

namespace {

std::string Damaged(const std::string& Name) {
  return "Plik ustawień jest uszkodzony. Zachowano go jako " + Name + ", ustawienia zaczynają się od nowa.";
}

// Both rounds damage the same file under one store. The first copy takes user.reg.damaged, so the
// second must get the suffix .2 instead of replacing it, and each round adds exactly one event.
TEST(RegistrySentence, DamagedFileReachesTheLogAsBefore) {
  TTempDir dir;
  std::string file = dir / "user.reg";
  TEventRecorder log;
  TRegistryStore store(file, LogRegistryEvents(log));
  for (const char* name : {"user.reg.damaged", "user.reg.damaged.2"}) {
    WriteFile(file, "not a registry file");
    EXPECT_FALSE(store.OpenKey(OSTREL_KEY, false));
    ASSERT_FALSE(log.Events.empty());
    EXPECT_EQ(log.Events.back().Level, 2);
    EXPECT_EQ(log.Events.back().Source, "");
    EXPECT_EQ(log.Events.back().Text, Damaged(name));
  }
  EXPECT_EQ(log.Events.size(), 2u);
}

TEST(RegistrySentence, SkippedLineNamesItsNumberAndValueNeverItsData) {
  // With a value name the sentence gives name and line, here ClientTimeout and 7; with an empty
  // name, as below, it gives only the line, 12.
  TRegistryEvent named{TRegistryEvent::MalformedLineSkipped, "", "user.reg", 7, "ClientTimeout"};
  EXPECT_EQ(RegistryEventText(named),
            "Plik ustawień user.reg: pominięto błędną wartość \"ClientTimeout\" w wierszu 7, pozostałe "
            "ustawienia obowiązują.");
  TRegistryEvent unnamed{TRegistryEvent::MalformedLineSkipped, "", "user.reg", 12, ""};
  EXPECT_EQ(RegistryEventText(unnamed),
            "Plik ustawień user.reg: pominięto błędny wiersz 12, pozostałe ustawienia obowiązują.");
}

// The program opens its store before the event log exists.
TEST(RegistrySentence, DamageFoundBeforeTheLogArrivesWhenItIsGiven) {
  TTempDir dir;
  std::string file = dir / "user.reg";
  WriteFile(file, "junk");
  // No reporter is set yet when OpenKey meets the damage, so the store has to keep the event and
  // deliver it from SetReporter.
  TRegistryStore store(file);
  EXPECT_FALSE(store.OpenKey(OSTREL_KEY, false));
  TEventRecorder log;
  store.SetReporter(LogRegistryEvents(log));
  ASSERT_EQ(log.Events.size(), 1u);
  EXPECT_EQ(log.Events[0].Text, Damaged("user.reg.damaged"));
}

// A port of 127.0.0.1 that some socket of the test listens on.
class TTakenPort {
 public:
  TTakenPort() {
    FFd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the system pick a free one; getsockname then reads back the
    // number, in network byte order.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(FFd, 1), 0);
    getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
    Port = std::to_string(ntohs(a.sin_port));
  }
  // Closing gives the port up, so the object must live as long as a test counts on the port being
  // taken.
  ~TTakenPort() { close(FFd); }
  std::string Port;

 private:
  int FFd;
};

TEST(ListenFacts, TheSocketTellsStepAddressPortAndCode) {
  TTakenPort taken;
  TReactor reactor;
  TListenSocket listener(reactor);
  try {
    listener.Listen("127.0.0.1", taken.Port);
    // Reached only if Listen did not throw; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "listened on a port in use";
  } catch (const TListenError& e) {
    EXPECT_EQ(e.Step(), TListenError::CannotListen);
    EXPECT_EQ(e.Addr(), "127.0.0.1");
    EXPECT_EQ(e.Port(), taken.Port);
    EXPECT_TRUE(e.code() == std::errc::address_in_use) << e.code().message();
  }
  try {
    // 300 does not fit in an IPv4 byte, so the failure comes from resolving the address, before
    // any socket is bound. Resolver codes are not errno values and therefore carry a category of
    // their own.
    listener.Listen("300.1.1.1", "80");
    ADD_FAILURE() << "listened on a bad address";
  } catch (const TListenError& e) {
    EXPECT_EQ(e.Step(), TListenError::BadAddress);
    EXPECT_EQ(e.code(), std::error_code(EAI_NONAME, AddressErrorCategory()));
  }
  EXPECT_FALSE(listener.Listening());
}

// The expected endings come from strerror and gai_strerror, so they match the system's own
// wording. A failed start must also leave the server not listening and never call OnServerStarted.
TEST(ListenSentence, StartFailsWithTheSentenceOfBefore) {
  TTakenPort taken;
  struct {
    std::string Addr, Port, Text;
  } const cases[] = {
      {"127.0.0.1", taken.Port,
       "Nie można nasłuchiwać na 127.0.0.1:" + taken.Port + ": " + std::strerror(EADDRINUSE)},
      {"300.1.1.1", "80", std::string("Nieprawidłowy adres 300.1.1.1:80: ") + gai_strerror(EAI_NONAME)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Addr);
    TReactor reactor;
    TServerStats stats{};
    int started = 0;
    TServerHooks hooks;
    hooks.OnServerStarted = [&](THttpServer&) { ++started; };
    THttpServer server({.Reactor = reactor, .Stats = stats, .DataDir = "", .Hooks = hooks});
    server.SetAddr(c.Addr);
    server.SetPort(c.Port);
    try {
      server.Start();
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.Text);
    }
    EXPECT_FALSE(server.Listening());
    EXPECT_EQ(started, 0);
  }
}

}  // namespace

// The spill files of bodies and program output: no name in $TMPDIR, readable
// back, gone with the descriptor.
TEST(TempFile, HasNoNameAndHoldsWhatIsWritten) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ostrel-tmp-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards old only
  // tells whether the variable was set.
  std::string kept = old ? old : "";
  setenv("TMPDIR", dir.c_str(), 1);
  int fd = OpenUnlinkedTempFile();
  // Restored before the first ASSERT, so a failure cannot leave later tests with a changed TMPDIR.
  old ? setenv("TMPDIR", kept.c_str(), 1) : unsetenv("TMPDIR");
  ASSERT_GE(fd, 0) << std::strerror(errno);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  // No links means no directory entry: the system frees the file when its last descriptor closes.
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_TRUE(WriteAll(fd, "spilled"));
  char back[8] = {};
  // pread takes its own offset, so it reads from the start although writing left the position at
  // the end. The eighth byte of back stays zero and ends the string.
  EXPECT_EQ(pread(fd, back, 7, 0), 7);
  EXPECT_STREQ(back, "spilled");
  // Close-on-exec keeps the descriptor out of programs the process starts.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
  std::filesystem::remove_all(dir);
}
