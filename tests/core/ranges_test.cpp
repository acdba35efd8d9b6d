// Ranges, revalidation and the listening addresses: the pure decisions by
// tables, then the real server over 127.0.0.1 and ::1, and the real curl
// resuming a download.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/ctrlRanges.h"
#include "core/ctrlServer.h"
#include "moduleapi/PluginsDef.h"
#include "tests/support/ostrelTestServer.h"
#include "tools/ctrlDateTime.h"

namespace fs = std::filesystem;

// Three outcomes are told apart: Partial for one usable range, Unsatisfiable for a well-formed
// range that selects no byte, and Whole for anything to be ignored, such as bad syntax, a reversed
// range or several ranges at once.
TEST(Ranges, ParseRangeTable) {
  struct {
    const char* Value;
    // Size 0 makes even "bytes=0-" unsatisfiable, as there is no first byte to send.
    uint64_t Size;
    TByteRange::TKind Kind;
    // Checked for Partial only. "bytes=-10" of 1000 bytes starts at 1000 - 10 = 990;
    // "bytes=900-5000" is clipped to the last byte, 999, and so has length 100.
    uint64_t First, Length;
  } cases[] = {
      {"bytes=0-99", 1000, TByteRange::Partial, 0, 100},
      {"bytes=990-", 1000, TByteRange::Partial, 990, 10},
      {"bytes=-10", 1000, TByteRange::Partial, 990, 10},
      {"bytes=-5000", 1000, TByteRange::Partial, 0, 1000},
      {"bytes=900-5000", 1000, TByteRange::Partial, 900, 100},
      {"bytes=999-999", 1000, TByteRange::Partial, 999, 1},
      {"BYTES = 5-6 ", 1000, TByteRange::Partial, 5, 2},
      {"bytes=0-99999999999999999999999", 1000, TByteRange::Partial, 0, 1000},
      {"bytes=1000-", 1000, TByteRange::Unsatisfiable, 0, 0},
      {"bytes=99999999999999999999999-", 1000, TByteRange::Unsatisfiable, 0, 0},
      {"bytes=-0", 1000, TByteRange::Unsatisfiable, 0, 0},
      {"bytes=0-", 0, TByteRange::Unsatisfiable, 0, 0},
      {"bytes=-5", 0, TByteRange::Unsatisfiable, 0, 0},
      {"bytes=20-10", 1000, TByteRange::Whole, 0, 0},
      {"bytes=0-1,5-6", 1000, TByteRange::Whole, 0, 0},
      {"bytes=0-1, 2000-", 1000, TByteRange::Whole, 0, 0},
      {"bytes=abc", 1000, TByteRange::Whole, 0, 0},
      {"bytes=1-2x", 1000, TByteRange::Whole, 0, 0},
      {"bytes=-", 1000, TByteRange::Whole, 0, 0},
      {"bytes=--5", 1000, TByteRange::Whole, 0, 0},
      {"bytes=+1-2", 1000, TByteRange::Whole, 0, 0},
      {"items=0-5", 1000, TByteRange::Whole, 0, 0},
      {"bytes 0-5", 1000, TByteRange::Whole, 0, 0},
      {"", 1000, TByteRange::Whole, 0, 0},
  };
  for (const auto& c : cases) {
    // Numbers too large for 64 bits must not wrap: as an end they are clipped to the file, as a
    // start they lie behind it.
    TByteRange r = ParseRange(c.Value, c.Size);
    EXPECT_EQ(r.Kind, c.Kind) << c.Value;
    if (c.Kind == TByteRange::Partial) {
      EXPECT_EQ(r.First, c.First) << c.Value;
      EXPECT_EQ(r.Length, c.Length) << c.Value;
    }
  }
}

