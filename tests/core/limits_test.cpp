// What a client may cost the server: the time a request and a stalled response
// may take (ClientTimeout), and the memory of bodies still arriving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// Bodies are held as they arrive, up to a cap over all connections; the one
// that would pass it is answered 503, and finished or abandoned bodies give
// their share back.
TEST_F(Limits, BodiesStillArrivingShareOneCap) {
  std::string seen;
  Modules.OnRequest = [&](TRequestInfo& r) {
    seen = std::string(TextOf(r.PostedData));
    EXPECT_EQ(r.PostedDataLen, int32_t(seen.size()));
    r.Action = raHtml;
    SetText(r.Answer, "taken");
  };
  Srv->Config().MaxHeldBodies = 1 << 20;
  Srv->Start();
  const size_t announced = 800 * 1024;
  auto head = [&] {
    return "POST /page.htm HTTP/1.0\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\n";
  };
  std::string body(announced, 'b');
  for (size_t i = 0; i < body.size(); i += 4096) body[i] = char('a' + i / 4096 % 26);

  TTestClient a(Srv->Port());
  a.Send(head() + body.substr(0, 700 * 1024));
  std::this_thread::sleep_for(milliseconds(200));
  TTestClient b(Srv->Port());
  b.Send(head() + body.substr(0, 400 * 1024));
  THttpResponse refused = b.ReadResponse();
  EXPECT_TRUE(refused.Status == 503 || refused.Reset) << refused.StatusLine;
  EXPECT_TRUE(b.WaitClosed(1000));

  a.Send(body.substr(700 * 1024));
  EXPECT_EQ(a.ReadResponse().Body, "taken");
  EXPECT_EQ(seen, body);

  // A client that leaves mid-body gives its share back too.
  {
    TTestClient gone(Srv->Port());
    gone.Send(head() + body.substr(0, 790 * 1024));
    std::this_thread::sleep_for(milliseconds(200));
  }
  std::this_thread::sleep_for(milliseconds(100));
  for (int i = 0; i < 2; ++i) {
    seen.clear();
    EXPECT_EQ(HttpRequest(Srv->Port(), head() + body).Body, "taken") << i;
    EXPECT_EQ(seen, body);
  }
}
