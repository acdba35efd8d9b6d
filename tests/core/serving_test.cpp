// Exact results of the core over real sockets: header values with tabs, file
// dates in either daylight-saving season, files that shrink while they are sent,
// files that cannot be opened for lack of descriptors, small files kept in
// memory and larger ones kept open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ctrlFileCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;

namespace {

class Serving : public ::testing::Test {
 protected:
  void SetUp() override {
    Base = fs::temp_directory_path() / ("ostrel-serving-" + std::to_string(getpid()));
    fs::remove_all(Base);
    fs::create_directories(Www() / "sub");
    Write(Www() / "page.htm", "<p>page</p>");
    Srv = std::make_unique<TTestServer>(Www().string(), &Modules, &Events);
    Srv->Start();
  }
  void TearDown() override {
    Srv.reset();
    fs::remove_all(Base);
  }
  fs::path Www() const { return Base / "www"; }
  static void Write(const fs::path& P, const std::string& Data) {
    std::ofstream(P, std::ios::binary) << Data;
  }
  // The response, once the server has finished the notification that sent it.
  THttpResponse Ask(const std::string& Raw) {
    THttpResponse r = HttpRequest(Srv->Port(), Raw);
    Srv->Call([](THttpServer&) {});
    return r;
  }
  bool HasEvent(uint8_t Level, const std::string& Start) {
    for (const auto& e : Events.Events())
      if (e.Level == Level && e.Text.rfind(Start, 0) == 0) return true;
    return false;
  }

  fs::path Base;
  TFakeDispatcher Modules;
  TRecordingReporter Events;
  std::unique_ptr<TTestServer> Srv;
};

// Sets the zone of this process for one test; the server thread shares it.
struct TZone {
  explicit TZone(const char* Spec) {
    if (const char* old = getenv("TZ")) Old = old;
    setenv("TZ", Spec, 1);
    tzset();
  }
  ~TZone() {
    if (Old) {
      setenv("TZ", Old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> Old;
};

// This process's descriptors open on files in Dir (deleted ones included).
int DescriptorsUnder(const fs::path& Dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = fs::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind(Dir.string() + "/", 0) == 0) ++n;
  }
  return n;
}

void SetMTime(const fs::path& P, time_t Utc) {
  timespec t[2] = {{Utc, 0}, {Utc, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, P.c_str(), t, 0), 0);
}

}  // namespace

TEST_F(Serving, TabsInsideHeaderValuesAreBlanks) {
  struct {
    std::string Host;
    int Status;
    std::string Location;
  } cases[] = {
      {"\tlocalhost", 301, "http://localhost/sub/"},
      {" \t localhost", 301, "http://localhost/sub/"},
      {"local\thost", 301, "http://local\thost/sub/"},
      {"local\x01host", 400, ""},
      {"local\x7fhost", 400, ""},
      {"local\x0bhost", 400, ""},
  };
  for (const auto& c : cases) {
    THttpResponse r = Ask("GET /sub HTTP/1.1\r\nHost:" + c.Host + "\r\n\r\n");
    EXPECT_EQ(r.Status, c.Status) << c.Host;
    EXPECT_EQ(r.Header("Location"), c.Location) << c.Host;
  }
}

// Both seasons: whichever one today is in, the other was wrong by an hour when
// the date went through the offset in force now.
TEST_F(Serving, LastModifiedIsTheFileTimeInUtcInEitherSeason) {
  TZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  Modules.OnRequest = [](TRequestInfo& r) {
    if (TextOf(r.Path) != "/module.htm") return;
    r.Action = raHtml;
    SetText(r.Answer, "from a module");
  };
  Write(Www() / "module.htm", "x");
  struct {
    time_t Utc;
    const char* Text;
  } seasons[] = {
      {1594814400, "Wed, 15 Jul 2020 12:00:00 GMT"},  // summer time
      {1579089600, "Wed, 15 Jan 2020 12:00:00 GMT"},  // winter time
  };
  for (const auto& s : seasons) {
    SetMTime(Www() / "page.htm", s.Utc);
    SetMTime(Www() / "module.htm", s.Utc);
    EXPECT_EQ(Ask("GET /page.htm HTTP/1.0\r\n\r\n").Header("Last-Modified"), s.Text);
    EXPECT_EQ(Ask("HEAD /page.htm HTTP/1.0\r\n\r\n").Header("Last-Modified"), s.Text);
    THttpResponse m = Ask("GET /module.htm HTTP/1.0\r\n\r\n");
    EXPECT_EQ(m.Body, "from a module");
    EXPECT_EQ(m.Header("Last-Modified"), s.Text);
  }
}

// The client reads the start, the file shrinks, the client reads on: the
// transfer must end in a reset, never in a close that looks complete.
TEST_F(Serving, AFileTruncatedWhileSentAbortsTheConnection) {
  const size_t size = 48u << 20;
  Write(Www() / "big.bin", std::string(size, 'b'));
  TTestClient c(Srv->Port());
  c.Send("GET /big.bin HTTP/1.0\r\n\r\n");
  std::string first = c.ReadSome(65536);
  ASSERT_FALSE(first.empty());
  fs::resize_file(Www() / "big.bin", 1000);
  THttpResponse rest = c.ReadResponse();
  THttpResponse r = ParseResponse(first + rest.Raw);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(size));
  EXPECT_LT(r.Body.size(), size);
  EXPECT_TRUE(rest.Reset) << "an incomplete transfer ended like a complete one";
  Srv->Call([](THttpServer&) {});
  EXPECT_TRUE(HasEvent(2, "Plik został skrócony w trakcie wysyłania: "));
  // A file sent whole still ends with a plain close.
  THttpResponse whole = HttpRequest(Srv->Port(), "GET /big.bin HTTP/1.0\r\n\r\n");
  EXPECT_EQ(whole.Body, std::string(1000, 'b'));
  EXPECT_FALSE(whole.Reset);
}

