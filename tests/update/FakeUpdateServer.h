// A stand-in for the maker's update server on 127.0.0.1: one thread that takes
// one connection at a time, records the request target and answers as the
// test says (status, body, a Location, a delay, bytes of its own, never, or
// header lines without end).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TFakeAnswer {
  int Status = 200;
  std::string Body;
  std::string Location;  // sent as a Location header when set
  int DelayMs = 0;
  bool Never = false;    // reads the request and holds the connection open
  std::string Raw;       // when set, sent as the whole answer instead
  bool Endless = false;  // a status line, then header lines until the client lets go
};
inline TFakeAnswer Reply(int Status, std::string Body, std::string Location = "", int DelayMs = 0) {
  TFakeAnswer a;
  a.Status = Status;
  a.Body = std::move(Body);
  a.Location = std::move(Location);
  a.DelayMs = DelayMs;
  return a;
}
inline TFakeAnswer Silence() {
  TFakeAnswer a;
  a.Never = true;
  return a;
}
inline TFakeAnswer RawReply(std::string Bytes) {
  TFakeAnswer a;
  a.Raw = std::move(Bytes);
  return a;
}
inline TFakeAnswer EndlessHead() {
  TFakeAnswer a;
  a.Endless = true;
  return a;
}

// The head the server sends before Answer's body.
inline std::string FakeHead(const TFakeAnswer& Answer) {
  std::string head = "HTTP/1.1 " + std::to_string(Answer.Status) + " Fake\r\nContent-Type: text/plain\r\n" +
                     "Content-Length: " + std::to_string(Answer.Body.size()) + "\r\nConnection: close\r\n";
  if (!Answer.Location.empty()) head += "Location: " + Answer.Location + "\r\n";
  return head + "\r\n";
}

class TFakeUpdateServer {
 public:
  TFakeUpdateServer() {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(FListen, 8);
    socklen_t len = sizeof sa;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
    FPort = ntohs(sa.sin_port);
    if (pipe(FStop) != 0) FStop[0] = FStop[1] = -1;
    FThread = std::thread([this] { Run(); });
  }
  ~TFakeUpdateServer() {
    (void)!write(FStop[1], "x", 1);
    FThread.join();
    close(FListen);
    close(FStop[0]);
    close(FStop[1]);
  }
  TFakeUpdateServer(const TFakeUpdateServer&) = delete;
  TFakeUpdateServer& operator=(const TFakeUpdateServer&) = delete;

  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& Path = "/update.php") const {
    return "http://127.0.0.1:" + std::to_string(FPort) + Path;
  }
  void Answer(TFakeAnswer A) {
    std::lock_guard<std::mutex> lock(FLock);
    FAnswer = std::move(A);
  }
  // The request targets received, in order ("/update.php?uid=...").
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(FLock);
    return FTargets;
  }
  // Whether a client that got no answer, or a head without end, closed its connection.
  bool LetGo() const { return FLetGo; }

 private:
  // True when Fd is readable; false when the time passed or the server stops.
  bool Wait(int Fd, int TimeoutMs) {
    pollfd fds[2] = {{Fd, POLLIN, 0}, {FStop[0], POLLIN, 0}};
    if (poll(fds, 2, TimeoutMs) <= 0 || fds[1].revents) return false;
    return fds[0].revents != 0;
  }
  bool Stopping() {
    pollfd p{FStop[0], POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  void Pause(int Ms) {
    pollfd p{FStop[0], POLLIN, 0};
    poll(&p, 1, Ms);
  }

  void Run() {
    while (!Stopping()) {
      if (!Wait(FListen, 50)) continue;
      int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
      close(fd);
    }
  }

  void Serve(int Fd) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      if (!Wait(Fd, 5000)) return;
      ssize_t n = read(Fd, buf, sizeof buf);
      if (n <= 0) return;
      request.append(buf, size_t(n));
    }
    TFakeAnswer answer;
    {
      std::lock_guard<std::mutex> lock(FLock);
      const size_t from = request.find(' ') + 1;
      FTargets.push_back(request.substr(from, request.find(' ', from) - from));
      answer = FAnswer;
    }
    if (answer.Never) {
      // Silent until the client gives up or the test ends.
      while (!Stopping())
        if (Wait(Fd, 50) && read(Fd, buf, sizeof buf) <= 0) {
          FLetGo = true;
          return;
        }
      return;
    }
    if (answer.Endless) {
      const std::string line = "X-Filler: " + std::string(100, 'f') + "\r\n";
      bool ok = send(Fd, "HTTP/1.1 200 OK\r\n", 17, MSG_NOSIGNAL) == 17;
      while (ok && !Stopping()) {
        pollfd p{Fd, POLLOUT, 0};
        ok = poll(&p, 1, 50) == 0 || send(Fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0 ||
             errno == EAGAIN;
      }
      FLetGo = !ok;
      return;
    }
    if (answer.DelayMs) Pause(answer.DelayMs);
    const std::string out = answer.Raw.empty() ? FakeHead(answer) + answer.Body : answer.Raw;
    for (size_t sent = 0; sent < out.size();) {
      ssize_t n = send(Fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;  // the client gave up, as it may
      sent += size_t(n);
    }
    shutdown(Fd, SHUT_WR);
    // Until the client closes, so it reads everything before the reset.
    while (Wait(Fd, 2000) && read(Fd, buf, sizeof buf) > 0) {
    }
  }

  int FListen = -1;
  int FStop[2];
  uint16_t FPort = 0;
  std::thread FThread;
  std::mutex FLock;
  TFakeAnswer FAnswer;
  std::vector<std::string> FTargets;
  std::atomic<bool> FLetGo = false;
};
