/*
 * Runs an HTTP server on a background reactor thread and talks to it over plain blocking sockets
 * from the test thread. Work for the running server is posted to its loop and waited for, so the
 * test thread doesn't touch the server while the loop may be using it. The client side sends raw
 * bytes, collects what comes back until the connection ends, and splits it into status, headers
 * and body. The fakes at the end are filled on the server thread and read from the test thread, so
 * a mutex guards what they record.
 */
#include "tests/support/ostrelTestServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include "moduleapi/PluginsDef.h"
#include "tools/ctrlAsciiText.h"

// What the server runs on and counts into, so it has to outlive FServer. Running decides whether
// Call posts to the loop or runs its function directly.
struct TTestServer::TImpl {
  TReactor Reactor;
  TServerStats Stats{};
  std::thread Thread;
  bool Running = false;
};

TTestServer::TTestServer(std::string Root, TModuleDispatcher* Modules, TEventReporter* Reporter,
                         TServerHooks Hooks, std::string DataDir)
    : FImpl(std::make_unique<TImpl>()) {
  if (DataDir.empty()) DataDir = std::string(OSTREL_SUPPORT_SOURCE_DIR) + "/Data";
  FServer = std::make_unique<THttpServer>(TServerServices{.Reactor = FImpl->Reactor,
                                                          .Stats = FImpl->Stats,
                                                          .DataDir = std::move(DataDir),
                                                          .Reporter = Reporter,
                                                          .Modules = Modules,
                                                          .Hooks = std::move(Hooks)});
  FConfig.ServerRoot = std::move(Root);
  FServer->SetAddr("127.0.0.1");
  // Port 0 makes the system pick a free port; Start reads the real number back.
  FServer->SetPort("0");
}

TTestServer::~TTestServer() {
  Stop();
  // The server dies before the reactor it runs on.
  FServer.reset();
}

void TTestServer::Start() {
  if (FImpl->Running) return;
  FServer->SetConfig(FConfig);
  // Listening starts on the calling thread, before the loop's thread exists: an exception reaches
  // the test with Running still false, and the port is known when Start returns.
  FServer->Start();
  FPort = uint16_t(std::stoi(FServer->BoundPort()));
  FImpl->Running = true;
  FImpl->Thread = std::thread([this] { FImpl->Reactor.Run(); });
}

void TTestServer::Stop() {
  if (!FImpl->Running) return;
  Call([](THttpServer& s) { s.Stop(); });
  // One more round so the disconnections queued by Stop are delivered.
  Call([](THttpServer&) {});
  // Quit comes after both Calls, since each of them needs a turning loop to complete; Running
  // stays true until the thread has been joined.
  FImpl->Reactor.Quit();
  FImpl->Thread.join();
  FImpl->Running = false;
}