TEST_F(Serving, NoDescriptorForAnExistingFileIs503) {
  EXPECT_EQ(Ask("GET /missing.htm HTTP/1.0\r\n\r\n").Status, 404);  // the page template is read now
  TTestClient c(Srv->Port());
  c.Send("GET /page.htm HTTP/1.0\r\n");
  int clients = 0;
  for (int i = 0; i < 400 && clients == 0; ++i) {
    Srv->Call([&](THttpServer& s) { clients = s.ClientCount(); });
    if (clients == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(clients, 1);

  // Every descriptor below a lowered limit is taken, for this process alone.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  int probe = dup(0);
  ASSERT_GE(probe, 0);
  close(probe);
  rlimit low = old;
  low.rlim_cur = rlim_t(probe) + 16;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  c.Send("\r\n");
  THttpResponse r = c.ReadResponse();
  for (int fd : taken) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);

  EXPECT_EQ(r.Status, 503) << r.Raw;
  EXPECT_EQ(Ask("GET /page.htm HTTP/1.0\r\n\r\n").Body, "<p>page</p>");
}

// A kept file is given again only while the stat shows the same file; a file
// changed within the last second is not kept (its next change could leave the
// stat as it is); the kept bytes stay within the budget.
TEST(FileCache, KeepsSettledFilesWhileTheirStatHolds) {
  struct stat settled {};
  settled.st_dev = 1;
  settled.st_ino = 2;
  settled.st_size = 5;
  settled.st_mtim.tv_sec = settled.st_ctim.tv_sec = std::time(nullptr) - 10;
  TFileCache cache(64 << 10);
  cache.Keep("/f", settled, "bytes");
  const std::string* kept = cache.Find("/f", settled);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, "bytes");
  EXPECT_EQ(cache.Find("/other", settled), nullptr);

  struct TChange {
    const char* Name;
    void (*Apply)(struct stat&);
  } changes[] = {
      {"another file", [](struct stat& s) { ++s.st_ino; }},
      {"another device", [](struct stat& s) { ++s.st_dev; }},
      {"another size", [](struct stat& s) { ++s.st_size; }},
      {"written", [](struct stat& s) { ++s.st_mtim.tv_nsec; }},
      {"changed", [](struct stat& s) { ++s.st_ctim.tv_nsec; }},
  };
  for (const TChange& c : changes) {
    SCOPED_TRACE(c.Name);
    cache.Keep("/f", settled, "bytes");
    struct stat now = settled;
    c.Apply(now);
    EXPECT_EQ(cache.Find("/f", now), nullptr);
    EXPECT_EQ(cache.Find("/f", settled), nullptr) << "a stale entry stayed";
  }

  struct stat fresh = settled;
  fresh.st_ctim.tv_sec = std::time(nullptr);
  cache.Keep("/new", fresh, "bytes");
  EXPECT_EQ(cache.Find("/new", fresh), nullptr);

  int found = 0;
  for (int i = 0; i < 200; ++i) cache.Keep("/many/" + std::to_string(i), settled, std::string(1000, 'x'));
  for (int i = 0; i < 200; ++i) found += cache.Find("/many/" + std::to_string(i), settled) != nullptr;
  EXPECT_GT(found, 0);
  EXPECT_LE(found * 1000, 64 << 10);
}

