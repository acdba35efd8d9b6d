#include "platform/ctrlSocket.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// Dotted quad by hand: inet_ntop goes through sprintf, once per client.
char* DottedQuad(const uint8_t* B, char* P) {
  for (int i = 0; i < 4; ++i) {
    if (i) *P++ = '.';
    if (B[i] >= 100) *P++ = char('0' + B[i] / 100);
    if (B[i] >= 10) *P++ = char('0' + B[i] / 10 % 10);
    *P++ = char('0' + B[i] % 10);
  }
  *P = 0;
  return P;
}

std::string AddrText(const sockaddr_storage& Sa, std::string& Port) {
  char host[INET6_ADDRSTRLEN] = "";
  uint16_t port = 0;
  if (Sa.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&Sa);
    DottedQuad(reinterpret_cast<const uint8_t*>(&in->sin_addr), host);
    port = ntohs(in->sin_port);
  } else if (Sa.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&Sa);
    // An IPv4 client of the dual-stack socket comes as ::ffff:a.b.c.d; it is
    // shown as the IPv4 client it is.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      DottedQuad(in6->sin6_addr.s6_addr + 12, host);
    } else {
      inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    }
    port = ntohs(in6->sin6_port);
  }
  Port = std::to_string(port);
  return host;
}

void IgnorePipeSignal(int) {}

// sendfile has no MSG_NOSIGNAL: a peer that went away would raise SIGPIPE and
// end the process. A handler that does nothing (rather than SIG_IGN) turns it
// into EPIPE here, and programs started later get the default back at exec.
void CatchPipeSignalOnce() {
  static const bool done = [] {
    struct sigaction old {};
    sigaction(SIGPIPE, nullptr, &old);
    if (old.sa_handler == SIG_DFL) {
      struct sigaction sa {};
      sa.sa_handler = IgnorePipeSignal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(SIGPIPE, &sa, nullptr);
    }
    return true;
  }();
  (void)done;
}

constexpr size_t kMaxRead = 65536;
// How much of a file one client's turn moves, in one sendfile call, before
// the others get theirs: every writable client moves in turn, so the loop
// seldom sleeps (each sleep ends in a wake-up the readers pay for), and the
// reader copies what is still in the processor's cache. Longer turns for slow
// readers, chosen from how often the loop waited, were tried and dropped: they
// won nothing that a side-by-side measurement could tell from the noise.
constexpr size_t kFileTurn = size_t(256) << 10;
// A header waits for a file that leaves in one sendfile call, so they share
// segments; before a larger file it leaves at once.
constexpr uint64_t kShareSegment = kFileTurn;
// Bytes read from one client per round, so a fast sender cannot starve others.
constexpr size_t kReadPerRound = 256 * 1024;

class TAddressErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "getaddrinfo"; }
  std::string message(int Code) const override { return gai_strerror(Code); }
};

std::error_code SystemError(int Code) { return std::error_code(Code, std::system_category()); }

}  // namespace

// ---- listening socket ----

const std::error_category& AddressErrorCategory() {
  static const TAddressErrorCategory category;
  return category;
}

TListenError::TListenError(TStep Step, std::error_code Code, const std::string& Addr, const std::string& Port)
    : std::system_error(Code, "listen on " + Addr + ":" + Port), FStep(Step), FAddr(Addr), FPort(Port) {}

void TListenSocket::Listen(const std::string& Addr, const std::string& Port) {
  Close();
  if (!Addr.empty()) {
    FFd = Bind(Addr, Port);
  } else {
    // One IPv6 socket that takes IPv4 clients too; IPv4 alone where the
    // system has no IPv6.
    try {
      FFd = Bind("::", Port);
    } catch (const TListenError&) {
      FFd = Bind("0.0.0.0", Port);
    }
  }
  // Read once: the panel asks for it at every connection.
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  FBoundPort.clear();
  if (getsockname(FFd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) AddrText(sa, FBoundPort);
  // Late: the clients it has are served before it takes new ones, which gives
  // a new client's request time to arrive before the first read.
  auto accept = [this](uint32_t) { AcceptAll(); };
  FReactor.Watch(FFd, TReactor::rdRead, accept, TReactor::Late);
}

int TListenSocket::Bind(const std::string& Addr, const std::string& Port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(Addr.c_str(), Port.c_str(), &hints, &res);
  if (rc != 0)
    throw TListenError(TListenError::BadAddress, std::error_code(rc, AddressErrorCategory()), Addr, Port);

  int fd = socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    int err = errno;
    freeaddrinfo(res);
    throw TListenError(TListenError::NoSocket, SystemError(err), Addr, Port);
  }
  int one = 1, zero = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // "::" means IPv4 as well, whatever the system's default; a single IPv6
  // address means itself only.
  if (res->ai_family == AF_INET6) {
    bool any = IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(res->ai_addr)->sin6_addr);
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, any ? &zero : &one, sizeof one);
  }
  // The kernel cuts the backlog to its own maximum, so asking for INT_MAX gets
  // the full queue: a burst of clients waits instead of being refused.
  if (bind(fd, res->ai_addr, res->ai_addrlen) != 0 || listen(fd, INT_MAX) != 0) {
    int err = errno;
    freeaddrinfo(res);
    close(fd);
    throw TListenError(TListenError::CannotListen, SystemError(err), Addr, Port);
  }
  freeaddrinfo(res);
  return fd;
}

