// Headless mode as a user runs it: the real program in a child process, with its
// registry file and runtime folder in a temporary folder of the test.
#include <arpa/inet.h>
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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/ctrlStats.h"
#include "modulehost/ctrlPlugins.h"
#include "modules/users/usersConfig.h"
#include "panel/ctrlStoredConfig.h"
#include "platform/ctrlRegistry.h"
#include "tests/headless/HeadlessKit.h"
#include "tests/panel/panel_fixture.h"

TEST_F(HeadlessTest, ServesTheFolderAndSigtermSavesStatisticsButNotTheOptions) {
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0", "--address", "example.test"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  int port = std::stoi(m[1]);
  EXPECT_EQ(m[2], "example.test");
  std::string socket = SocketOf(p);
  EXPECT_TRUE(std::filesystem::exists(socket));
  std::string page = Get(port, "/");
  EXPECT_NE(page.find("<p>headless</p>"), std::string::npos) << page;

  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
  EXPECT_NE(p.Err.find("Serwer został zatrzymany."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(socket));

  TRegistryStore store(RegPath());
  TServerStats stats;
  ASSERT_EQ(store.ReadBinary(OSTREL_KEY, "Stats", &stats, sizeof stats), TRegStatus::Ok);
  EXPECT_EQ(stats.GetRequests, 1u);
  EXPECT_GT(stats.TotalSent, 0u);
  TStoredConfig config;
  ASSERT_EQ(store.ReadBinary(OSTREL_KEY, "Config", &config, sizeof config), TRegStatus::Ok);
  EXPECT_EQ(GetShort(config.Port), "8080");
  EXPECT_EQ(GetShort(config.Address), "localhost");
  EXPECT_EQ(GetShort(config.ServerRoot), home.Path() + "/Public/");
  EXPECT_EQ(config.FirstRun, 0);
}

// Whether something listens on Host (numeric IPv4 or IPv6) and Port.
bool Listens(const std::string& Host, int Port) {
  sockaddr_storage sa{};
  socklen_t len = sizeof(sockaddr_in);
  auto* in = reinterpret_cast<sockaddr_in*>(&sa);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
  if (inet_pton(AF_INET, Host.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    in->sin_port = htons(uint16_t(Port));
  } else if (inet_pton(AF_INET6, Host.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(uint16_t(Port));
    len = sizeof *in6;
  }
  int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// --listen holds for the run only, like --port: the stored choice stays.
TEST_F(HeadlessTest, ListenChoosesTheAddressForThisRunOnly) {
  {
    TRegistryStore store(RegPath());
    ASSERT_TRUE(store.WriteString(OSTREL_KEY, "ListenAddress", "localhost"));
  }
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0", "--listen", "127.0.0.1"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  int port = std::stoi(m[1]);
  EXPECT_TRUE(Listens("127.0.0.1", port));
  EXPECT_FALSE(Listens("127.0.0.2", port));
  EXPECT_FALSE(Listens("::1", port));
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
  TRegistryStore store(RegPath());
  std::string listen;
  ASSERT_EQ(store.ReadString(OSTREL_KEY, "ListenAddress", listen), TRegStatus::Ok);
  EXPECT_EQ(listen, "localhost");
}

// "/" as the root is the file system's root, not the working folder.
TEST_F(HeadlessTest, TheRootSlashServesTheWholeTree) {
  TProgram p(home.Path(), {"--headless", "--root", "/", "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  std::string page = Get(std::stoi(m[1]), root + "/index.htm");
  EXPECT_EQ(page.rfind("HTTP/1.0 200", 0), 0u) << page;
  EXPECT_NE(page.find("<p>headless</p>"), std::string::npos) << page;
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}

TEST_F(HeadlessTest, SettingsAndModulesComeFromTheRegistry) {
  TStoredConfig config = DefaultConfig(root);
  config.FirstRun = 0;
  SetShort(config.Port, "0");
  SetShort(config.ServerRoot, root);
  SetShort(config.Address, "stored.test");
  std::filesystem::create_directories(home.Path() + "/config/ostrel");
  TRegistryStore store(RegPath());
  store.WriteBinary(OSTREL_KEY, "Config", &config, sizeof config);
  store.WriteInteger(OSTREL_KEY, "Preset", 0);
  std::string probe = home.Path() + "/panelprobe.kvd";
  std::filesystem::copy_file(std::string(OSTREL_TEST_MODULES) + "/panelprobe.kvd", probe);
  TRecordingUI ui;
  TPluginMng modules(store, ui, nullptr);
  bool stored = false;
  modules.Install(probe, false, &stored);
  ASSERT_TRUE(stored);

  // Only the port comes from the command line: a stored 0 is no port to start on.
  TProgram p(home.Path(), {"--headless", "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  EXPECT_EQ(m[2], "stored.test");
  EXPECT_EQ(p.Err.find("Pierwsze uruchomienie"), std::string::npos);
  kill(p.Pid(), SIGINT);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
  std::ifstream log(probe + ".log");
  std::string lines((std::istreambuf_iterator<char>(log)), {});
  EXPECT_EQ(lines, "1\n2\n");  // started with the server, stopped with it
}

// A hand edit gone wrong in the registry file costs that value only: the
// modules stay installed, so a protected folder stays protected, and standard
// error names the line.
TEST_F(HeadlessTest, AMalformedSettingCostsThatValueOnly) {
  TStoredConfig config = DefaultConfig(root);
  config.FirstRun = 0;
  SetShort(config.Port, "0");
  SetShort(config.ServerRoot, root);
  std::filesystem::create_directories(home.Path() + "/config/ostrel");
  TRegistryStore store(RegPath());
  store.WriteBinary(OSTREL_KEY, "Config", &config, sizeof config);
  store.WriteInteger(OSTREL_KEY, "Preset", 0);
  const std::string users = home.Path() + "/mods/users.kvd";
  std::filesystem::create_directories(home.Path() + "/mods");
  std::filesystem::copy_file(std::string(OSTREL_DIR) + "/Plugins/users.kvd", users);
  TUsersConfig accounts;
  accounts.SetModulePath(users);
  TUserAccount a = NewAccount();
  SetShort(a.Folder, "/priv/");
  accounts.Append(a);
  accounts.Save();
  TRecordingUI ui;
  TPluginMng modules(store, ui, nullptr);
  bool stored = false;
  modules.Install(users, false, &stored);
  ASSERT_TRUE(stored);
  std::filesystem::create_directories(root + "/priv");
  std::ofstream(root + "/priv/secret.txt") << "secret";
  std::ofstream(RegPath(), std::ios::app)
      << "[HKEY_CURRENT_USER\\" << OSTREL_KEY << "]\n\"ClientTimeout\"=dword:3\n";

  TProgram p(home.Path(), {"--headless", "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  std::string page = Get(std::stoi(m[1]), "/priv/secret.txt");
  EXPECT_EQ(page.rfind("HTTP/1.0 401", 0), 0u) << page;
  EXPECT_NE(p.Err.find("pominięto błędną wartość \"ClientTimeout\" w wierszu"), std::string::npos) << p.Err;
  EXPECT_EQ(p.Err.find("Pierwsze uruchomienie"), std::string::npos) << p.Err;
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
  EXPECT_FALSE(std::filesystem::exists(RegPath() + ".damaged"));
}

// A stored setting the panel refuses, or a failed start, ends the program with
// status 1 and the panel's message; a bad option never gets that far (status 2).
TEST_F(HeadlessTest, RefusedSettingsOrAFailedStartEndWithTheMessage) {
  {
    std::filesystem::create_directories(home.Path() + "/config/ostrel");
    TRegistryStore store(RegPath());
    TStoredConfig config = DefaultConfig(root);
    SetShort(config.ServerRoot, home.Path() + "/missing");
    config.FirstRun = 0;
    ASSERT_TRUE(store.WriteBinary(OSTREL_KEY, "Config", &config, sizeof config));
    ASSERT_TRUE(store.WriteInteger(OSTREL_KEY, "Preset", 1));
    TProgram p(home.Path(), {"--headless", "--port", "0"});
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_NE(p.Err.find("Ostrel - Błąd: Niepoprawna ścieżka głównego folderu serwera."), std::string::npos)
        << p.Err;
    std::filesystem::remove(RegPath());
  }
  {
    TProgram p(home.Path(), {"--headless", "--root", home.Path() + "/missing", "--port", "0"});
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.Err.find("folder „" + home.Path() + "/missing” nie istnieje"), std::string::npos) << p.Err;
  }
  int blocker = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
            0);  // every interface, as the server binds
  listen(blocker, 1);
  socklen_t len = sizeof sa;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&sa), &len);
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", std::to_string(ntohs(sa.sin_port))});
  EXPECT_EQ(p.Wait(), 1);
  close(blocker);
  EXPECT_NE(p.Err.find("Próba uruchomienia serwera zakończyła się błędem krytycznym."), std::string::npos)
      << p.Err;
  // A port the system would wrap (70000 to 4464) is no port.
  TProgram q(home.Path(), {"--headless", "--root", root, "--port", "70000"});
  EXPECT_EQ(q.Wait(), 2);
  EXPECT_NE(q.Err.find("nieprawidłowy port „70000”"), std::string::npos) << q.Err;
}

// The client limit of the command line holds for this run: one idle client
// fills it, the next is answered 503, and the stored limit stays. A number the
// panel would refuse ends the program before it starts.
TEST_F(HeadlessTest, MaxClientsLimitsThisRunOnly) {
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0", "--max-clients", "1"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  int port = std::stoi(m[1]);
  {
    TClient idle(port, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // accepted first
    EXPECT_EQ(Get(port, "/").rfind("HTTP/1.1 503", 0), 0u);       // refused before any request line
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its close is seen
  EXPECT_NE(Get(port, "/").find("<p>headless</p>"), std::string::npos);
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
  TRegistryStore store(RegPath());
  TStoredConfig config;
  ASSERT_EQ(store.ReadBinary(OSTREL_KEY, "Config", &config, sizeof config), TRegStatus::Ok);
  EXPECT_EQ(int32_t(config.MaxClient), DefaultConfig(root).MaxClient);

  for (const char* bad : {"-1", "many"}) {
    TProgram q(home.Path(), {"--headless", "--root", root, "--port", "0", "--max-clients", bad});
    EXPECT_EQ(q.Wait(), 2) << bad;
    EXPECT_NE(q.Err.find("nieprawidłowa liczba klientów „" + std::string(bad) + "”"), std::string::npos)
        << q.Err;
  }
}

// Codes 0 and 3 are the operator's own request: the question is printed and
// answered Yes.
TEST_F(HeadlessTest, CommandsArriveOnTheSocketAndTheOperatorsQuestionsAreAnsweredYes) {
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  int port = std::stoi(m[1]);
  Command(SocketOf(p), "3\n");
  ASSERT_FALSE(p.WaitFor(std::regex("Czy na pewno chcesz wyłączyć serwer\\? +\\[Tak\\]")).empty()) << p.Err;
  ASSERT_FALSE(p.WaitFor(std::regex("Serwer został zatrzymany\\.")).empty()) << p.Err;
  EXPECT_EQ(Get(port, "/"), "");  // nobody listens any more
  Command(SocketOf(p), "1\n");    // at once, nothing saved
  EXPECT_EQ(p.Wait(), 0);
  TRegistryStore store(RegPath());
  TServerStats stats;
  EXPECT_EQ(store.ReadBinary(OSTREL_KEY, "Stats", &stats, sizeof stats), TRegStatus::NotFound);

  TProgram q(home.Path(), {"--headless", "--root", root, "--port", "0"});
  m = q.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << q.Err;
  TClient idle(std::stoi(m[1]), "");                            // a connected client makes the close ask
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // accepted before the command
  Command(SocketOf(q), "0\n");                                  // the orderly close
  EXPECT_EQ(q.Wait(), 0) << q.Err;
  EXPECT_TRUE(std::regex_search(q.Err, std::regex("podłączonych jest 1 klientów.* \\[Tak\\]"))) << q.Err;
  EXPECT_EQ(store.ReadBinary(OSTREL_KEY, "Stats", &stats, sizeof stats), TRegStatus::Ok);
}

// A module call that never returns holds the loop: the first SIGTERM cannot be
// taken, the second ends the process at once.
TEST_F(HeadlessTest, ASecondSignalEndsAProgramStuckInAModule) {
  std::filesystem::create_directories(home.Path() + "/config/ostrel");
  TRegistryStore store(RegPath());
  std::string hang = home.Path() + "/hang.kvd";
  std::filesystem::copy_file(std::string(OSTREL_TEST_MODULES) + "/probe.kvd", hang);
  std::ofstream(home.Path() + "/hang.cfg") << "name=Hang\nmask=32\nfault=32:hang\n";
  TRecordingUI ui;
  TPluginMng modules(store, ui, nullptr);
  bool stored = false;
  modules.Install(hang, false, &stored);
  ASSERT_TRUE(stored);

  std::string calls = home.Path() + "/calls.log";
  setenv("OSTREL_PROBE_LOG", calls.c_str(), 1);
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  unsetenv("OSTREL_PROBE_LOG");
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  TClient client(std::stoi(m[1]), "GET / HTTP/1.0\r\n\r\n");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(calls) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(calls));  // the module is inside its call

  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(500), -1);  // still stuck
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 128 + SIGTERM) << p.Err;
  EXPECT_FALSE(std::filesystem::exists(SocketOf(p)));
}

namespace {
// The program's peak resident memory, from /proc.
long PeakRssKiB(pid_t Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
}  // namespace

// 25 clients that each send all but the last byte of a 16 MiB body: the bodies
// wait on disk, the memory stays small, and every body arrives whole once its
// last byte comes.
TEST_F(HeadlessTest, BodiesThatNeverFinishCannotExhaustMemory) {
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  int port = std::stoi(m[1]);
  // What the program holds before any body: its libraries and heap at rest.
  [[maybe_unused]] const long atRest = PeakRssKiB(p.Pid());
  const size_t size = 16 << 20;
  const std::string head = "POST /index.htm HTTP/1.0\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
  const std::string chunk(1 << 20, 'x');
  std::vector<int> fds;
  for (int i = 0; i < 25; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    fds.push_back(fd);
    // A refused body would end the sending early.
    bool open = send(fd, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    for (size_t left = size - 1; open && left > 0;) {
      size_t n = std::min(left, chunk.size());
      ssize_t k = send(fd, chunk.data(), n, MSG_NOSIGNAL);
      open = k > 0;
      if (open) left -= size_t(k);
    }
  }
  int answered = 0;
  for (int fd : fds) {
    (void)!send(fd, "x", 1, MSG_NOSIGNAL);
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, size_t(n));
    // Closed (or reset) rather than left waiting; a reset may swallow the 503.
    EXPECT_TRUE(n == 0 || errno == ECONNRESET) << std::strerror(errno);
    bool whole = all.rfind("HTTP/1.0 404", 0) == 0;
    EXPECT_TRUE(whole || all.empty() || all.rfind("HTTP/1.0 503", 0) == 0) << all.substr(0, 40);
    answered += whole;
    close(fd);
  }
  EXPECT_EQ(answered, 25);
  long peak = PeakRssKiB(p.Pid());
  EXPECT_GT(peak, 0);
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer's shadow memory and quarantine make the figure its own.
  // The bodies add the receive buffers, not 25 × 16 MiB.
  EXPECT_LT(peak - atRest, 40 * 1024) << "peak RSS " << peak << " KiB, at rest " << atRest << " KiB";
#endif
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}

// A command line that cannot be meant refuses at once, with or without a
// display: a Polish reason and exit status 2, before anything is read or written.
TEST(CommandLine, UnknownOptionsAndBadValuesAreRefused) {
  TTempDir home;
  const struct {
    std::vector<std::string> Args;
    std::string Reason;
  } cases[] = {
      {{"--headless", "--rooot", "/tmp"}, "nieznana opcja „--rooot”"},
      {{"--verbose"}, "nieznana opcja „--verbose”"},
      {{"--headless", "--port", "abc"}, "nieprawidłowy port „abc”: podaj liczbę od 0 do 65535"},
      {{"--headless", "--port=65536"}, "nieprawidłowy port „65536”"},
      {{"--headless", "--port", "-1"}, "nieprawidłowy port „-1”"},
      {{"--headless", "--root", home.Path() + "/missing"},
       "folder „" + home.Path() + "/missing” nie istnieje"},
      {{"--headless", "--max-clients", "many"}, "nieprawidłowa liczba klientów „many”"},
      {{"--headless", "--port"}, "opcja „--port” wymaga wartości (PORT)"},
      {{"--port", "8080"}, "opcja „--port” działa tylko razem z --headless"},
      {{"--headless=yes"}, "opcja „--headless” nie przyjmuje wartości"},
      {{"--headless", "8080"}, "nieoczekiwany argument „8080”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + (c.Args.size() > 1 ? c.Args[1] : ""));
    TProgram p(home.Path(), c.Args, kProgram, {"DISPLAY=:98", "QT_QPA_PLATFORM=xcb"});
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_EQ(p.Err.rfind("ostrel: " + c.Reason, 0), 0u) << p.Err;
    EXPECT_NE(p.Err.find("Więcej informacji: ostrel --help"), std::string::npos);
    EXPECT_EQ(p.Out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "/config"));
}

// --help and --version answer on standard output and end, also where a display
// would start the tray program; the help lists every option of the table.
TEST(CommandLine, HelpAndVersionEndAtOnce) {
  TTempDir home;
  for (const char* display : {"DISPLAY=:98", "DISPLAY="}) {
    SCOPED_TRACE(display);
    TProgram help(home.Path(), {"--headless", "--help"}, kProgram, {display, "QT_QPA_PLATFORM="});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_EQ(help.Err, "");
    EXPECT_EQ(help.Out.rfind("Użycie: ostrel\n", 0), 0u) << help.Out;
    for (const char* option :
         {"--headless", "--root FOLDER", "--port PORT", "--address ADRES", "--max-clients LICZBA", "--help",
          "--version", "/install_plugin PLIK.kvd [/s]"})
      EXPECT_NE(help.Out.find(option), std::string::npos) << option;

    TProgram version(home.Path(), {"--version"}, kProgram, {display, "QT_QPA_PLATFORM="});
    EXPECT_EQ(version.Wait(), 0);
    EXPECT_EQ(version.Out, "Ostrel 2.0\n");
  }
  // A refusal that comes first in the line wins over a later --help.
  TProgram p(home.Path(), {"--headless", "--port", "x", "--help"});
  EXPECT_EQ(p.Wait(), 2);
}

// The installation mode tells by its exit status whether the module was installed.
TEST(CommandLine, InstallationModeFailsWithStatusOne) {
  TTempDir home;
  std::filesystem::create_directories(home.Path() + "/prog");
  for (const char* file : {"ostrel", "libostreltext.so"})
    std::filesystem::copy_file(std::string(OSTREL_DIR) + "/" + file, home.Path() + "/prog/" + file);
  std::ofstream(home.Path() + "/junk.kvd") << "no library";
  for (const std::string& file : {home.Path() + "/gone.kvd", home.Path() + "/junk.kvd"}) {
    TProgram p(home.Path(), {"/install_plugin", file, "/s"}, home.Path() + "/prog/ostrel");
    EXPECT_EQ(p.Wait(), 1) << p.Err;
  }
}

// A command line without options runs the desktop program (here on the
// offscreen platform, so without a tray): it starts the server at once when the
// automatic start is set, takes commands, and code 0 closes it in order.
TEST_F(HeadlessTest, AnyOtherCommandLineRunsTheDesktopProgram) {
  const std::vector<std::vector<std::string>> lines = {{}, {"/INSTALL_PLUGIN", "x.kvd"}};
  for (const auto& args : lines) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    // A port that was free a moment ago.
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    close(probe);
    const int port = ntohs(sa.sin_port);
    {
      std::filesystem::remove(RegPath());
      std::filesystem::create_directories(home.Path() + "/config/ostrel");
      TRegistryStore store(RegPath());
      TStoredConfig config = DefaultConfig(root);
      SetShort(config.Port, std::to_string(port));
      SetShort(config.ServerRoot, root);
      config.AutoStart = 1;
      config.FirstRun = 0;
      ASSERT_TRUE(store.WriteBinary(OSTREL_KEY, "Config", &config, sizeof config));
      ASSERT_TRUE(store.WriteInteger(OSTREL_KEY, "Preset", 1));
    }
    TProgram p(home.Path(), args);
    std::string socket = SocketOf(p);
    for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(socket)) << p.Err;
    std::string page;
    for (int i = 0; i < 100 && page.find("<p>headless</p>") == std::string::npos; ++i) {
      page = Get(port, "/");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(page.find("<p>headless</p>"), std::string::npos) << p.Err;

    Command(socket, "0\n");
    EXPECT_EQ(p.Wait(), 0) << p.Err;
    EXPECT_FALSE(std::filesystem::exists(socket));
    TRegistryStore store(RegPath());
    TServerStats stats;
    ASSERT_EQ(store.ReadBinary(OSTREL_KEY, "Stats", &stats, sizeof stats), TRegStatus::Ok);
    EXPECT_GE(stats.GetRequests, 1u);
  }
}

// The windows are a library beside the program: without it the desktop program
// says so and ends, while headless mode, which never loads it, still serves.
TEST_F(HeadlessTest, WithoutTheDesktopLibraryOnlyTheDesktopProgramFails) {
  const std::string folder = home.Path() + "/prog";
  std::filesystem::create_directories(folder);
  for (const char* file : {"ostrel", "libostreltext.so"})
    std::filesystem::copy_file(std::string(OSTREL_DIR) + "/" + file, folder + "/" + file);
  {
    TProgram p(home.Path(), {}, folder + "/ostrel", {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.Err.find("Nie można wczytać części okienkowej programu (libostreldesktop.so)"),
              std::string::npos)
        << p.Err;
  }
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"}, folder + "/ostrel");
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  EXPECT_NE(Get(std::stoi(m[1]), "/").find("<p>headless</p>"), std::string::npos);
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}

// Headless mode with every delivered module running maps none of Qt's window,
// network or bus libraries: the windows of the program and of the modules are
// libraries loaded only for them. (The listing's type names come from Qt Core.)
TEST_F(HeadlessTest, HeadlessModeWithEveryModuleMapsNoWindowLibrary) {
  std::filesystem::create_directories(home.Path() + "/config/ostrel");
  std::vector<std::string> modules;
  {
    TRegistryStore store(RegPath());
    TRecordingUI ui;
    TPluginMng manager(store, ui, nullptr);
    for (const auto& e : std::filesystem::directory_iterator(std::string(OSTREL_DIR) + "/Plugins")) {
      if (e.path().extension() != ".kvd") continue;
      bool stored = false;
      manager.Install(e.path().string(), false, &stored);
      ASSERT_TRUE(stored) << e.path();
      modules.push_back(e.path().filename().string());
    }
  }
  ASSERT_GE(modules.size(), 7u);
  TProgram p(home.Path(), {"--headless", "--root", root, "--port", "0"});
  std::smatch m = p.WaitFor(kStarted);
  ASSERT_FALSE(m.empty()) << p.Err;
  EXPECT_NE(Get(std::stoi(m[1]), "/").find("<p>headless</p>"), std::string::npos);
  std::ifstream in("/proc/" + std::to_string(p.Pid()) + "/maps");
  std::string maps((std::istreambuf_iterator<char>(in)), {});
  for (const std::string& module : modules) EXPECT_NE(maps.find("/" + module), std::string::npos) << module;
  for (const char* library :
       {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6DBus", "ostreldesktop", ".dialog.so"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  kill(p.Pid(), SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Err;
}