TEST(Ranges, HttpDatesInTheirThreeForms) {
  const int64_t t = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct {
    const char* Text;
    // Empty when the text is refused. Blanks around the date are tolerated, but a missing GMT, a
    // one-digit day in the first form or a lower-case month is not.
    std::optional<int64_t> Seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", t},
      {"Sunday, 06-Nov-94 08:49:37 GMT", t},
      {"Sun Nov  6 08:49:37 1994", t},
      {"Sun Nov 16 08:49:37 1994", t + 10 * 86400},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"Monday, 01-Jan-30 00:00:00 GMT", 1893456000},
      {" Sun, 06 Nov 1994 08:49:37 GMT ", t},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
      {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
      {"784111777", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  // Two-digit years are placed in a century: 94 is read as 1994 and 30 as 2030. The asctime form
  // pads a one-digit day with a blank, hence the rows for both the 6th and the 16th.
  for (const auto& c : cases) EXPECT_EQ(ParseHttpDate(c.Text), c.Seconds) << c.Text;
}

TEST(Ranges, EntityTagFollowsInodeSizeAndNanoseconds) {
  struct stat a {};
  a.st_ino = 0x1234;
  a.st_size = 10;
  a.st_mtim = {1700000000, 5};
  std::string tag = EntityTag(a);
  // Inode, size and seconds in hexadecimal, then the nanoseconds: 10 becomes a and 1700000000
  // becomes 6553f100. The quotes belong to the tag.
  EXPECT_EQ(tag, "\"1234-a-6553f100.5\"");
  // The unary plus turns each lambda into a plain function pointer; without it the four would have
  // different types and could not share one list.
  for (auto change :
       {+[](struct stat& s) { s.st_ino++; }, +[](struct stat& s) { s.st_size++; },
        +[](struct stat& s) { s.st_mtim.tv_nsec++; }, +[](struct stat& s) { s.st_mtim.tv_sec++; }}) {
    // A new copy for each change, so the tags differ through one field alone.
    struct stat b = a;
    change(b);
    EXPECT_NE(EntityTag(b), tag);
  }
  EXPECT_TRUE(NoneMatchNames("*", tag));
  EXPECT_TRUE(NoneMatchNames("\"x\", " + tag, tag));
  // The weak mark W/ is ignored in this comparison, unlike in If-Range, where the table below
  // expects it to fail.
  EXPECT_TRUE(NoneMatchNames("\"x\",W/" + tag + ",\"y\"", tag));
  EXPECT_TRUE(NoneMatchNames("\"a,b\", " + tag, tag));  // a comma inside a tag
  EXPECT_FALSE(NoneMatchNames("\"x\", \"y\"", tag));
  EXPECT_FALSE(NoneMatchNames("1234-a-6553f100.5", tag));  // unquoted
  EXPECT_FALSE(NoneMatchNames("", tag));
}

namespace {

// The bytes of file i: a pattern that shows a misplaced range.
std::string Pattern(size_t Size) {
  std::string s(Size, '\0');
  // The letters step by 7 and shift by one more every 251 bytes, so the 26-letter cycle does not
  // line up from block to block. Byte 251 is 'q', where the plain cycle would give 'p'.
  for (size_t i = 0; i < Size; ++i) s[i] = char('a' + (i * 7 + i / 251) % 26);
  return s;
}

// The temporary stream is closed at the end of the statement, so a following SetMTime is not
// undone by a late write. An existing file is truncated in place and keeps its inode.
void WriteFile(const fs::path& P, std::string_view Data) { std::ofstream(P, std::ios::binary) << Data; }

void SetMTime(const fs::path& P, time_t Sec, long Nsec) {
  // Entry 0 is the access time and entry 1 the modification time.
  timespec t[2] = {{Sec, Nsec}, {Sec, Nsec}};
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(utimensat(AT_FDCWD, P.c_str(), t, 0), 0);
}

std::string HttpDateOf(int64_t Seconds) { return HttpDateUTC(UnixToUTC(Seconds)) + " GMT"; }

// A server listening on every address (IPv4 and IPv6 on one socket) over a
// folder with a 10000-byte file, a small one and an empty one.
class Partial : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and counter together keep apart the folders of tests in one process and of test
    // processes running side by side.
    static std::atomic<int> n{0};
    Base =
        fs::temp_directory_path() / ("ostrel-ranges-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::remove_all(Base);
    fs::create_directories(Base);
    Big = Pattern(10000);
    Small = Pattern(1000);
    WriteFile(Base / "big.bin", Big);
    WriteFile(Base / "small.txt", Small);
    WriteFile(Base / "empty.bin", "");
    // Set after writing and before any request, so that dates and tags are known. The nanoseconds
    // are not zero, which lets the tests show that HTTP dates work in whole seconds.
    SetMTime(Base / "big.bin", Modified, 123456789);
    Srv = std::make_unique<TTestServer>(Base.string(), nullptr, &Events);
    // The address must be chosen before Start.
    Srv->Server().SetAddr("");
    Srv->Start();
  }
  void TearDown() override {
    // The server goes first, while its folder and Events still exist.
    Srv.reset();
    fs::remove_all(Base);
  }
  // Extra has to be empty or made of complete lines, each with its CRLF, because the blank line
  // that ends the request follows it directly.
  THttpResponse Ask(const std::string& Target, const std::string& Extra = "",
                    const std::string& Host = "127.0.0.1", const std::string& Method = "GET") {
    THttpResponse r = HttpRequest(
        Srv->Port(), Method + " " + Target + " HTTP/1.1\r\nHost: t\r\n" + Extra + "\r\n", 10000, Host);
    Srv->Call([](THttpServer&) {});
    return r;
  }
  // Reads the file's present state, so the tag has to be fetched again after a change to the file.
  std::string TagOf(const std::string& Name) {
    struct stat st {};
    EXPECT_EQ(stat((Base / Name).c_str(), &st), 0);
    return EntityTag(st);
  }

  const int64_t Modified = 1700000000;
  fs::path Base;
  std::string Big, Small;
  TRecordingReporter Events;
  // Declared after Events, whose address the server holds, so it is also destroyed before it.
  std::unique_ptr<TTestServer> Srv;
};

}  // namespace

TEST_F(Partial, WholeFileAnswersOfferRangesAndCarryTheEntityTag) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    for (const char* name : {"/big.bin", "/small.txt", "/empty.bin"}) {
      THttpResponse r = Ask(name, "", host);
      EXPECT_EQ(r.Status, 200) << host << name;
      EXPECT_EQ(r.Header("Accept-Ranges"), "bytes") << host << name;
      EXPECT_EQ(r.Header("ETag"), TagOf(std::string(name).substr(1))) << host << name;
    }
  }
  // The two lines sit between Last-Modified and Content-Length.
  THttpResponse r = Ask("/big.bin");
  // Searching for the joined text checks the order of these lines and that nothing stands between
  // them, which separate header lookups would miss.
  EXPECT_NE(r.Raw.find("Last-Modified: " + HttpDateOf(Modified) + "\r\nAccept-Ranges: bytes\r\nETag: " +
                       TagOf("big.bin") + "\r\nContent-Length: 10000\r\n"),
            std::string::npos)
      << r.Raw;
  EXPECT_EQ(r.Body, Big);
}