void TListenSocket::Close() {
  if (FRetry) FReactor.CancelTimer(FRetry);
  FRetry = 0;
  if (FFd < 0) return;
  FReactor.Unwatch(FFd);
  close(FFd);
  FFd = -1;
}

std::string TListenSocket::BoundPort() const { return FFd >= 0 ? FBoundPort : std::string(); }

void TListenSocket::AcceptAll() {
  // One notification may stand for many clients: they are taken one at a time
  // until the queue is empty, each after the tasks the one before it posted.
  while (FFd >= 0) {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    int fd = accept4(FFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the queue stays readable, so pause instead of
        // spinning, and let closing clients free some.
        FReactor.SetMask(FFd, 0);
        FRetry = FReactor.AddTimer(std::chrono::milliseconds(100), [this] {
          FRetry = 0;
          if (FFd >= 0) FReactor.SetMask(FFd, TReactor::rdRead);
        });
      }
      return;
    }
    std::string port;
    std::string addr = AddrText(sa, port);
    if (!OnAccept) {
      close(fd);
      continue;
    }
    OnAccept(fd, addr, port);
    // A client answered at once is closed before the next is taken in, also
    // when its answer ends in a chain of tasks (a file's last piece, then the
    // close), so its tail and FIN are not held behind the next client's work.
    FReactor.PostLast([this, alive = std::weak_ptr<bool>(FAlive)] {
      if (alive.lock()) AcceptAll();
    });
    return;
  }
}

// ---- line buffer ----

void TLineBuffer::Append(std::string_view Bytes) {
  Compact();
  // Grown, never shrunk: a connection reads into the same bytes again.
  if (FData.size() < FEnd + Bytes.size()) FData.resize(std::max(FEnd + Bytes.size(), FData.size() * 2));
  std::memcpy(FData.data() + FEnd, Bytes.data(), Bytes.size());
  FEnd += Bytes.size();
}

bool TLineBuffer::NextLine(std::string& Line) {
  while (FPos < FEnd) {
    const char* start = FData.data() + FPos;
    auto* hit = static_cast<const char*>(std::memchr(start, '\n', FEnd - FPos));
    size_t lf = hit ? size_t(hit - FData.data()) : std::string::npos;
    if (FSkipping) {
      FPos = hit ? lf + 1 : FEnd;
      FSkipping = !hit;
      continue;
    }
    if (!hit) {
      if (FEnd - FPos > LineLimit) {
        FPos = FEnd;
        FSkipping = true;
      }
      return false;
    }
    size_t from = FPos;
    FPos = lf + 1;
    // Dropped however it arrived, in one piece or many.
    if (lf - from > LineLimit) continue;
    Line.assign(FData, from, lf + 1 - from);
    return true;
  }
  return false;
}

std::string TLineBuffer::Take() {
  std::string out(Rest());
  FPos = FEnd = 0;
  return out;
}

void TLineBuffer::Compact() {
  if (FPos == FEnd) {
    FPos = FEnd = 0;
  } else if (FPos > 4096 && FPos * 2 > FEnd) {
    std::memmove(FData.data(), FData.data() + FPos, FEnd - FPos);
    FEnd -= FPos;
    FPos = 0;
  }
}

// ---- client socket ----

TClientSocket::TClientSocket(TReactor& Reactor, int Fd, std::string PeerAddr, std::string PeerPort)
    : FReactor(Reactor),
      FFd(Fd),
      FPeerAddr(std::move(PeerAddr)),
      FPeerPort(std::move(PeerPort)),
      FAlive(std::make_shared<bool>(true)) {
  CatchPipeSignalOnce();
  FMask = TReactor::rdRead;
  FReactor.Watch(FFd, FMask, [this](uint32_t Ready) { OnReady(Ready); });
}

