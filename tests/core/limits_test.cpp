// What a client may cost the server: the time a request and a stalled response
// may take (ClientTimeout), and the memory of unfinished requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

class Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    Base =
        fs::temp_directory_path() / ("ostrel-limits-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(Base);
    std::ofstream(Base / "page.htm") << "<p>page</p>";
    Srv = std::make_unique<TTestServer>(Base.string(), &Modules);
  }
  void TearDown() override {
    Srv.reset();
    fs::remove_all(Base);
  }
  int Clients() {
    int count = -1;
    Srv->Call([&](THttpServer& s) { count = s.ClientCount(); });
    return count;
  }
  // Clients that each send Head and stay open, one more until the server
  // closes one (at most Max); Refused counts the closed ones.
  std::vector<std::unique_ptr<TTestClient>> OpenUntilRefused(const std::string& Head, int Max, int& Refused) {
    std::vector<std::unique_ptr<TTestClient>> clients;
    Refused = 0;
    for (int i = 0; i < Max && Refused == 0; ++i) {
      clients.push_back(std::make_unique<TTestClient>(Srv->Port()));
      clients.back()->Send(Head);
      if (clients.back()->WaitClosed(300)) ++Refused;
    }
    return clients;
  }
  static long Ms(steady_clock::time_point Since) {
    return long(duration_cast<milliseconds>(steady_clock::now() - Since).count());
  }

  fs::path Base;
  TFakeDispatcher Modules;
  std::unique_ptr<TTestServer> Srv;
};

}  // namespace

// The limit is total from accept: a byte now and then does not extend it.
TEST_F(Limits, ADripFeedingClientIsClosedAtTheLimit) {
  Srv->Config().ClientTimeout = 2;
  Srv->Start();
  auto start = steady_clock::now();
  TTestClient c(Srv->Port());
  const std::string request = "GET /page.htm HTTP/1.0\r\nHost: slow\r\nUser-Agent: drip\r\n\r\n";
  size_t sent = 0;
  bool closed = false;
  while (Ms(start) < 5000 && !closed) {
    if (sent < request.size()) c.Send(request.substr(sent++, 1));
    closed = c.WaitClosed(150);
  }
  long at = Ms(start);
  EXPECT_TRUE(closed);
  EXPECT_LT(sent, request.size());  // it never finished its request
  EXPECT_GE(at, 1800);
  EXPECT_LT(at, 3500);
  EXPECT_EQ(c.ReadResponse(100).Status, 0);  // closed without an answer
  EXPECT_EQ(Clients(), 0);
}

TEST_F(Limits, ABodyThatDoesNotArriveInTimeIsClosedAndZeroMeansNoLimit) {
  Srv->Config().ClientTimeout = 2;
  Srv->Start();
  auto start = steady_clock::now();
  TTestClient body(Srv->Port());
  body.Send("POST /page.htm HTTP/1.0\r\nContent-Length: 10\r\n\r\n01234");
  TTestClient idle(Srv->Port());  // nothing at all
  EXPECT_TRUE(body.WaitClosed(4000));
  EXPECT_TRUE(idle.WaitClosed(1000));
  EXPECT_GE(Ms(start), 1800);
  // A request that came whole in time is answered as ever.
  EXPECT_EQ(HttpRequest(Srv->Port(), "GET /page.htm HTTP/1.0\r\n\r\n").Status, 200);

  Srv->Configure([](TServerConfig& c) { c.ClientTimeout = 0; });
  TTestClient kept(Srv->Port());
  kept.Send("GET /page");
  EXPECT_FALSE(kept.WaitClosed(2500));
  kept.Send(".htm HTTP/1.0\r\n\r\n");
  EXPECT_EQ(kept.ReadResponse().Status, 200);
}