TEST_F(Partial, RangeTableOverIPv4AndIPv6) {
  const std::string tag = TagOf("big.bin");
  const std::string date = HttpDateOf(Modified);
  // If-Range lets the range through only on an exact match: the strong tag, or the very
  // Last-Modified date. A weak tag, a date one second older or an unreadable value gets the whole
  // file. Two Range lines count as a list of ranges, which is also answered whole.
  struct {
    std::string File, Headers;
    int Status;
    std::string ContentRange;
    size_t First, Length;  // of the file, for 206 and 200
  } cases[] = {
      {"big.bin", "Range: bytes=0-99", 206, "bytes 0-99/10000", 0, 100},
      {"big.bin", "Range: bytes=100-5099", 206, "bytes 100-5099/10000", 100, 5000},
      {"big.bin", "Range: bytes=9990-", 206, "bytes 9990-9999/10000", 9990, 10},
      {"big.bin", "Range: bytes=-10", 206, "bytes 9990-9999/10000", 9990, 10},
      {"big.bin", "Range: bytes=-20000", 206, "bytes 0-9999/10000", 0, 10000},
      {"big.bin", "Range: bytes=5000-20000", 206, "bytes 5000-9999/10000", 5000, 5000},
      {"big.bin", "Range: bytes=10000-", 416, "bytes */10000", 0, 0},
      {"big.bin", "Range: bytes=20-10", 200, "", 0, 10000},
      {"big.bin", "Range: bytes=0-1,5-6", 200, "", 0, 10000},
      {"big.bin", "Range: bytes=0-1\r\nRange: bytes=5-6", 200, "", 0, 10000},
      {"big.bin", "Range: lots", 200, "", 0, 10000},
      {"small.txt", "Range: bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
      {"small.txt", "Range: bytes=10-19", 206, "bytes 10-19/1000", 10, 10},  // now from memory
      {"small.txt", "Range: bytes=-1", 206, "bytes 999-999/1000", 999, 1},
      {"empty.bin", "Range: bytes=0-", 416, "bytes */0", 0, 0},
      {"empty.bin", "Range: bytes=-5", 416, "bytes */0", 0, 0},
      {"big.bin", "Range: bytes=0-9\r\nIf-Range: " + tag, 206, "bytes 0-9/10000", 0, 10},
      {"big.bin", "Range: bytes=0-9\r\nIf-Range: " + date, 206, "bytes 0-9/10000", 0, 10},
      {"big.bin", "Range: bytes=0-9\r\nIf-Range: \"stale\"", 200, "", 0, 10000},
      {"big.bin", "Range: bytes=0-9\r\nIf-Range: W/" + tag, 200, "", 0, 10000},
      {"big.bin", "Range: bytes=0-9\r\nIf-Range: " + HttpDateOf(Modified - 1), 200, "", 0, 10000},
      {"big.bin", "Range: bytes=0-9\r\nIf-Range: garbage", 200, "", 0, 10000},
      {"big.bin", "If-Range: " + tag, 200, "", 0, 10000},
  };
  for (const char* host : {"127.0.0.1", "::1"}) {
    // The order of the rows matters: the repeated small.txt row needs the request before it.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(host) + " " + c.File + " " + c.Headers);
      // The rows leave out their last CRLF, so it is added here.
      THttpResponse r = Ask("/" + c.File, c.Headers + "\r\n", host);
      EXPECT_EQ(r.Status, c.Status);
      EXPECT_EQ(r.Header("Content-Range"), c.ContentRange);
      // The body is an error page and not file content, so the comparisons below do not apply.
      if (c.Status == 416) {
        EXPECT_FALSE(r.HasHeader("ETag"));
        continue;
      }
      // The empty string at the end makes the whole expression a temporary copy; binding it to a
      // const reference keeps it alive for the loop body.
      const std::string& whole = c.File == "big.bin" ? Big : c.File == "small.txt" ? Small : std::string();
      EXPECT_EQ(r.Body, whole.substr(c.First, c.Length));
      EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.Length));
      EXPECT_EQ(r.Header("Accept-Ranges"), "bytes");
    }
  }
  // A 206 is no error; the 416 is the error page it always was for errors.
  int errors = 0;
  for (const auto& e : Events.Events()) errors += e.Level == 2;
  // Three rows expect 416, one for big.bin and two for empty.bin, and each is asked over two
  // addresses.
  EXPECT_EQ(errors, 2 * 3);
  EXPECT_TRUE(Events.Has(2, "Błąd 416 - GET: /big.bin"));
}