// The stats of one round are the file system of one moment: a change within
// the round shows from the next one on. A round of many names keeps a bounded
// number of them and asks again for the rest.
TEST(FileCache, StatsHoldForTheirRound) {
  TTempDir dir;
  auto write = [](const std::string& P, const std::string& Data) {
    std::ofstream(P, std::ios::binary) << Data;
  };
  TFileCache cache(64 << 10);
  struct stat st {};
  const std::string f = dir / "f";
  write(f, "abc");
  ASSERT_TRUE(cache.Stat(f, st, 1));
  EXPECT_EQ(st.st_size, 3);
  fs::remove(f);
  st = {};
  ASSERT_TRUE(cache.Stat(f, st, 1)) << "the round's answer changed within the round";
  EXPECT_EQ(st.st_size, 3);
  EXPECT_FALSE(cache.Stat(f, st, 2));
  write(f, "abcdef");
  EXPECT_FALSE(cache.Stat(f, st, 2)) << "a missing file appeared within the round";
  ASSERT_TRUE(cache.Stat(f, st, 3));
  EXPECT_EQ(st.st_size, 6);

  for (int i = 0; i < 1000; ++i) cache.Stat(dir / ("n" + std::to_string(i)), st, 4);
  const std::string late = dir / "late";
  EXPECT_FALSE(cache.Stat(late, st, 4));
  write(late, "x");
  EXPECT_TRUE(cache.Stat(late, st, 4)) << "every name of a long round was kept";
}

// A small file settled long enough to be kept, then rewritten in place with
// the same length: the next answer has the new bytes.
TEST_F(Serving, AKeptSmallFileRewrittenInPlaceIsSentAnew) {
  Write(Www() / "kept.txt", "old text");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(Ask("GET /kept.txt HTTP/1.0\r\n\r\n").Body, "old text");
  EXPECT_EQ(Ask("GET /kept.txt HTTP/1.0\r\n\r\n").Body, "old text");
  Write(Www() / "kept.txt", "new text");
  EXPECT_EQ(Ask("GET /kept.txt HTTP/1.0\r\n\r\n").Body, "new text");
  fs::remove(Www() / "kept.txt");
  EXPECT_EQ(Ask("GET /kept.txt HTTP/1.0\r\n\r\n").Status, 404);
}

// A file kept open is given again only while the stat shows the same file; a
// file other than the one the stat showed is never kept; idle files and the
// files beyond the bound are let go.
TEST(FileCache, OpenFilesHoldWhileAskedFor) {
  TTempDir dir;
  auto write = [](const std::string& P, const std::string& Data) {
    std::ofstream(P, std::ios::binary) << Data;
  };
  auto contents = [](const TSharedFile& F) {
    char buf[16] = {};
    ssize_t n = pread(F->Fd(), buf, sizeof buf, 0);
    return std::string(buf, n > 0 ? size_t(n) : 0);
  };
  TFileCache cache(64 << 10);
  const std::string f = dir / "f";
  write(f, "first");
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  TSharedFile a = cache.Open(f, st);
  ASSERT_TRUE(a);
  EXPECT_EQ(cache.Open(f, st), a);

  write(dir / "g", "second");
  fs::rename(dir / "g", f);
  struct stat replaced {};
  ASSERT_EQ(stat(f.c_str(), &replaced), 0);
  TSharedFile b = cache.Open(f, replaced);
  ASSERT_TRUE(b);
  EXPECT_NE(b, a);
  EXPECT_EQ(contents(b), "second");
  EXPECT_EQ(contents(a), "first") << "an answer's file changed under it";

  // The old stat no longer describes what is at the path: sent, not kept.
  TSharedFile stale = cache.Open(f, st);
  ASSERT_TRUE(stale);
  EXPECT_NE(cache.Open(f, st), stale);
  EXPECT_FALSE(cache.Open(dir / "missing", st));
  EXPECT_EQ(errno, ENOENT);

  a.reset();
  b.reset();
  stale.reset();
  EXPECT_EQ(DescriptorsUnder(dir.Path()), 0) << "a file that no stat shows stayed open";
  cache.Open(f, replaced);
  EXPECT_EQ(DescriptorsUnder(dir.Path()), 1);
  EXPECT_TRUE(cache.CloseIdle());
  EXPECT_EQ(DescriptorsUnder(dir.Path()), 1) << "a file asked for since the last look was let go";
  EXPECT_FALSE(cache.CloseIdle());
  EXPECT_EQ(DescriptorsUnder(dir.Path()), 0);

  for (int i = 0; i < 40; ++i) {
    const std::string p = dir / ("n" + std::to_string(i));
    write(p, "x");
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    cache.Open(p, st);
  }
  EXPECT_GT(DescriptorsUnder(dir.Path()), 0);
  EXPECT_LE(DescriptorsUnder(dir.Path()), 16);
  cache.CloseAll();
  EXPECT_EQ(DescriptorsUnder(dir.Path()), 0);
}