// A slow reader keeps its response as long as output leaves; once it stops
// reading, the response is aborted after the limit. The same for a file and
// for a module's answer sent from the file it is mapped from.
TEST_F(Limits, ASlowReaderIsAbortedOnlyWhenItStopsReading) {
  const uint64_t size = 64 << 20;
  std::ofstream(Base / "big.bin", std::ios::binary) << "Content-Type: text/plain\r\n\r\n";
  fs::resize_file(Base / "big.bin", size);
  Modules.OnRequest = [&](TRequestInfo& r) {
    if (TextOf(r.Path) != "/page.htm") return;
    r.Action = raCgi;
    r.Answer = ostr_from_file(open((Base / "big.bin").c_str(), O_RDONLY | O_CLOEXEC), uint32_t(size));
  };
  Srv->Config().ClientTimeout = 2;
  Srv->Start();

  for (const char* path : {"/big.bin", "/page.htm"}) {
    SCOPED_TRACE(path);
    TTestClient c(Srv->Port());
    int small = 32 * 1024;
    setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    c.Send(std::string("GET ") + path + " HTTP/1.0\r\n\r\n");
    auto start = steady_clock::now();
    uint64_t got = 0;
    // Well past the limit, a little at a time.
    while (Ms(start) < 4000) {
      std::string part = c.ReadSome(16 * 1024, 1000);
      ASSERT_FALSE(part.empty()) << "cut off while reading, after " << got << " bytes";
      got += part.size();
      std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_LT(got, size / 2);
    // Now it stops reading: the server's output stalls.
    std::this_thread::sleep_for(milliseconds(5000));
    THttpResponse rest = c.ReadResponse(5000);
    EXPECT_LT(got + rest.Raw.size(), size);
    EXPECT_EQ(Clients(), 0);
  }
}

// The parts of bodies kept in memory count against one bound over all
// connections; the one that would pass it is answered 503, and finished or
// abandoned bodies give their share back.
TEST_F(Limits, BodiesStillArrivingShareOneCap) {
  std::string seen;
  Modules.OnRequest = [&](TRequestInfo& r) {
    seen = std::string(TextOf(r.PostedData));
    EXPECT_EQ(r.PostedDataLen, int32_t(seen.size()));
    r.Action = raHtml;
    SetText(r.Answer, "taken");
  };
  Srv->Config().MaxHeldRequests = 100 * 1024;
  Srv->Start();
  const size_t announced = 60 * 1024;  // small enough to stay in memory
  auto head = [&] {
    return "POST /page.htm HTTP/1.0\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
  };
  std::string body(announced, 'b');
  for (size_t i = 0; i < body.size(); i += 512) body[i] = char('a' + i / 512 % 26);

  TTestClient a(Srv->Port());
  a.Send(head() + body.substr(0, 50 * 1024));
  std::this_thread::sleep_for(milliseconds(200));
  TTestClient b(Srv->Port());
  b.Send(head() + body.substr(0, 55 * 1024));
  THttpResponse refused = b.ReadResponse();
  EXPECT_TRUE(refused.Status == 503 || refused.Reset) << refused.StatusLine;
  EXPECT_TRUE(b.WaitClosed(1000));

  a.Send(body.substr(50 * 1024));
  EXPECT_EQ(a.ReadResponse().Body, "taken");
  EXPECT_EQ(seen, body);

  // A client that leaves mid-body gives its share back too.
  {
    TTestClient gone(Srv->Port());
    gone.Send(head() + body.substr(0, 59 * 1024));
    std::this_thread::sleep_for(milliseconds(200));
  }
  std::this_thread::sleep_for(milliseconds(100));
  for (int i = 0; i < 2; ++i) {
    seen.clear();
    EXPECT_EQ(HttpRequest(Srv->Port(), head() + body).Body, "taken") << i;
    EXPECT_EQ(seen, body);
  }
}

// Large bodies go to disk as they arrive: four uploads that stop one byte short
// leave the bound free for everyone else's POST, and arrive whole once their
// last byte comes, as the file itself rather than a copy.
TEST_F(Limits, LargeUnfinishedUploadsDoNotLockOutOtherPosts) {
  std::mutex lock;
  std::vector<std::string> seen;
  std::vector<bool> fromFile;
  Modules.OnRequest = [&](TRequestInfo& r) {
    std::lock_guard<std::mutex> g(lock);
    seen.emplace_back(TextOf(r.PostedData));
    fromFile.push_back(ostr_file(r.PostedData) >= 0);
    EXPECT_EQ(r.PostedDataLen, int32_t(seen.back().size()));
    r.Action = raHtml;
    SetText(r.Answer, "taken");
  };
  Srv->Start();
  const size_t size = 16 << 20;
  std::string body(size, 0);
  for (size_t i = 0; i < size; ++i) body[i] = char(i * 7 + i / 65536);
  const std::string head = "POST /page.htm HTTP/1.0\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";

  std::vector<std::unique_ptr<TTestClient>> uploads;
  for (int i = 0; i < 4; ++i) {
    uploads.push_back(std::make_unique<TTestClient>(Srv->Port()));
    uploads.back()->Send(head);
    uploads.back()->Send(std::string_view(body).substr(0, size - 1));
  }
  std::this_thread::sleep_for(milliseconds(300));
  THttpResponse other =
      HttpRequest(Srv->Port(), "POST /page.htm HTTP/1.0\r\nContent-Length: 11\r\n\r\nhello world");
  EXPECT_EQ(other.Status, 200) << other.StatusLine;
  EXPECT_EQ(other.Body, "taken");

  for (auto& u : uploads) {
    u->Send(body.substr(size - 1));
    EXPECT_EQ(u->ReadResponse().Body, "taken");
  }
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "hello world");
  EXPECT_FALSE(fromFile[0]);
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i] == body) << i;
    EXPECT_TRUE(fromFile[i]) << i;
  }
}