TEST_F(Partial, HeadIgnoresTheRange) {
  THttpResponse r = Ask("/big.bin", "Range: bytes=0-9\r\n", "127.0.0.1", "HEAD");
  EXPECT_EQ(r.Status, 200);
  // The length is that of the whole file, as for a GET without a range, though no body follows.
  EXPECT_EQ(r.Header("Content-Length"), "10000");
  EXPECT_EQ(r.Body, "");
}

TEST_F(Partial, ConditionalTable) {
  const std::string tag = TagOf("big.bin");
  const std::string date = HttpDateOf(Modified);
  // If-None-Match decides alone when present: a foreign tag gives 200 despite a matching date, and
  // the right tag gives 304 despite an older one. The file's own date gives 304 although its time
  // has a fraction of a second on top. A 304 also takes precedence over a range.
  struct {
    std::string Headers;
    int Status;
  } cases[] = {
      {"If-None-Match: " + tag, 304},
      {"If-None-Match: \"other\"", 200},
      {"If-None-Match: *", 304},
      {"If-None-Match: \"a\", " + tag + ", \"b\"", 304},
      {"If-None-Match: \"a\"\r\nIf-None-Match: " + tag, 304},
      {"If-None-Match: W/" + tag, 304},
      {"If-Modified-Since: " + date, 304},
      {"If-Modified-Since: " + HttpDateOf(Modified - 1), 200},
      {"If-Modified-Since: " + HttpDateOf(Modified + 3600), 304},
      {"If-Modified-Since: Sunday, 14-Nov-23 22:13:20 GMT", 304},
      {"If-Modified-Since: yesterday", 200},
      {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + date, 200},
      {"If-None-Match: " + tag + "\r\nIf-Modified-Since: " + HttpDateOf(Modified - 1), 304},
      {"If-None-Match: " + tag + "\r\nRange: bytes=0-9", 304},
      {"If-None-Match: \"other\"\r\nRange: bytes=0-9", 206},
  };
  for (const char* host : {"127.0.0.1", "::1"}) {
    for (const char* method : {"GET", "HEAD"}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(host) + " " + method + " " + c.Headers);
        THttpResponse r = Ask("/big.bin", c.Headers + "\r\n", host, method);
        // HEAD ignores Range, so the one row that expects 206 becomes a plain 200.
        int expected = c.Status == 206 && std::string(method) == "HEAD" ? 200 : c.Status;
        EXPECT_EQ(r.Status, expected);
        EXPECT_EQ(r.Header("ETag"), tag);
        EXPECT_EQ(r.Header("Last-Modified"), date);
        if (expected == 304) {
          // The answer must stop at the blank line; further bytes would be read as the start of
          // the next answer on a kept connection.
          EXPECT_EQ(r.Raw.substr(r.Raw.size() - 4), "\r\n\r\n");
          EXPECT_EQ(r.Body, "");
          EXPECT_FALSE(r.HasHeader("Content-Length"));
          EXPECT_FALSE(r.HasHeader("Content-Type"));
        }
      }
    }
  }
  EXPECT_FALSE(Events.Has(2, "Błąd 304 - GET: /big.bin"));
}