// Larger files stay open between answers, yet a replaced file is sent anew, a
// deleted one frees its space within seconds, and a stopped server holds none.
TEST_F(Serving, FilesKeptOpenFollowTheFolder) {
  const std::string older(100 << 10, 'o'), newer(100 << 10, 'n');
  Write(Www() / "big.bin", older);
  EXPECT_EQ(Ask("GET /big.bin HTTP/1.0\r\n\r\n").Body, older);
  EXPECT_EQ(Ask("GET /big.bin HTTP/1.0\r\n\r\n").Body, older);
  Write(Www() / "big.new", newer);
  fs::rename(Www() / "big.new", Www() / "big.bin");
  EXPECT_EQ(Ask("GET /big.bin HTTP/1.0\r\n\r\n").Body, newer);

  fs::remove(Www() / "big.bin");
  EXPECT_EQ(Ask("GET /big.bin HTTP/1.0\r\n\r\n").Status, 404);
  int open = -1;
  for (int i = 0; i < 50 && open != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Srv->Call([&](THttpServer&) { open = DescriptorsUnder(Www()); });
  }
  EXPECT_EQ(open, 0) << "a deleted file stayed open";

  Write(Www() / "big.bin", older);
  EXPECT_EQ(Ask("GET /big.bin HTTP/1.0\r\n\r\n").Body, older);
  Srv->Call([&](THttpServer& S) {
    S.Stop();
    open = DescriptorsUnder(Www());
  });
  EXPECT_EQ(open, 0) << "a stopped server holds a file of its folder";
}

// Clients waiting together are taken one at a time, each after the one before
// it has been answered and closed, also when the answer is a file sent from its
// descriptor (whose end takes more steps than a text's): the tail of a file and
// its FIN must not wait for the next client's work.
TEST_F(Serving, WaitingClientsAreAnsweredAndClosedInTurn) {
  const std::string body(16 << 10, 'f');
  Write(Www() / "file.bin", body);
  std::vector<std::string> order;
  TServerHooks hooks;
  hooks.OnClientConnect = [&](THttpServer&, THttpConnection&, uint16_t) { order.push_back("connect"); };
  hooks.OnClientDisconnect = [&](THttpServer&, THttpConnection&, uint16_t) { order.push_back("disconnect"); };
  TTestServer srv(Www().string(), &Modules, &Events, std::move(hooks));
  srv.Start();
  std::vector<std::unique_ptr<TTestClient>> clients;
  srv.Call([&](THttpServer&) {
    // The server's loop waits while this runs: the three are queued together.
    for (int i = 0; i < 3; ++i) {
      clients.push_back(std::make_unique<TTestClient>(srv.Port()));
      ASSERT_TRUE(clients.back()->Connected());
      clients.back()->Send("GET /file.bin HTTP/1.0\r\n\r\n");
    }
  });
  for (auto& c : clients) EXPECT_EQ(c->ReadResponse().Body, body);
  std::vector<std::string> seen;
  srv.Call([&](THttpServer&) { seen = order; });
  EXPECT_EQ(seen, (std::vector<std::string>{"connect", "disconnect", "connect", "disconnect", "connect",
                                            "disconnect"}));
}
