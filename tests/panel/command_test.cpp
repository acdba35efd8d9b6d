// The command socket: codes from our own user, everything else refused.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <system_error>

#include "platform/ctrlCommandSocket.h"
#include "tests/panel/panel_fixture.h"

namespace {
int Connect(const std::string& Path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, Path.c_str(), sizeof sa.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct CommandTest : ::testing::Test {
  TTempDir dir;
  TReactor reactor;
  std::vector<int> codes;
  std::function<void(int)> onCode;  // runs after the code is recorded
  TCommandSocket commands{reactor, [this](int c) {
                            EXPECT_FALSE(reactor.InRound()) << c;
                            codes.push_back(c);
                            if (onCode) onCode(c);
                          }};
  std::string path = dir.Path() + "/ostrel-1.sock";

  void SetUp() override { commands.Open(path); }
  // Sends Bytes on a connection of its own; true when the server closed it.
  bool SendAndSettle(const std::string& Bytes, bool CloseAfter = true) {
    int fd = Connect(path);
    EXPECT_GE(fd, 0);
    (void)!write(fd, Bytes.data(), Bytes.size());
    if (CloseAfter) shutdown(fd, SHUT_WR);
    for (int i = 0; i < 20; ++i) reactor.RunOnce(5);
    char c;
    bool closed = recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    close(fd);
    return closed;
  }
};
}  // namespace

TEST_F(CommandTest, CodesArriveInOrderOnePerLine) {
  SendAndSettle("7\n2\r\n", false);
  SendAndSettle("12\n0");  // the last line may end with the connection
  EXPECT_EQ(codes, (std::vector<int>{7, 2, 12, 0}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A code may ask the user: its handler runs outside the round, and the modal
// window's loop runs rounds that keep taking codes.
TEST_F(CommandTest, ACodeRunsOutsideTheRoundAndMayRunRoundsOfItsOwn) {
  int second = -1;
  onCode = [&](int c) {
    if (c != 7) return;
    second = Connect(path);
    ASSERT_GE(second, 0);
    (void)!write(second, "2\n", 2);
    for (int i = 0; i < 20 && codes.size() < 2; ++i) reactor.RunOnce(5);  // the question is open
    codes.push_back(-7);                                                  // and answered
  };
  SendAndSettle("7\n");
  if (second >= 0) close(second);
  EXPECT_EQ(codes, (std::vector<int>{7, 2, -7}));
}

TEST_F(CommandTest, MalformedLinesAreRefusedWithoutEffect) {
  for (const char* bad : {"x\n", "-1\n", "+3\n", " 3\n", "3 \n", "\n", "1234567890\n", "3a\n"}) {
    EXPECT_TRUE(SendAndSettle(bad, false)) << bad;
  }
  // A refused line ends the connection: what follows it is not read.
  EXPECT_TRUE(SendAndSettle("4\nbad\n5\n", false));
  EXPECT_TRUE(SendAndSettle(std::string(100, '1'), false));  // no line end in sight
  EXPECT_EQ(codes, (std::vector<int>{4}));
}

TEST_F(CommandTest, APeerOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // Let the other user reach the socket at all, so the peer check is what refuses it.
  chmod(dir.Path().c_str(), 0755);
  chmod(path.c_str(), 0666);
  pid_t pid = fork();
  if (pid == 0) {
    if (setuid(65534) != 0) _exit(2);
    int fd = Connect(path);
    if (fd < 0) _exit(3);
    (void)!send(fd, "1\n", 2, MSG_NOSIGNAL);
    char c;
    _exit(read(fd, &c, 1) <= 0 ? 0 : 4);  // closed by the server
  }
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) reactor.RunOnce(10);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 5; ++i) reactor.RunOnce(5);
  EXPECT_TRUE(codes.empty());
}

TEST_F(CommandTest, CloseRemovesTheSocketAndTheDefaultPathNeedsARuntimeFolder) {
  commands.Close();
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_LT(Connect(path), 0);
  {
    TEnvVar runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(TCommandSocket::DefaultPath(), "/run/user/1000/ostrel-" + std::to_string(getpid()) + ".sock");
  }
  TEnvVar none("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ(TCommandSocket::DefaultPath(), "");
  EXPECT_THROW(commands.Open(dir.Path() + "/no/such/folder/x.sock"), std::system_error);
}