TEST_F(Partial, RewriteWithinTheSameSecondChangesTheTag) {
  const fs::path p = Base / "big.bin";
  std::string before = Ask("/big.bin").Header("ETag");
  // Pattern yields only the letters a to z, so '#' is sure to differ from the old first byte.
  WriteFile(p, Pattern(10000).replace(0, 1, "#"));
  SetMTime(p, Modified, 987654321);  // same second, same size, same inode
  THttpResponse r = Ask("/big.bin", "If-None-Match: " + before + "\r\n");
  EXPECT_EQ(r.Status, 200);
  // Only the nanoseconds can tell the two versions apart here, so this needs a file system that
  // stores them.
  EXPECT_NE(r.Header("ETag"), before);
  EXPECT_EQ(r.Body.substr(0, 1), "#");
  EXPECT_EQ(Ask("/big.bin", "If-None-Match: " + r.Header("ETag") + "\r\n").Status, 304);
  // A stale If-Range gets the whole new file rather than a piece of it.
  EXPECT_EQ(Ask("/big.bin", "Range: bytes=0-0\r\nIf-Range: " + before + "\r\n").Status, 200);
}

// The module hides the file's date: no tag either, and nothing to compare.
TEST(PartialWithModule, NoLastModifiedHidesTheValidators) {
  fs::path base = fs::temp_directory_path() / ("ostrel-ranges-nolm-" + std::to_string(getpid()));
  fs::create_directories(base);
  WriteFile(base / "f.bin", Pattern(3000));
  TFakeDispatcher modules;
  // Sets the status on each request, so both requests below run without validators.
  modules.OnRequest = [](TRequestInfo& Info) { Info.Status = STATUS_NO_LAST_MODIFIED; };
  {
    // The inner block ends the server before its folder is removed and while the dispatcher it
    // points to still exists.
    TTestServer srv(base.string(), &modules);
    srv.Start();
    THttpResponse r = HttpRequest(srv.Port(), "GET /f.bin HTTP/1.1\r\nIf-None-Match: *\r\n\r\n");
    // "*" matches any existing tag and would give 304 for a normal file; 200 shows that the
    // condition is not applied.
    EXPECT_EQ(r.Status, 200);
    EXPECT_FALSE(r.HasHeader("ETag"));
    EXPECT_FALSE(r.HasHeader("Last-Modified"));
    EXPECT_EQ(r.Header("Accept-Ranges"), "bytes");
    r = HttpRequest(srv.Port(), "GET /f.bin HTTP/1.1\r\nRange: bytes=10-19\r\n\r\n");
    // A range without If-Range needs no validator, so it still works.
    EXPECT_EQ(r.Status, 206);
    EXPECT_EQ(r.Body, Pattern(3000).substr(10, 10));
  }
  fs::remove_all(base);
}