// Bodies in files share one bound on disk, each until its connection goes: an
// upload that would pass it is answered 503, small bodies in memory are not
// touched by it, and the share comes back with the connection.
TEST_F(Limits, BodiesInFilesShareOneBoundOnDisk) {
  Modules.OnRequest = [&](TRequestInfo& r) {
    r.Action = raHtml;
    SetText(r.Answer, std::to_string(TextOf(r.PostedData).size()));
  };
  Srv->Config().MaxSpooledBodies = 300 * 1024;
  Srv->Start();
  auto head = [](size_t Size) {
    return "POST /page.htm HTTP/1.0\r\nContent-Length: " + std::to_string(Size) + "\r\n\r\n";
  };
  const std::string body(200 * 1024, 'b');
  auto waiting = std::make_unique<TTestClient>(Srv->Port());
  waiting->Send(head(body.size()) + body.substr(0, 190 * 1024));
  std::this_thread::sleep_for(milliseconds(200));
  THttpResponse refused = HttpRequest(Srv->Port(), head(body.size()) + body);
  EXPECT_TRUE(refused.Status == 503 || refused.Reset) << refused.StatusLine;
  EXPECT_EQ(HttpRequest(Srv->Port(), head(1000) + body.substr(0, 1000)).Body, "1000");
  waiting->Send(body.substr(190 * 1024));
  EXPECT_EQ(waiting->ReadResponse().Body, std::to_string(body.size()));
  waiting.reset();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(HttpRequest(Srv->Port(), head(body.size()) + body).Body, std::to_string(body.size()));
}

// A body the disk refuses (here: past the process's file size limit, as on a
// full disk) is answered 503 and leaves no file open; the next one is taken.
TEST_F(Limits, ABodyTheDiskRefusesIsA503AndLeavesNoFileOpen) {
  std::string seen;
  Modules.OnRequest = [&](TRequestInfo& r) {
    seen = std::string(TextOf(r.PostedData));
    r.Action = raHtml;
    SetText(r.Answer, "taken");
  };
  Srv->Start();
  auto openFiles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  auto post = [&](size_t Size) {
    std::string body(Size, 'x');
    return HttpRequest(Srv->Port(), "POST /page.htm HTTP/1.0\r\nContent-Length: " + std::to_string(Size) +
                                        "\r\n\r\n" + body);
  };
  auto before = openFiles();
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  THttpResponse refused = post(4 << 20);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(refused.Status == 503 || refused.Reset) << refused.StatusLine;
  EXPECT_TRUE(seen.empty());
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(openFiles(), before);

  EXPECT_EQ(post(2 << 20).Body, "taken");
  EXPECT_EQ(seen, std::string(2 << 20, 'x'));
}

// Heads count against the same bound, the line still waiting for its end
// included: many large heads, or one that grows a joined header without end,
// are answered 503; the share comes back once they are gone.
TEST_F(Limits, HeadsBeingReadShareTheBound) {
  Srv->Config().MaxHeldRequests = 1 << 20;
  Srv->Start();
  const std::string value(30 * 1024, 'v');
  std::string bigHead = "GET /page.htm HTTP/1.0\r\n";
  for (const char* name : {"Accept", "Referer", "User-Agent", "Cookie"})
    bigHead += name + (": " + value) + "\r\n";
  bigHead += "Accept-Language: " + value;  // no line end yet

  int refused = 0;
  std::vector<std::unique_ptr<TTestClient>> heads = OpenUntilRefused(bigHead, 12, refused);
  EXPECT_EQ(refused, 1);
  EXPECT_GT(heads.size(), 1u);  // the first ones fit
  // One that fitted is served once its head is whole.
  heads.front()->Send("\r\n\r\n");
  EXPECT_EQ(heads.front()->ReadResponse().Status, 200);

  // A header that is joined when repeated grows one connection's head alone.
  TTestClient joined(Srv->Port());
  joined.Send("GET /page.htm HTTP/1.0\r\n");
  std::string ranges;
  for (int i = 0; i < 16384; ++i) ranges += "Range: bytes=0-0\r\n";
  std::string got;
  for (int i = 0; i < 16 && got.empty(); ++i) {
    joined.Send(ranges);
    got = joined.ReadSome(4096, 100);
  }
  THttpResponse rest = joined.ReadResponse(2000);
  THttpResponse answer = ParseResponse(got + rest.Raw);
  EXPECT_TRUE(answer.Status == 503 || rest.Reset) << answer.StatusLine;

  heads.clear();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(HttpRequest(Srv->Port(), "GET /page.htm HTTP/1.0\r\n\r\n").Status, 200);
  THttpResponse again = HttpRequest(Srv->Port(), bigHead + "\r\n\r\n");
  EXPECT_EQ(again.Status, 200) << again.StatusLine;
}

// A whole head stays in memory as long as its connection: heads that wait for
// a body that never comes still count, or a thousand of them would pass any
// bound one by one.
TEST_F(Limits, WholeHeadsWaitingForTheirBodiesStillCount) {
  Srv->Config().MaxHeldRequests = 1 << 20;
  Srv->Start();
  std::string head = "POST /page.htm HTTP/1.0\r\nContent-Length: 10\r\n";
  for (const char* name : {"Accept", "Referer", "User-Agent", "Cookie"})
    head += name + (": " + std::string(30 * 1024, 'v')) + "\r\n";
  head += "\r\n";
  int refused = 0;
  std::vector<std::unique_ptr<TTestClient>> waiting = OpenUntilRefused(head, 20, refused);
  EXPECT_EQ(refused, 1);
  EXPECT_GT(waiting.size(), 1u);
  waiting.clear();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(HttpRequest(Srv->Port(), head + "0123456789").Status, 404);
}
