#include "platform/ctrlCommandSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {
// Enough for any code; a longer line is no command.
constexpr size_t MAX_LINE = 32;
// Commands come one at a time from scripts; more peers than this are refused.
constexpr size_t MAX_PEERS = 16;

bool SameUser(int Fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}
}  // namespace

std::optional<int> ParseCommandLine(std::string_view Line) {
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  if (Line.empty() || Line.size() > 9) return std::nullopt;
  int code = 0;
  for (char c : Line) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code;
}

TCommandSocket::TCommandSocket(TReactor& Reactor, std::function<void(int Code)> OnCommand)
    : FReactor(Reactor), FOnCommand(std::move(OnCommand)) {}

TCommandSocket::~TCommandSocket() { Close(); }

std::string TCommandSocket::DefaultPath() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || *dir != '/') return std::string();
  return std::string(dir) + "/ostrel-" + std::to_string(getpid()) + ".sock";
}

void TCommandSocket::Open(const std::string& Path) {
  Close();
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof sa.sun_path)
    throw std::system_error(ENAMETOOLONG, std::generic_category(), Path);
  std::memcpy(sa.sun_path, Path.c_str(), Path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  unlink(Path.c_str());
  // The mode is set before anyone can connect: bind creates the file with what
  // the mask allows.
  mode_t old = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  umask(old);
  if (bound != 0 || chmod(Path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    int e = errno;
    close(fd);
    if (bound == 0) unlink(Path.c_str());
    throw std::system_error(e, std::generic_category(), Path);
  }
  FFd = fd;
  FPath = Path;
  FReactor.Watch(FFd, TReactor::rdRead, [this](uint32_t) { AcceptAll(); });
}

void TCommandSocket::Close() {
  while (!FPeers.empty()) Drop(FPeers.begin()->first);
  if (FFd < 0) return;
  FReactor.Unwatch(FFd);
  close(FFd);
  FFd = -1;
  unlink(FPath.c_str());
}

void TCommandSocket::AcceptAll() {
  for (;;) {
    int fd = accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!SameUser(fd) || FPeers.size() >= MAX_PEERS) {
      close(fd);
      continue;
    }
    FPeers[fd];
    Active(fd);
    FReactor.Watch(fd, TReactor::rdRead, [this, fd](uint32_t) { ReadPeer(fd); });
  }
}

void TCommandSocket::Active(int Fd) {
  TPeer& peer = FPeers[Fd];
  FReactor.CancelTimer(peer.Idle);
  peer.Idle = FReactor.AddTimer(IDLE_LIMIT, [this, Fd] { Drop(Fd); });
}

void TCommandSocket::ReadPeer(int Fd) {
  char buf[256];
  ssize_t n = read(Fd, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  std::string& pending = FPeers[Fd].Pending;
  if (n <= 0) {
    // A last line may end with the connection instead of a line break.
    if (!pending.empty()) Line(pending);
    Drop(Fd);
    return;
  }
  pending.append(buf, size_t(n));
  size_t start = 0;
  for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
    if (!Line(std::string_view(pending).substr(start, lf - start))) {
      Drop(Fd);
      return;
    }
  }
  pending.erase(0, start);
  if (pending.size() > MAX_LINE) return Drop(Fd);
  Active(Fd);
}

bool TCommandSocket::Line(std::string_view Text) {
  std::optional<int> code = ParseCommandLine(Text);
  if (!code) return false;
  // After the round, outside it: a code is a front-end action that may ask the
  // user (a modal window) or close the program, this socket included.
  FReactor.Defer([handler = FOnCommand, c = *code] { handler(c); });
  return true;
}

void TCommandSocket::Drop(int Fd) {
  auto it = FPeers.find(Fd);
  if (it != FPeers.end()) FReactor.CancelTimer(it->second.Idle);
  FReactor.Unwatch(Fd);
  close(Fd);
  FPeers.erase(Fd);
}