TEST_F(Partial, CurlResumesACutDownload) {
  if (system("command -v curl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no curl";
  const std::string whole = Pattern(20 << 20);
  WriteFile(Base / "movie.bin", whole);
  // Lies beside Base and not in it, so TearDown does not remove it and the test has to.
  const fs::path out = Base.parent_path() / (Base.filename().string() + "-download.bin");
  // The first half as an interrupted download left it.
  WriteFile(out, std::string_view(whole).substr(0, 10 << 20));
  const std::string url = "http://127.0.0.1:" + std::to_string(Srv->Port()) + "/movie.bin";
  // With "-C -" curl takes the offset from the size of the output file, here 10 MiB, and asks for
  // the rest. With -f an HTTP error becomes a non-zero exit code.
  ASSERT_EQ(system(("curl -sS -f -C - -o '" + out.string() + "' '" + url + "'").c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got.size(), whole.size());
  // Compared as a bool so that a failure does not print 20 MiB.
  EXPECT_TRUE(got == whole);
  fs::remove(out);
}

// ---- where the server listens ----

TEST(ListenAddress, Names) {
  struct {
    const char* Given;
    const char* Listen;
  } cases[] = {
      {"", ""},
      {"0.0.0.0", ""},
      {"::", ""},
      {"[::]", ""},
      {"localhost", "localhost"},
      {"LocalHost", "localhost"},
      {" 127.0.0.1 ", "127.0.0.1"},
      {"[::1]", "::1"},
      {"fd00::2", "fd00::2"},
  };
  // Each spelling of the wildcard address becomes the empty string. Brackets and outer blanks go;
  // localhost is lower-cased but stays a name, since it stands for both loopback addresses.
  for (const auto& c : cases) EXPECT_EQ(ListenAddressOf(c.Given), c.Listen) << c.Given;
}

namespace {

// The first address of this machine outside the loopback of the family, up;
// empty when it has none.
std::string OtherLocalAddress(int Family) {
  ifaddrs* list = nullptr;
  // A failure looks the same as having no such address, and the caller then skips it.
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
    // An interface may have no address at all, so the null test has to come before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != Family || (i->ifa_flags & IFF_LOOPBACK) ||
        !(i->ifa_flags & IFF_UP))
      continue;
    char text[INET6_ADDRSTRLEN] = "";
    if (Family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(i->ifa_addr);
      // A link-local address is usable only together with its interface, which the plain text does
      // not carry.
      if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) continue;
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    } else {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    }
    found = text;
  }
  // The addresses in the list become invalid here; found is a copy.
  freeifaddrs(list);
  return found;
}

// The client is a temporary, so the connection lasts only for this check.
bool Reachable(uint16_t Port, const std::string& Host) { return TTestClient(Port, Host).Connected(); }

}  // namespace