void TClientSocket::ReadArrived() {
  if (FFd >= 0 && !FEof) ReadAvailable();
}

TClientSocket::~TClientSocket() {
  *FAlive = false;
  if (FFd >= 0) {
    FReactor.Unwatch(FFd, TReactor::ClosedNext);
    close(FFd);
  }
}

void TClientSocket::SetLineMode(bool On) { FLineMode = On; }

void TClientSocket::SetLinger(TLingerOnOff OnOff, int Timeout) {
  if (FFd < 0 || OnOff == TLingerOnOff::wsLingerNoSet) return;
  linger l{};
  l.l_onoff = OnOff == TLingerOnOff::wsLingerOn ? 1 : 0;
  l.l_linger = l.l_onoff ? Timeout : 0;
  setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  FLingering = l.l_onoff != 0;
}

void TClientSocket::OnReady(uint32_t Ready) {
  if (Ready & TReactor::rdWrite) {
    if (!Flush()) return CloseNow(errno, errno == EIO);
    UpdateMask();
    if (FOut.empty()) Drained(true);
    if (FFd < 0) return;
  }
  if (Ready & TReactor::rdRead) ReadAvailable();
}

void TClientSocket::ReadAvailable() {
  // Read into one buffer of the loop's thread, so a connection keeps only the
  // bytes it has not handed out yet.
  thread_local char scratch[kMaxRead];
  size_t total = 0;
  while (FFd >= 0 && !FEof && total < kReadPerRound) {
    ssize_t n = read(FFd, scratch, sizeof scratch);
    if (n > 0) {
      FRcv.Append(std::string_view(scratch, size_t(n)));
      total += size_t(n);
      if (size_t(n) < sizeof scratch) break;  // drained; spares a read that would say EAGAIN
      continue;
    }
    if (n == 0) {
      FEof = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return CloseNow(errno, false);
  }
  if (total < kReadPerRound) FDrainedRound = FReactor.Round();
  // Once the answer that ends the connection is queued, what the peer sends is
  // read only to be dropped: a refused client's request must not be served.
  if (FClosePending) FRcv.Clear();
  while (FLineMode && FFd >= 0 && !FClosePending && FRcv.NextLine(FLine)) LineReceived(FLine);
  if (FFd < 0) return;
  if (FLineMode && !FClosePending && !FRcv.Rest().empty()) {
    PartialLineReceived();
    if (FFd < 0) return;
  }
  if (!FLineMode && !FClosePending && !FRcv.Rest().empty()) {
    DataReceived();
    if (FFd < 0) return;
  }
  if (FEof) {
    // The peer sends no more. A response still on its way finishes and closes
    // the socket itself; otherwise nothing is left to do.
    if (FOut.empty() && !FNotifyPosted && !AnswerOnItsWay()) return CloseNow(0, false);
    UpdateMask();
  }
}

void TClientSocket::Send(std::string_view Data, bool More) {
  if (FFd < 0) return;
  if (!Data.empty()) {
    FSentSinceNotify = true;
    if (FOut.empty() && !More) {
      // Nothing waits before it: straight to the socket, queue what is left.
      ssize_t n = send(FFd, Data.data(), Data.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return CloseNow(errno, false);
      if (n > 0) {
        BytesSent(size_t(n));
        if (FFd < 0) return;
        Data.remove_prefix(size_t(n));
      }
    }
  }
  if (!Data.empty()) {
    if (!FOut.empty() && FOut.back().FileFd < 0) {
      FOut.back().Bytes.append(Data);
    } else {
      FOut.push_back(TChunk{std::string(Data)});
    }
    FOut.back().More = More;
  }
  if (!More) Queued();
}

void TClientSocket::SendFile(int Fd, off_t Offset, uint64_t Count, bool CloseFollows) {
  if (FFd < 0) return;
  if (CloseFollows && Count > 0) {
    // sendfile has no MSG_MORE: the cork holds the part-filled last segment
    // until the close (or shutdown) sends it with the FIN, which spares the
    // peer a segment per answer. On a larger file it also keeps segments
    // whole where one turn ends and the next begins.
    int one = 1;
    setsockopt(FFd, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
  }
  if (Count > 0) {
    TChunk c;
    c.FileFd = Fd;
    c.Offset = Offset;
    c.Left = Count;
    FOut.push_back(std::move(c));
    FSentSinceNotify = true;
  }
  Queued();
}

void TClientSocket::Queued() {
  if (!Flush()) return CloseNow(errno, errno == EIO);
  UpdateMask();
  if (FOut.empty()) Drained(false);
}

bool TClientSocket::Flush() {
  size_t fileSent = 0;
  while (!FOut.empty()) {
    TChunk& c = FOut.front();
    ssize_t n;
    size_t want;
    if (c.FileFd < 0) {
      // Held for what follows, so a header block and a small body share a
      // segment; before a large file the header leaves at once, which keeps
      // big transfers faster.
      bool more = c.More;
      if (FOut.size() > 1) more = FOut[1].FileFd < 0 || FOut[1].Left <= kShareSegment;
      // The last bytes before a close or a shutdown wait for it, which follows
      // as soon as they are taken: the FIN leaves with them in one segment.
      else if (FClosePending || FShutdownPending)
        more = true;
      want = c.Bytes.size() - c.Pos;
      n = send(FFd, c.Bytes.data() + c.Pos, want, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
      if (n > 0) {
        c.Pos += size_t(n);
        if (c.Pos == c.Bytes.size()) FOut.erase(FOut.begin());
      }
    } else {
      want = size_t(std::min<uint64_t>(c.Left, kFileTurn - fileSent));
      n = sendfile(FFd, c.FileFd, &c.Offset, want);
      if (n == 0) {
        // The file became shorter than announced: the response cannot be kept,
        // and the peer must not take what it got for the whole (a reset).
        errno = EIO;
        return false;
      }
      if (n > 0) {
        c.Left -= uint64_t(n);
        fileSent += size_t(n);
        if (c.Left == 0) FOut.erase(FOut.begin());
      }
    }
    if (n > 0) {
      BytesSent(size_t(n));
      if (FFd < 0) return true;
      // Taken only in part: the socket is full, the next try would only say so.
      if (size_t(n) < want) return true;
      if (fileSent >= kFileTurn) return true;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    return false;
  }
  return true;
}

void TClientSocket::UpdateMask() {
  if (FFd < 0) return;
  uint32_t mask = FEof ? 0u : uint32_t(TReactor::rdRead);
  if (!FOut.empty()) mask |= TReactor::rdWrite;
  if (mask != FMask) {
    FMask = mask;
    FReactor.SetMask(FFd, mask);
  }
}

void TClientSocket::Drained(bool FromLoop) {
  if (FFd < 0) return;
  if (FShutdownPending) {
    FShutdownPending = false;
    shutdown(FFd, SHUT_WR);
  }
  if (FClosePending) return CloseNow(0, false);
  if (!FSentSinceNotify) return;
  if (!FromLoop) {
    // Sent at once: the notification still comes from the loop, never from
    // inside the caller's Send.
    if (FNotifyPosted) return;
    FNotifyPosted = true;
    FReactor.Post([this, alive = AliveToken()] {
      auto a = alive.lock();
      if (!a || !*a) return;
      FNotifyPosted = false;
      if (FOut.empty()) Drained(true);
    });
    return;
  }
  FSentSinceNotify = false;
  AllDataSent();
  if (FFd >= 0 && FEof && FOut.empty() && !FNotifyPosted && !FShutdownPending && !FClosePending) {
    // The peer is gone and nothing more was queued: this was the last step.
    CloseNow(0, false);
  }
}

uint64_t TClientSocket::Unacknowledged() const {
  int queued = 0;
  if (FFd < 0 || ioctl(FFd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return uint64_t(queued);
}

void TClientSocket::ShutdownSend() {
  if (FFd < 0) return;
  FShutdownPending = true;
  // What was held back for company leaves now, still held for the FIN.
  Queued();
}

void TClientSocket::CloseDelayed() {
  if (FFd < 0) return;
  FClosePending = true;
  Queued();
}

void TClientSocket::Abort() { CloseNow(0, true); }

void TClientSocket::CloseNow(int Error, bool Reset) {
  if (FFd < 0) return;
  FReactor.Unwatch(FFd, TReactor::ClosedNext);
  if (Reset) {
    linger l{1, 0};
    setsockopt(FFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else if (!FEof && FDrainedRound != FReactor.Round()) {
    // Unread input would make the close a reset that can destroy the response
    // the peer has not read yet. Input read to its end in this same round has
    // nothing more behind it that is worth a system call.
    char scratch[4096];
    for (int i = 0; i < 64 && read(FFd, scratch, sizeof scratch) > 0; ++i) {
    }
  }
  close(FFd);
  FFd = -1;
  FOut.clear();
  FShutdownPending = FClosePending = false;
  SocketClosed(Error);
}