void TTestServer::Call(const std::function<void(THttpServer&)>& Fn) {
  if (!FImpl->Running) return Fn(*FServer);
  std::promise<void> done;
  // Capturing by reference is sound because get() below blocks until the task has set a value or
  // an exception, which keeps Fn and done alive.
  FImpl->Reactor.PostFromAnyThread([&] {
    try {
      Fn(*FServer);
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

void TTestServer::Configure(const std::function<void(TServerConfig&)>& Edit) {
  Edit(FConfig);
  // Before Start the edit only lands in FConfig, which Start hands over.
  if (FImpl->Running) Call([this](THttpServer& s) { s.SetConfig(FConfig); });
}

TServerStats TTestServer::Stats() {
  TServerStats s;
  // Copying on the server thread keeps the read from racing with the counting.
  Call([&](THttpServer&) { s = FImpl->Stats; });
  return s;
}

TServerStats& TTestServer::Counters() { return FImpl->Stats; }

// ---- client ----

std::string THttpResponse::Header(std::string_view Name) const {
  for (auto& [n, v] : Headers)
    if (SameText(n, Name)) return v;
  return std::string();
}

bool THttpResponse::HasHeader(std::string_view Name) const {
  for (auto& h : Headers)
    if (SameText(h.first, Name)) return true;
  return false;
}

// For "HTTP/1.0 200 OK\r\nA: b\r\n\r\nhi" this gives Status 200, one header A with value "b", and
// Body "hi". rest is a view into r.Raw, so r.Raw must not change while parsing.
THttpResponse ParseResponse(std::string Raw) {
  THttpResponse r;
  r.Raw = std::move(Raw);
  std::string_view rest(r.Raw);
  auto nextLine = [&](std::string_view& line) {
    size_t eol = rest.find("\r\n");
    if (eol == std::string_view::npos) return false;
    line = rest.substr(0, eol);
    rest.remove_prefix(eol + 2);
    return true;
  };
  std::string_view line;
  // Without a single CR LF everything counts as body and Status stays 0.
  if (!nextLine(line)) {
    r.Body = std::string(rest);
    return r;
  }
  r.StatusLine = std::string(line);
  size_t sp = line.find(' ');
  if (sp != std::string_view::npos) r.Status = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  // The blank line is consumed here, leaving rest at the body. If the bytes end inside the
  // headers, the unfinished line becomes the body.
  while (nextLine(line) && !line.empty()) {
    size_t colon = line.find(':');
    // A line without a colon becomes a name with an empty value, as substr(0, npos) takes the
    // whole line.
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    r.Headers.emplace_back(std::string(name), std::string(value));
  }
  r.Body = std::string(rest);
  return r;
}

namespace {

// Host:Port as a socket address; false when Host is no numeric address.
bool SocketAddress(const std::string& Host, uint16_t Port, sockaddr_storage& Sa, socklen_t& Len) {
  Sa = {};
  auto* in = reinterpret_cast<sockaddr_in*>(&Sa);
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&Sa);
  // inet_pton accepts numeric addresses only, so a name such as "localhost" fails both attempts
  // and is not looked up.
  if (inet_pton(AF_INET, Host.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    in->sin_port = htons(Port);
    Len = sizeof *in;
    return true;
  }
  if (inet_pton(AF_INET6, Host.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(Port);
    Len = sizeof *in6;
    return true;
  }
  return false;
}

}  // namespace

// Each failing step leaves FFd at -1, which skips the later steps and makes Connected() false.
// Binding to From uses port 0, so the system still chooses the local port.
TTestClient::TTestClient(uint16_t Port, const std::string& Host, const std::string& From) {
  sockaddr_storage sa{}, local{};
  socklen_t len = 0, localLen = 0;
  if (!SocketAddress(Host, Port, sa, len)) return;
  FFd = socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FFd >= 0 && !From.empty() &&
      (!SocketAddress(From, 0, local, localLen) ||
       bind(FFd, reinterpret_cast<sockaddr*>(&local), localLen) != 0))
    Close();
  if (FFd >= 0 && connect(FFd, reinterpret_cast<sockaddr*>(&sa), len) != 0) Close();
}

TTestClient::~TTestClient() { Close(); }

uint16_t TTestClient::LocalPort() const {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (FFd < 0 || getsockname(FFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
}

void TTestClient::Close() {
  if (FFd >= 0) close(FFd);
  // Resetting to -1 makes a second Close harmless, such as the destructor's after an explicit one.
  FFd = -1;
}

void TTestClient::ShutdownSend() {
  if (FFd >= 0) shutdown(FFd, SHUT_WR);
}

void TTestClient::Send(std::string_view Bytes) {
  while (FFd >= 0 && !Bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into EPIPE instead of a SIGPIPE that would end the test program.
    ssize_t n = send(FFd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The server may close early; the response tells, or the reset that
      // this send took from the socket, which a read would no longer see.
      if (n < 0 && (errno == ECONNRESET || errno == EPIPE)) FReset = true;
      return;
    }
    Bytes.remove_prefix(size_t(n));
  }
}

std::string TTestClient::ReadSome(size_t Max, int TimeoutMs) {
  std::string out;
  if (FFd < 0) return out;
  pollfd p{FFd, POLLIN, 0};
  if (poll(&p, 1, TimeoutMs) <= 0) return out;
  out.resize(Max);
  ssize_t n = recv(FFd, out.data(), Max, 0);
  if (n < 0 && errno == ECONNRESET) FReset = true;
  // Timeout, close and error all come back as an empty string.
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

bool TTestClient::ReadUntilClosed(int TimeoutMs, std::string& Out) {
  // The deadline is fixed once, so a server that trickles bytes cannot extend it: with 10000 ms
  // allowed and 4000 gone, the next poll waits at most 6000.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  char buf[65536];
  while (FFd >= 0) {
    int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
    pollfd p{FFd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    ssize_t n = recv(FFd, buf, sizeof buf, 0);
    if (n > 0) {
      Out.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) FReset = true;
    // A receive error ends the connection just like a close; only running out of time or a failed
    // poll gives false, with the bytes so far kept in Out.
    return true;
  }
  return true;
}

THttpResponse TTestClient::ReadResponse(int TimeoutMs) {
  std::string raw;
  if (!ReadUntilClosed(TimeoutMs, raw))
    ADD_FAILURE() << "the server did not close the connection within " << TimeoutMs << " ms";
  THttpResponse r = ParseResponse(std::move(raw));
  // The parser sees only bytes, so the reset noted by Send or a read is added here.
  r.Reset = FReset;
  return r;
}

bool TTestClient::WaitClosed(int TimeoutMs) {
  std::string ignored;
  return ReadUntilClosed(TimeoutMs, ignored);
}

THttpResponse HttpRequest(uint16_t Port, std::string_view Request, int TimeoutMs, const std::string& Host) {
  TTestClient c(Port, Host);
  // The failure does not stop the function: without a socket, sending and reading do nothing and
  // the response comes back empty with Status 0.
  if (!c.Connected()) ADD_FAILURE() << "cannot connect to " << Host << ":" << Port;
  c.Send(Request);
  return c.ReadResponse(TimeoutMs);
}

// ---- fakes ----

void TRecordingReporter::ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) {
  std::lock_guard<std::mutex> l(FLock);
  FEvents.push_back({Level, Source, Text, false});
}

int TRecordingReporter::LogEvent(uint8_t Level, const std::string& Source, const std::string& Text) {
  std::lock_guard<std::mutex> l(FLock);
  FEvents.push_back({Level, Source, Text, true});
  return 0;
}

std::vector<TRecordingReporter::TEvent> TRecordingReporter::Events() {
  std::lock_guard<std::mutex> l(FLock);
  // Returns a copy made under the lock, which the test can walk while events keep arriving.
  return FEvents;
}

bool TRecordingReporter::Has(uint8_t Level, std::string_view Text) {
  std::lock_guard<std::mutex> l(FLock);
  for (auto& e : FEvents)
    if (e.Level == Level && e.Text == Text) return true;
  return false;
}

int32_t TFakeDispatcher::Dispatch(int32_t Code, void* Data, void* /*Extra*/) {
  {
    std::lock_guard<std::mutex> l(FLock);
    FCodes.push_back(Code);
  }
  // Handlers run after the lock is released, so one may call Codes() without deadlocking. Code
  // decides what Data is cast to; other codes are only recorded.
  if (Code == pmBeforeRequest && OnBeforeRequest) OnBeforeRequest(*static_cast<TBeforeRequestInfo*>(Data));
  if (Code == pmRequest && OnRequest) OnRequest(*static_cast<TRequestInfo*>(Data));
  return 0;
}

std::vector<int32_t> TFakeDispatcher::Codes() {
  std::lock_guard<std::mutex> l(FLock);
  return FCodes;
}