TEST(ListenAddress, EveryAddressTakesBothFamiliesOnOneSocket) {
  fs::path base = fs::temp_directory_path() / ("ostrel-listen-" + std::to_string(getpid()));
  fs::create_directories(base);
  WriteFile(base / "a.txt", "A");
  TRecordingReporter events;
  {
    TTestServer srv(base.string(), nullptr, &events);
    srv.Server().SetAddr("");
    srv.Start();
    // The last form is an IPv4 address written as IPv6, so the client connects over IPv4.
    for (const char* host : {"127.0.0.1", "::1", "::ffff:127.0.0.1"})
      EXPECT_EQ(HttpRequest(srv.Port(), "GET /a.txt HTTP/1.0\r\n\r\n", 10000, host).Body, "A") << host;
    srv.Call([](THttpServer&) {});
    std::vector<std::string> sources;
    for (const auto& e : events.Events()) sources.push_back(e.Source);
    // The mapped IPv4 client is the IPv4 client it is.
    EXPECT_EQ(sources, (std::vector<std::string>{"127.0.0.1", "::1", "127.0.0.1"}));
  }
  fs::remove_all(base);
}

TEST(ListenAddress, ChosenAddressIsTheOnlyOneReachable) {
  fs::path base = fs::temp_directory_path() / ("ostrel-listen1-" + std::to_string(getpid()));
  fs::create_directories(base);
  // 127.0.0.2 is this machine too (the whole 127/8 is), yet not 127.0.0.1.
  const std::string other4 = OtherLocalAddress(AF_INET), other6 = OtherLocalAddress(AF_INET6);
  struct {
    const char* Listen;
    // Refused hosts belong to this machine as well, so a failed connection comes from the server's
    // choice of address and not from a missing host.
    std::vector<std::string> Reached, Refused;
  } cases[] = {
      {"127.0.0.1", {"127.0.0.1"}, {"127.0.0.2", "::1", other4, other6}},
      {"localhost", {"127.0.0.1", "::1"}, {"127.0.0.2", other4, other6}},
      {"::1", {"::1"}, {"127.0.0.1", other4, other6}},
      {"", {"127.0.0.1", "::1", "127.0.0.2", other4, other6}, {}},
  };
  for (const auto& c : cases) {
    // A new server for each row, as the address is set before the start.
    TTestServer srv(base.string());
    srv.Server().SetAddr(c.Listen);
    srv.Start();
    for (const std::string& host : c.Reached)
      if (!host.empty()) {
        EXPECT_TRUE(Reachable(srv.Port(), host)) << c.Listen << " from " << host;
      }
    for (const std::string& host : c.Refused)
      if (!host.empty()) {
        EXPECT_FALSE(Reachable(srv.Port(), host)) << c.Listen << " from " << host;
      }
  }
  fs::remove_all(base);
}
