// The core over real sockets on 127.0.0.1: request processing, module actions,
// error pages, files of every size, and the server's life.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first because an ofstream creates nothing but the file itself. An
// existing file is truncated, so tests that write the same name again get just the new content,
// and the temporary stream has closed by the end of the statement, before a request can read the
// file.
void WriteFile(const fs::path& P, std::string_view Data) {
  fs::create_directories(P.parent_path());
  std::ofstream(P, std::ios::binary) << Data;
}

// A folder tree for one test, removed afterwards:
//   x/www/index.htm, x/www/a b, x/www/sub/, x/www/page.htm, x/secret.txt, x/www2/a
class TTree {
 public:
  // The process id keeps test processes running side by side apart, and the counter does the same
  // for trees within one process. The folder is removed before it is filled, so leftovers of an
  // earlier run under the same id can't change a result.
  TTree() {
    static std::atomic<int> n{0};
    FBase =
        fs::temp_directory_path() / ("ostrel-core-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::remove_all(FBase);
    WriteFile(Www() / "index.htm", "<p>start</p>");
    WriteFile(Www() / "a b", "spaced");
    WriteFile(Www() / "page.htm", "<p>page</p>");
    fs::create_directories(Www() / "sub");
    WriteFile(FBase / "secret.txt", "TOP-SECRET");
    WriteFile(FBase / "www2" / "a", "SIBLING");
  }
  ~TTree() { fs::remove_all(FBase); }
  fs::path Base() const { return FBase; }
  fs::path Www() const { return FBase / "www"; }

 private:
  fs::path FBase;
};

// Extra has to be whole header lines, each with its own CR LF, because the blank line that ends
// the block is added right after it. Get("/") gives the request line, the Host line and the blank
// line.
std::string Get(const std::string& Target, const std::string& Extra = "") {
  return "GET " + Target + " HTTP/1.1\r\nHost: test.local\r\n" + Extra + "\r\n";
}

// Base for tests with a live server over a tree and recording fakes.
class LiveServer : public ::testing::Test {
 protected:
  // Takes the initializer written at Srv itself, so the server gets no template folder; the other
  // constructor replaces that initializer as a whole.
  LiveServer() = default;
  // The error page templates come from the tree's folder Templates.
  explicit LiveServer(const char* Templates)
      : Srv{Tree.Www().string(), &Modules, &Events, {}, (Tree.Base() / Templates).string()} {}
  // Starting here and not in the constructor lets a derived fixture put files and hooks in place
  // before the first connection can arrive.
  void SetUp() override { Srv.Start(); }
  // The response, once the server has finished the notification that sent it
  // (its events and counters follow the last byte).
  THttpResponse Ask(const std::string& Raw) {
    THttpResponse r = HttpRequest(Srv.Port(), Raw);
    // An empty call works as a barrier: it runs on the server's thread after the current
    // notification, and the test waits for it. Without it a test could read Stats() or Events
    // while the counters of its own request are still to change.
    Srv.Call([](THttpServer&) {});
    return r;
  }
  // Looks through the codes of the whole test so far, not those of the last request. A negative
  // check therefore covers all requests sent before it, and fails if an earlier one reached the
  // modules.
  bool Called(int32_t Code) {
    for (int32_t c : Modules.Codes())
      if (c == Code) return true;
    return false;
  }

  // The order of these members matters: the server is given the tree's path and pointers to the
  // two fakes, so they are built before Srv and destroyed after it.
  TTree Tree;
  TFakeDispatcher Modules;
  TRecordingReporter Events;
  TTestServer Srv{Tree.Www().string(), &Modules, &Events};
};

}  // namespace

// ---- mapping and static files ----

TEST_F(LiveServer, DefaultDocumentRedirectAndHead) {
  THttpResponse r = Ask(Get("/"));
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.Header("Content-Type"), "text/html");
  EXPECT_EQ(r.Header("Connection"), "close");
  EXPECT_EQ(r.Header("Server"), "Ostrel/2.0");
  EXPECT_TRUE(r.HasHeader("Last-Modified"));
  EXPECT_EQ(r.Body, "<p>start</p>");

  r = Ask(Get("/sub"));
  EXPECT_EQ(r.Status, 301);
  EXPECT_EQ(r.Header("Location"), "http://test.local/sub/");
  EXPECT_FALSE(r.HasHeader("Content-Length"));
  EXPECT_EQ(r.Body, "");

  // A folder without a default document and no listing module.
  r = Ask(Get("/sub/"));
  EXPECT_EQ(r.Status, 404);

  r = Ask("HEAD /page.htm HTTP/1.0\r\n\r\n");
  EXPECT_EQ(r.StatusLine, "HTTP/1.0 200 OK");  // the request's own version
  // The length of the body a GET would carry: <p>page</p> is 3 + 4 + 4 = 11 characters.
  EXPECT_EQ(r.Header("Content-Length"), "11");
  EXPECT_EQ(r.Body, "");
}

// The hook copies the record's texts and leaves the action alone, so the core still serves the
// file. Method and version arrive in upper case, Path keeps its escapes, and Document is the
// decoded file name: /a%20b becomes "a b" under the root.
TEST_F(LiveServer, LowerCaseRequestLineReachesModulesAsParsed) {
  std::string method, path, params, version, doc, uri, remote;
  Modules.OnRequest = [&](TRequestInfo& r) {
    remote = TextOf(r.RemoteAddr);
    method = TextOf(r.Method);
    path = TextOf(r.Path);
    params = TextOf(r.Params);
    version = TextOf(r.Version);
    doc = TextOf(r.Document);
    uri = TextOf(r.RequestUri);
  };
  // LF alone ends every line here.
  THttpResponse r = Ask("get /a%20b?x=1 http/1.1\nHost: h\n\n");
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body, "spaced");
  EXPECT_EQ(method, "GET");
  EXPECT_EQ(path, "/a%20b");
  EXPECT_EQ(params, "x=1");
  EXPECT_EQ(version, "HTTP/1.1");
  EXPECT_EQ(doc, (Tree.Www() / "a b").string());
  EXPECT_EQ(uri, "/a%20b?x=1");
  EXPECT_EQ(remote, "127.0.0.1");
}

// The server's texts that every record shares follow a change of the settings
// while the server runs; the port they name is the one bound, never the 0
// that asked for any.
TEST_F(LiveServer, SharedTextsOfTheRecordFollowTheSettings) {
  std::string seen;
  // Four fields joined by bars, so one comparison covers them all and an empty field shows up as
  // two bars side by side.
  Modules.OnRequest = [&](TRequestInfo& r) {
    seen = std::string(TextOf(r.AdminMail)) + "|" + std::string(TextOf(r.ServerName)) + "|" +
           std::string(TextOf(r.ServerSignature)) + "|" + std::string(TextOf(r.DocumentRoot));
  };
  // The settings hold the root without a closing slash while the record carries one, hence the
  // slash added to both expected texts.
  const std::string www = Tree.Www().string() + "/", base = Tree.Base().string() + "/";
  const std::string port = " Port " + std::to_string(Srv.Port()) + "|";
  // The rows build on each other: an edit stays in force for the rows after it, so the mail
  // address set in the second row is expected to the end. The last row moves the root up to the
  // tree's base, which is why its target changes to a file that exists there.
  struct {
    std::function<void(TServerConfig&)> Edit;
    const char* Target;
    std::string Seen;
  } const cases[] = {
      {[](TServerConfig&) {}, "/index.htm", "||Ostrel/2.0 at localhost" + port + www},
      {[](TServerConfig& c) { c.AdminMail = "a@example.org"; }, "/index.htm",
       "a@example.org||Ostrel/2.0 at localhost" + port + www},
      {[](TServerConfig& c) { c.ServerName = "name"; }, "/index.htm",
       "a@example.org|name|Ostrel/2.0 at localhost" + port + www},
      {[](TServerConfig& c) { c.ServerAddr = "host.test"; }, "/index.htm",
       "a@example.org|name|Ostrel/2.0 at host.test" + port + www},
      {[&](TServerConfig& c) { c.ServerRoot = Tree.Base().string(); }, "/secret.txt",
       "a@example.org|name|Ostrel/2.0 at host.test" + port + base},
  };
  for (const auto& c : cases) {
    Srv.Configure(c.Edit);
    EXPECT_EQ(Ask(Get(c.Target)).Status, 200) << c.Target;
    EXPECT_EQ(seen, c.Seen);
  }
}

// A leading blank line is not skipped: it is taken as a request line without a method, and the GET
// after it is not looked at. Both requests still count, under OtherRequests as well as Requests.
TEST_F(LiveServer, EmptyFirstLineAndUnknownMethodGet501) {
  EXPECT_EQ(Ask("\r\nGET / HTTP/1.1\r\n\r\n").Status, 501);
  EXPECT_EQ(Ask("PUT /page.htm HTTP/1.1\r\n\r\n").Status, 501);
  TServerStats s = Srv.Stats();
  EXPECT_EQ(s.Requests, 2u);
  EXPECT_EQ(s.OtherRequests, 2u);
  EXPECT_EQ(s.Errors501, 2u);
}

TEST_F(LiveServer, TraversalsOutsideTheRootAre403) {
  for (const char* target : {"/%2e%2e/secret.txt", "/..%2fsecret.txt", "/sub/..%2f..%2fsecret.txt",
                             "/../www2/a", "/%2e%2e/www2/a"}) {
    THttpResponse r = Ask(Get(target));
    EXPECT_EQ(r.Status, 403) << target;
    EXPECT_EQ(r.Body.find("TOP-SECRET"), std::string::npos);
    EXPECT_EQ(r.Body.find("SIBLING"), std::string::npos);
  }
  // Holds for all five targets together: the refusal comes before the modules are sent the
  // request.
  EXPECT_FALSE(Called(pmRequest));
}

TEST_F(LiveServer, MissingFileIs404WithoutAskingModules) {
  // This module would answer anything it is asked about, so the 404 below shows that the core
  // looked for the file first.
  Modules.OnRequest = [](TRequestInfo& r) {
    r.Action = raHtml;
    SetText(r.Answer, "module");
  };
  THttpResponse r = Ask(Get("/nowhere.php"));
  EXPECT_EQ(r.Status, 404);
  EXPECT_TRUE(Called(pmBeforeRequest));
  EXPECT_FALSE(Called(pmRequest));
}

TEST_F(LiveServer, BeforeRequestMayReplaceTheRoot) {
  WriteFile(Tree.Base() / "other" / "index.htm", "other root");
  // The root is replaced in the record of one request. The next request, with another Host, gets
  // the configured root again.
  Modules.OnBeforeRequest = [&](TBeforeRequestInfo& b) {
    if (TextOf(b.Host) == "other.local") SetText(b.DocumentRoot, (Tree.Base() / "other").string());
  };
  EXPECT_EQ(Ask("GET / HTTP/1.0\r\nHost: other.local\r\n\r\n").Body, "other root");
  EXPECT_EQ(Ask(Get("/")).Body, "<p>start</p>");
  // The replaced root confines the request: the configured root is outside it.
  EXPECT_EQ(Ask("GET /../www/page.htm HTTP/1.0\r\nHost: other.local\r\n\r\n").Status, 403);
}

TEST_F(LiveServer, AllowOutsideRootServesThem) {
  // The same kind of climb that ends in a 403 by default: /../secret.txt leads from www to the
  // file beside it.
  Srv.Configure([](TServerConfig& c) { c.AllowOutsideRoot = true; });
  EXPECT_EQ(Ask(Get("/../secret.txt")).Body, "TOP-SECRET");
}

// The unsafe input that the core refuses before anything uses it.
TEST_F(LiveServer, ControlCharactersAndZeroBytes) {
  // Two groups. Raw control characters in the request line or a header are refused with 400;
  // encoded ones pass that check, are decoded, and then name no file that can be served, which
  // gives 404.
  struct {
    std::string Raw;
    int Status;
  } cases[] = {
      {"GET /sub HTTP/1.1\r\nHost: a\rSet-Cookie: x=1\r\n\r\n", 400},
      {"GET /sub\rSet-Cookie:x=1 HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"GET /sub?\x01 HTTP/1.1\r\n\r\n", 400},
      {"GET /sub HTTP/1.1\rSet-Cookie:x=1\r\n\r\n", 400},
      {"GET /page.htm%00.txt HTTP/1.1\r\n\r\n", 404},
      {"GET /page.htm%%41 HTTP/1.1\r\n\r\n", 404},  // %%4 decodes to a zero byte
      {"GET /../secret.txt%00/../www/page.htm HTTP/1.1\r\n\r\n", 404},
      // Encoded, the CR LF stays in the Location text and splits nothing.
      {"GET /sub%0d%0aSet-Cookie:x=1 HTTP/1.1\r\n\r\n", 404},
  };
  for (auto& c : cases) {
    THttpResponse r = Ask(c.Raw);
    EXPECT_EQ(r.Status, c.Status) << c.Raw;
    // The injected text must not come back as a header of its own, neither through the redirect of
    // /sub nor through an error page.
    EXPECT_FALSE(r.HasHeader("Set-Cookie")) << c.Raw;
    // Every CR of the header block ends a line.
    std::string head = r.Raw.substr(0, r.Raw.find("\r\n\r\n") + 2);
    // The two characters added to the cut above keep the CR LF of the last header line, so the
    // final CR also has a neighbour to be compared with.
    for (size_t i = 0; i < head.size(); ++i)
      if (head[i] == '\r') {
        EXPECT_EQ(head[i + 1], '\n') << c.Raw;
      }
  }
  // A control case: /sub by itself does redirect, so the answers above are due to the characters
  // added to it.
  EXPECT_EQ(Ask(Get("/sub")).Status, 301);  // the same path without the control character
}

// ---- module actions ----

namespace {

// One way a module can act, kept as data so that tests can list many. Name serves as a label in
// failure messages and is not written to the record.
struct TActionCase {
  const char* Name;
  int32_t Action;
  int32_t Status;
  std::string Answer;
  std::string Reason;
  std::string Extra;

  // What a module acting this way writes into the request record.
  void ActOn(TRequestInfo& R) const {
    // Action and Status are written even when they are 0, while the texts below are written only
    // when they hold something, so an empty one leaves the record's own value in place.
    R.Action = Action;
    R.Status = Status;
    if (!Answer.empty()) SetText(R.Answer, Answer);
    if (!Reason.empty()) SetText(R.Reason, Reason);
    if (!Extra.empty()) SetText(R.ExtraHeaders, Extra);
  }
};

}  // namespace

TEST_F(LiveServer, ModuleActions) {
  TActionCase current;
  // The hook reads current by reference, so it is installed once and each run changes what it does
  // by assigning a new case before the request is sent.
  Modules.OnRequest = [&](TRequestInfo& r) { current.ActOn(r); };
  auto run = [&](TActionCase c) {
    current = c;
    return Ask(Get("/page.htm"));
  };

  // Status 0 leaves the choice to the core, which answers 200. The announced length is that of the
  // answer: <b>hi</b> has 9 characters.
  THttpResponse r = run({"html", raHtml, 0, "<b>hi</b>", "", ""});
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/html");
  EXPECT_EQ(r.Header("Content-Length"), "9");
  EXPECT_EQ(r.Body, "<b>hi</b>");

  // The answer's own header block ends at its blank line. Its Status line becomes the response's
  // status line and is dropped from the headers, other lines such as X-Mod pass through, and the
  // length covers just what follows: "gone" is 4.
  r = run({"cgi status", raCgi, 0, "Status: 404 Not Found\r\nX-Mod: 1\r\n\r\ngone", "", ""});
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(r.Header("Content-Length"), "4");
  EXPECT_EQ(r.Header("X-Mod"), "1");
  EXPECT_FALSE(r.HasHeader("Status"));
  EXPECT_EQ(r.Body, "gone");

  r = run({"cgi only status", raCgi, 0, "Status: 302\r\n\r\nmoved", "", ""});
  EXPECT_EQ(r.Status, 302);
  EXPECT_EQ(r.Body, "moved");
  EXPECT_EQ(r.Raw.find("Status:"), std::string::npos);

  // This value in Status is a request to leave out Last-Modified, not a status to send: the
  // response is still 200.
  r = run(
      {"cgi no last-modified", raCgi, STATUS_NO_LAST_MODIFIED, "Content-Type: text/plain\r\n\r\nok", "", ""});
  EXPECT_EQ(r.Status, 200);
  EXPECT_FALSE(r.HasHeader("Last-Modified"));
  EXPECT_EQ(r.Header("Content-Type"), "text/plain");

  r = run({"raw", raRaw, 0, "HTTP/1.0 418 Teapot\r\n\r\nraw!", "", ""});
  // The whole response is compared, as nothing may be added to a raw answer; even its HTTP/1.0
  // stays, though the request was 1.1.
  EXPECT_EQ(r.Raw, "HTTP/1.0 418 Teapot\r\n\r\nraw!");

  r = run({"error with reason and extra line", raError, 401, "", "Podaj hasło",
           "WWW-Authenticate: Basic realm=\"x\""});
  // The module's reason goes into the page and the event, while the status line keeps the standard
  // text for 401.
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"x\"");
  // Guards the index below: with fewer than two headers, size() - 2 would wrap around to a huge
  // unsigned number.
  ASSERT_GE(r.Headers.size(), 2u);
  EXPECT_EQ(r.Headers[r.Headers.size() - 2].first, "Content-Length");  // extra lines come after it
  EXPECT_NE(r.Body.find("Podaj hasło"), std::string::npos);
  EXPECT_TRUE(Events.Has(2, "Błąd 401 - Podaj hasło"));

  // The sum is 65939, and the low 16 bits of it are 403, which is the status sent.
  r = run({"error status beyond 16 bits", raError, 0x10000 + 403, "", "", ""});
  EXPECT_EQ(r.Status, 403);

  // A status of -1 reports a failed module: the client gets 500, and the event log gets Answer as
  // its text and Reason as its source.
  r = run({"module failure", raError, -1, "stack trace", "modul.kvd", ""});
  EXPECT_EQ(r.Status, 500);
  bool logged = false;
  for (auto& e : Events.Events())
    if (e.Logged && e.Level == 2 && e.Source == "modul.kvd" && e.Text == "stack trace") logged = true;
  EXPECT_TRUE(logged);

  r = run({"close", raClose, 0, "", "", ""});
  // Closing sends no bytes at all, not even a status line.
  EXPECT_EQ(r.Raw, "");

  // Empty answers and unknown actions leave the file to the core.
  for (int32_t a : {int32_t(raHtml), int32_t(raCgi), int32_t(raRaw), int32_t(raNone), 77}) {
    r = run({"core serves", a, 0, "", "", ""});
    EXPECT_EQ(r.Status, 200) << a;
    EXPECT_EQ(r.Body, "<p>page</p>") << a;
  }
}

// HEAD answered by a module or by an error page: the same header block as
// GET, the body's length announced, and not one byte of the body.
TEST_F(LiveServer, HeadOfAModuleAnswerOrAnErrorPageHasNoBody) {
  TActionCase current;
  Modules.OnRequest = [&](TRequestInfo& r) { current.ActOn(r); };
  const TActionCase cases[] = {
      {"html", raHtml, 0, "<b>hi</b>", "", ""},
      {"cgi", raCgi, STATUS_NO_LAST_MODIFIED, "Content-Type: text/plain\r\nX-Mod: 1\r\n\r\ncgi body", "", ""},
      {"cgi with a Status", raCgi, 0, "Status: 404\r\n\r\ngone", "", ""},
      {"error page", raError, 403, "", "Zakaz", ""},
      {"module failure", raError, -1, "stack trace", "modul.kvd", ""},
      {"raw", raRaw, 0, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nraw!", "", ""},
  };
  for (const TActionCase& c : cases) {
    current = c;
    // Each case is asked twice, and the GET serves as the measure for the HEAD, so the expected
    // length doesn't have to be written into the table.
    THttpResponse get = Ask(Get("/page.htm"));
    THttpResponse head = Ask("HEAD /page.htm HTTP/1.1\r\nHost: test.local\r\n\r\n");
    EXPECT_EQ(head.StatusLine, get.StatusLine) << c.Name;
    // Without a body in the GET, the check that HEAD sends none would prove nothing.
    EXPECT_FALSE(get.Body.empty()) << c.Name;
    EXPECT_EQ(head.Body, "") << c.Name << "\n" << head.Raw;
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(get.Body.size())) << c.Name;
    EXPECT_EQ(head.Header("X-Mod"), get.Header("X-Mod")) << c.Name;
  }
  // The core's own error pages too.
  Modules.OnRequest = nullptr;
  // One page for a missing file and one for a path outside the root; here no module takes part.
  for (const char* raw : {"HEAD /nowhere.htm HTTP/1.1\r\n\r\n", "HEAD /../secret.txt HTTP/1.1\r\n\r\n"}) {
    THttpResponse r = Ask(raw);
    EXPECT_GE(r.Status, 400) << raw;
    EXPECT_NE(r.Header("Content-Length"), "0") << raw;
    EXPECT_EQ(r.Body, "") << raw << "\n" << r.Raw;
  }
}

// The file exists, yet a POST doesn't get it from the core. The request is counted as a POST all
// the same.
TEST_F(LiveServer, PostIsAnswered404UnlessAModuleTakesIt) {
  EXPECT_EQ(Ask("POST /page.htm HTTP/1.1\r\n\r\n").Status, 404);
  EXPECT_EQ(Srv.Stats().PostRequests, 1u);
}

// A module's view of the posted data: the body a Content-Length announces,
// whole, also when it arrives after the header block and holds zero bytes.
TEST_F(LiveServer, PostedDataIsTheAnnouncedBody) {
  std::string posted;
  int32_t postedLen = -1;
  Modules.OnRequest = [&](TRequestInfo& r) {
    // Copied by length because the body holds a zero byte; read as a C string it would end after
    // "a=1&".
    posted = std::string(ostr_chars(r.PostedData), ostr_length(r.PostedData));
    postedLen = r.PostedDataLen;
    r.Action = raHtml;
    SetText(r.Answer, "ok");
  };
  // The length is given explicitly for the same reason: 4 characters, the zero byte and 4 more
  // make 9. The space at the end shows that an announced body is not trimmed.
  const std::string body("a=1&\0b=2 ", 9);
  {
    TTestClient c(Srv.Port());
    c.Send("POST /page.htm HTTP/1.1\r\nContent-Length: 9\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The read gives up after its short wait with nothing received: the headers are complete, but
    // the answer has to wait for the 9 bytes they announce.
    EXPECT_EQ(c.ReadSome(100, 50), "");  // still waiting for the body
    c.Send(body.substr(0, 4));
    // The pause lets the first half arrive by itself, so the body has to be put together from two
    // reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.Send(body.substr(4));
    EXPECT_EQ(c.ReadResponse().Body, "ok");
    // This part talks to the server without Ask, so it needs its own barrier before posted is read
    // on the test's thread.
    Srv.Call([](THttpServer&) {});
  }
  EXPECT_EQ(posted, body);
  EXPECT_EQ(postedLen, 9);

  // Without Content-Length: what came with the headers, trimmed.
  EXPECT_EQ(Ask("POST /page.htm HTTP/1.1\r\n\r\n  a=1 \r\n").Body, "ok");
  EXPECT_EQ(posted, "a=1");
  EXPECT_EQ(Ask("POST /page.htm HTTP/1.1\n\n").Body, "ok");
  EXPECT_EQ(posted, "");
  EXPECT_EQ(postedLen, 0);

  // A GET carries none, whatever it sends.
  EXPECT_EQ(Ask("GET /page.htm HTTP/1.1\r\nContent-Length: 2\r\n\r\nzz").Body, "ok");
  EXPECT_EQ(postedLen, 0);
}

TEST_F(LiveServer, BodyBeyondTheLimitIs413) {
  // The limit is inclusive: 11 announced bytes are refused and 10 are taken. The refusal rests on
  // the header alone, as the first request sends no body.
  Srv.Configure([](TServerConfig& c) { c.MaxPostedData = 10; });
  THttpResponse r = Ask("POST /page.htm HTTP/1.1\r\nContent-Length: 11\r\n\r\n");
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 413 Request Entity Too Large");
  EXPECT_FALSE(Called(pmRequest));
  // A request refused before the modules see it still counts, both as a request and as an error.
  EXPECT_EQ(Srv.Stats().Requests, 1u);
  EXPECT_EQ(Srv.Stats().Errors, 1u);
  // At the limit the body is taken.
  EXPECT_EQ(Ask("POST /page.htm HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789").Status, 404);
}

// ---- error pages ----

TEST_F(LiveServer, ErrorPageForAMissingFile) {
  // The address is set before the request because the page shows it, as checked below.
  Srv.Configure([](TServerConfig& c) { c.AdminMail = "admin@example.org"; });
  THttpResponse r = Ask(Get("/a%20c"));
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(r.Body.size()));
  // The page and both events show the path decoded, "a c", though it was sent as a%20c.
  EXPECT_NE(r.Body.find("/a c"), std::string::npos);
  // The word that stands in for the reason when none was given.
  EXPECT_NE(r.Body.find("nieznana"), std::string::npos);
  EXPECT_NE(r.Body.find("admin@example.org"), std::string::npos);
  EXPECT_NE(r.Body.find(">Ostrel/2.0</a>"), std::string::npos);
  EXPECT_NE(r.Body.find("target=\"_blank\""), std::string::npos);
  EXPECT_TRUE(Events.Has(2, "Błąd 404 - GET: /a c"));
  EXPECT_TRUE(Events.Has(0, "GET: /a c"));
  TServerStats s = Srv.Stats();
  EXPECT_EQ(s.Errors, 1u);
  EXPECT_EQ(s.Errors404, 1u);
  EXPECT_EQ(s.GetRequests, 1u);
}

TEST_F(LiveServer, HostIsShownAsText) {
  THttpResponse r = Ask("GET /none HTTP/1.1\r\nHost: <script>alert(1)</script>\r\n\r\n");
  EXPECT_EQ(r.Status, 404);
  EXPECT_EQ(r.Body.find("<script>"), std::string::npos);
  // The second half of the check: the host does appear, in escaped form. Finding no <script> would
  // also be true of a page that left the host out.
  EXPECT_NE(r.Body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

namespace {

// A server whose data folder holds what the test puts there.
class OwnTemplates : public LiveServer {
 protected:
  // Only the folder's name is settled here; the folder itself is made in SetUp.
  OwnTemplates() : LiveServer("data") {}
  void SetUp() override {
    Data = Tree.Base() / "data";
    fs::create_directories(Data);
    // Each request ends in an error page with the code in Status, so a test picks the page by
    // setting Status before it asks.
    Modules.OnRequest = [this](TRequestInfo& r) {
      r.Action = raError;
      r.Status = Status;
    };
    // Comes last, since it starts the server: by then the folder exists and the hook is installed.
    LiveServer::SetUp();
  }
  fs::path Data;
  int Status = 0;
};

}  // namespace

TEST_F(OwnTemplates, CodesWithoutTemplateUse404tplAndKeepTheirStatus) {
  WriteFile(Data / "404.tpl", "fallback {REASON} {REQUEST}");
  WriteFile(Data / "403.tpl", "forbidden page");
  // There is no 503.tpl, so the page comes from 404.tpl while the status line keeps 503. {REQUEST}
  // includes the query and is escaped, <1> becoming &lt;1&gt;.
  Status = 503;
  THttpResponse r = Ask(Get("/page.htm?q=<1>"));
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(r.Body, "fallback nieznana /page.htm?q=&lt;1&gt;");
  Status = 403;
  EXPECT_EQ(Ask(Get("/page.htm")).Body, "forbidden page");
  Status = 299;
  r = Ask(Get("/page.htm"));
  // A code without a standard text leaves the space after the number and nothing behind it.
  EXPECT_EQ(r.StatusLine, "HTTP/1.1 299 ");
  TServerStats s = Srv.Stats();
  EXPECT_EQ(s.Errors, 3u);
  EXPECT_EQ(s.Errors403, 1u);
  // Borrowing the page of 404 doesn't count as a 404: the 503 and the 299 appear in Errors alone.
  EXPECT_EQ(s.Errors404 + s.Errors401 + s.Errors500 + s.Errors501, 0u);
}

TEST_F(OwnTemplates, AnEditedTemplateServesTheNextAnswer) {
  Status = 404;
  // The file is rewritten while the server runs, and each answer must show the new content,
  // whatever its length, down to an empty page.
  for (const char* page : {"first", "second page", ""}) {
    WriteFile(Data / "404.tpl", page);
    EXPECT_EQ(Ask(Get("/page.htm")).Body, page);
  }
  fs::remove(Data / "404.tpl");
  // With 404.tpl gone there is nothing left to fall back on, so the connection ends without a
  // response.
  EXPECT_EQ(Ask(Get("/page.htm")).Raw, "");
}

TEST_F(OwnTemplates, NoTemplateAtAllAbortsWithoutAResponse) {
  Status = 404;
  THttpResponse r = Ask(Get("/page.htm"));
  EXPECT_EQ(r.Raw, "");
  // An error page that could not be made is not counted as an error, nor reported as an event of
  // level 2.
  EXPECT_EQ(Srv.Stats().Errors, 0u);
  for (auto& e : Events.Events()) EXPECT_NE(e.Level, 2) << e.Text;
  // The server goes on.
  Modules.OnRequest = nullptr;
  EXPECT_EQ(Ask(Get("/page.htm")).Status, 200);
}

// ---- statistics ----

TEST_F(LiveServer, ReceivedBytesCountLinesWithoutTheirEnds) {
  // 20 + 6 + 0 characters of lines; the body is no line.
  Ask("GET /page.htm HTTP/1\r\nHost:x\n\r\n");
  TServerStats s = Srv.Stats();
  EXPECT_EQ(s.SessionReceived, 26u);
  EXPECT_EQ(s.TotalReceived, 26u);
}

TEST_F(LiveServer, CountersWrap) {
  // The counters are changed on the server's thread, the one that counts, and not from the test
  // beside it.
  Srv.Call([this](THttpServer&) {
    TServerStats& s = Srv.Counters();
    s.Requests = 0xFFFFFFFFu;
    s.GetRequests = 0xFFFFFFFFu;
    s.TotalReceived = 0xFFFFFFFFu;
    s.Errors = 0xFFFFFFFFu;
  });
  // A missing file moves all four preset counters at once: each is at its highest 32-bit value, so
  // one more brings it to 0.
  Ask(Get("/missing"));
  TServerStats s = Srv.Stats();
  EXPECT_EQ(s.Requests, 0u);
  EXPECT_EQ(s.GetRequests, 0u);
  EXPECT_EQ(s.Errors, 0u);
  EXPECT_EQ(s.TotalReceived, uint32_t(0xFFFFFFFFu + 37u));  // the two lines: 21 + 16 bytes
  EXPECT_EQ(s.ResponsesStarted, 0u);                        // an error page is no body sent by the stream
  Ask(Get("/page.htm"));
  Ask("HEAD /page.htm HTTP/1.1\r\n\r\n");
  // Two requests for the same file, one body: the GET starts one and the HEAD doesn't.
  EXPECT_EQ(Srv.Stats().ResponsesStarted, 1u);
  EXPECT_EQ(Srv.Stats().HeadRequests, 1u);
}

TEST(ServerHooks, SentBytesReachTheDataSentHook) {
  TTree tree;
  // Atomic because the hook adds on the server's thread while the test reads here. It is declared
  // before srv, whose hooks refer to it.
  std::atomic<uint64_t> sent{0};
  TTestServer srv(tree.Www().string(), nullptr, nullptr,
                  {.OnClientConnect = [&](THttpServer&, THttpConnection& c, uint16_t) {
                    c.OnDataSent = [&](THttpConnection&, uint32_t n) { sent += n; };
                  }});
  srv.Start();
  THttpResponse r = HttpRequest(srv.Port(), Get("/page.htm"));
  // Two passes through the server's thread, so the report on the last bytes is in before the sum
  // is read.
  srv.Call([](THttpServer&) {});
  srv.Call([](THttpServer&) {});
  // The hook counts headers and body alike, so the sum is the size of the raw response.
  EXPECT_EQ(sent.load(), r.Raw.size());
}

// ---- files of every size ----

namespace {

// Content of the big file at an offset: zeros with a marker at every MiB, so
// the file can be sparse and still checked byte for byte.
std::string Marker(uint64_t Offset) { return "@" + std::to_string(Offset) + "@"; }

}  // namespace

TEST_F(LiveServer, FilesAreServedByteForByte) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (size_t size : {size_t(0), size_t(1), size_t(1460), size_t(1461), size_t(3 * 1024 * 1024 + 7)}) {
    std::string data(size, '\0');
    for (char& c : data) c = char(rng());
    // The same name is written again with another size, so a length or content remembered from the
    // round before would show.
    WriteFile(Tree.Www() / "f.bin", data);
    THttpResponse r = Ask(Get("/f.bin"));
    EXPECT_EQ(r.Status, 200) << size;
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(size));
    EXPECT_EQ(r.Header("Content-Type"), "application/octet-stream");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of random
    // bytes.
    EXPECT_TRUE(r.Body == data) << size;
  }
}

// A reader slower than the loop, its receive buffer fixed: the file is many
// times what both sides' buffers hold, so the server's socket is full again
// and again and its sendfile calls are taken only in part.
TEST_F(LiveServer, ASlowReaderGetsALargeFileWhole) {
  std::mt19937 rng(5);
  std::string data((16 << 20) + 5, '\0');
  for (char& c : data) c = char(rng());
  WriteFile(Tree.Www() / "slow.bin", data);
  TTestClient c(Srv.Port());
  int buffer = 1 << 20;
  ASSERT_EQ(setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer), 0);
  c.Send(Get("/slow.bin"));
  std::string got;
  // Unknown until the blank line has been read. From then on the loop has a definite end: the
  // start of the body plus the file's length.
  size_t bodyStart = std::string::npos;
  while (bodyStart == std::string::npos || got.size() < bodyStart + data.size()) {
    std::string more = c.ReadSome(16384);
    ASSERT_FALSE(more.empty()) << "ended after " << got.size() << " bytes";
    got += more;
    if (bodyStart == std::string::npos) {
      // Searched in all that has come so far, because the four characters of the blank line may be
      // split between two reads.
      size_t end = got.find("\r\n\r\n");
      if (end != std::string::npos) bodyStart = end + 4;
    }
    // At 16 KiB a read the file takes at least 1025 reads, so these pauses add up to 0.3 seconds
    // or more, enough for the server to run ahead of the client.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_NE(got.find("Content-Length: " + std::to_string(data.size()) + "\r\n"), std::string::npos);
  // Compares to the end of what was received, so surplus bytes after the file would fail as well.
  EXPECT_TRUE(got.compare(bodyStart, std::string::npos, data) == 0);
}

namespace {

// The resident memory of this process in KiB, taken from the number after the six characters
// "VmRSS:"; stol skips the blanks before it and stops at the unit. Without such a line the result
// is -1.
long RssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST_F(LiveServer, OneGibFileStreamsWithFlatMemory) {
  const uint64_t size = uint64_t(1) << 30, step = 1 << 20;
  {
    fs::path p = Tree.Www() / "big.bin";
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, size);  // sparse: zeros cost no disk
    // Opened for reading and writing, because a stream opened for output alone would cut the file
    // back to nothing and lose the size just set.
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    for (uint64_t off = 0; off < size; off += step) {
      f.seekp(std::streamoff(off));
      f << Marker(off);
    }
  }
  // Measured after the file is made, so the growth seen later belongs to the transfer.
  long before = RssKiB();
  long peak = before;
  TTestClient c(Srv.Port());
  c.Send(Get("/big.bin"));
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    std::string more = c.ReadSome(4096);
    ASSERT_FALSE(more.empty());
    head += more;
  }
  size_t bodyStart = head.find("\r\n\r\n") + 4;
  EXPECT_NE(head.find("Content-Length: 1073741824\r\n"), std::string::npos);
  uint64_t offset = 0;
  bool same = true;
  static const std::string zeros(1 << 20, '\0');
  // Compares a chunk with what the file holds at offset, one MiB block at a time, as a chunk may
  // begin and end anywhere. At offset 1048580 the block starts at 1048576 and in is 4, so the
  // marker @1048576@ is compared from its fifth character, and after its ninth the rest must be
  // zeros.
  auto check = [&](std::string_view chunk) {
    while (!chunk.empty() && same) {
      uint64_t block = offset - offset % step, in = offset - block;
      std::string m = Marker(block);
      size_t n = size_t(std::min<uint64_t>(chunk.size(), step - in));
      for (size_t i = 0; i < n && same; ++i) {
        char want = in + i < m.size() ? m[in + i] : '\0';
        if (in + i >= m.size()) {
          // The rest of this piece is zeros: compare it at once.
          same = chunk.substr(i, n - i) == std::string_view(zeros).substr(0, n - i);
          break;
        }
        same = chunk[i] == want;
      }
      // Moves on only after a match, so on a difference it still names the start of the piece that
      // failed.
      if (same) offset += n;
      chunk.remove_prefix(n);
    }
  };
  // The reads that found the end of the headers may have brought the first bytes of the body with
  // them; they have to be checked too, or all later offsets would be wrong.
  check(std::string_view(head).substr(bodyStart));
  int rounds = 0;
  // One buffer for the whole read, so the client side stays flat too.
  std::vector<char> buf(1 << 20);
  timeval limit{10, 0};
  // A server that stalls for ten seconds makes recv fail and ends the loop, and the test then
  // fails on the offset instead of hanging.
  setsockopt(c.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  while (same) {
    ssize_t n = recv(c.Fd(), buf.data(), buf.size(), 0);
    if (n <= 0) break;
    check(std::string_view(buf.data(), size_t(n)));
    // Sampled once in 256 reads, since each sample opens and parses a file in /proc.
    if (++rounds % 256 == 0) peak = std::max(peak, RssKiB());
  }
  EXPECT_TRUE(same) << "differs at " << offset;
  // Needed beside the check above: a transfer cut short would match as far as it went.
  EXPECT_EQ(offset, size);
  // The whole process, test client included: far below the file's size.
  EXPECT_LT(peak - before, 64 * 1024) << "RSS grew by " << (peak - before) << " KiB";
}

TEST_F(LiveServer, ClientLeavingMidTransferCostsOnlyItsConnection) {
  {
    std::ofstream(Tree.Www() / "big.bin", std::ios::binary).close();
    fs::resize_file(Tree.Www() / "big.bin", 256 << 20);
  }
  // The server runs in this process, so its sockets and open files are counted here too. Listing
  // the folder opens a descriptor of its own, which is in each count alike and cancels out.
  auto openFiles = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  auto baseline = openFiles();
  for (int i = 0; i < 5; ++i) {
    TTestClient c(Srv.Port());
    c.Send(Get("/big.bin"));
    // One read makes sure that the transfer has begun; 256 MiB is far more than the sockets can
    // hold, so the close at the end of the block comes in the middle of it.
    EXPECT_FALSE(c.ReadSome(65536).empty());
  }  // closed with most of the file unsent
  EXPECT_EQ(Ask(Get("/page.htm")).Status, 200);
  // The server learns of a closed client in its own time, so the test looks up to 100 times, 20 ms
  // apart, before it judges.
  for (int i = 0; i < 100; ++i) {
    int count = 0;
    Srv.Call([&](THttpServer& s) { count = s.ClientCount(); });
    if (count == 0 && openFiles() == baseline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int count = -1;
  Srv.Call([&](THttpServer& s) { count = s.ClientCount(); });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(openFiles(), baseline);
}

// ---- request in pieces ----

TEST_F(LiveServer, RequestSplitAcrossSegmentsAtRandom) {
  const std::string req = "GET /a%20b?x=1 HTTP/1.1\r\nHost: test.local\r\nUser-Agent: t\r\n\r\n";
  std::mt19937 rng(11);
  for (int round = 0; round < 5; ++round) {
    TTestClient c(Srv.Port());
    int one = 1;
    // Turns off the gathering of small writes, which would join the pieces into larger segments.
    setsockopt(c.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    size_t pos = 0;
    while (pos < req.size()) {
      // One to nine bytes, so cuts can fall inside the method, an escape such as %20 or a CR LF
      // pair. The last piece may be shorter, as substr stops at the end of the text.
      size_t n = 1 + rng() % 9;
      c.Send(std::string_view(req).substr(pos, n));
      pos += n;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(c.ReadResponse().Body, "spaced");
  }
}

// ---- the server's life ----

TEST(ServerLife, StopAbortsEveryClientAndReportsOnce) {
  TTree tree;
  std::atomic<int> stopped{0}, connected{0}, disconnected{0};
  TTestServer srv(tree.Www().string(), nullptr, nullptr,
                  {.OnServerStopped = [&](THttpServer&) { ++stopped; },
                   .OnClientConnect = [&](THttpServer&, THttpConnection&, uint16_t) { ++connected; },
                   .OnClientDisconnect = [&](THttpServer&, THttpConnection&, uint16_t) { ++disconnected; }});
  srv.Start();
  std::vector<std::unique_ptr<TTestClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<TTestClient>(srv.Port()));
    // Without the blank line the request stays incomplete, which keeps the connection open until
    // Stop.
    clients.back()->Send("GET / HTTP/1.1\r\n");  // never completed
  }
  // A client can be connected before the server has accepted it, so the test waits up to a second
  // for the three hooks; Stop could otherwise find fewer clients.
  for (int i = 0; i < 200 && connected < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(connected.load(), 3);

  int countAfterStop = -1, disconnectedInStop = -1;
  srv.Call([&](THttpServer& s) {
    s.Stop();
    // Read within the same call, before any later notification: the list is empty as soon as Stop
    // returns, while the disconnect hooks are still to come.
    countAfterStop = s.ClientCount();
    disconnectedInStop = disconnected;
    s.Stop();  // nothing more
  });
  EXPECT_EQ(countAfterStop, 0);
  EXPECT_EQ(disconnectedInStop, 0);  // reported after Stop returned
  for (auto& c : clients) EXPECT_TRUE(c->WaitClosed(2000));
  // Lets the postponed reports run before they are counted.
  srv.Call([](THttpServer&) {});
  EXPECT_EQ(stopped.load(), 1);
  EXPECT_EQ(disconnected.load(), 3);
}

TEST(ServerLife, StartTwiceAndPortChanges) {
  TTree tree;
  std::atomic<int> started{0}, stopped{0};
  TTestServer srv(tree.Www().string(), nullptr, nullptr,
                  {.OnServerStarted = [&](THttpServer&) { ++started; },
                   .OnServerStopped = [&](THttpServer&) { ++stopped; }});
  srv.Start();
  uint16_t first = srv.Port();
  // Starting a running server changes nothing, so the hook's count stays at one.
  srv.Call([](THttpServer& s) { s.Start(); });
  EXPECT_EQ(started.load(), 1);

  // A free port to move to.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // Port 0 in the address asks the system for any free port, and getsockname then tells which one
  // it gave.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
  std::string next = std::to_string(ntohs(sa.sin_port));
  // The probe has to let go of the port before the server can bind it.
  close(probe);

  std::string bound;
  srv.Call([&](THttpServer& s) {
    s.SetPort(s.Port());  // the same text: nothing happens
    // A new port on a running server stops it and starts it again, which accounts for the second
    // start and the single stop counted below.
    s.SetPort(next);
    bound = s.BoundPort();
  });
  EXPECT_EQ(bound, next);
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(stopped.load(), 1);
  EXPECT_EQ(HttpRequest(uint16_t(std::stoi(next)), Get("/")).Status, 200);
  // Nobody listens on the first port any more, so connecting to it fails.
  TTestClient old(first);
  EXPECT_FALSE(old.Connected());

  // A port in use: Start tells why.
  TTestServer other(tree.Www().string());
  // Set before the start, and held by srv, which is still running: the bind must fail and the
  // failure reach the caller as an exception.
  other.Server().SetPort(next);
  EXPECT_THROW(other.Start(), std::runtime_error);
}

TEST(ServerLife, TwoHundredClientsAtOnceAreAllServed) {
  TTree tree;
  TTestServer srv(tree.Www().string());
  srv.Start();
  std::vector<std::unique_ptr<TTestClient>> clients;
  // All connections are opened before the first request is sent, so the server holds the 200 at
  // the same time.
  for (int i = 0; i < 200; ++i) clients.push_back(std::make_unique<TTestClient>(srv.Port()));
  for (auto& c : clients) c->Send(Get("/page.htm"));
  int ok = 0;
  for (auto& c : clients) ok += c->ReadResponse().Body == "<p>page</p>";
  EXPECT_EQ(ok, 200);
}

TEST(ServerLife, ClientsAreListedWhileConnected) {
  TTree tree;
  TTestServer srv(tree.Www().string());
  srv.Start();
  TTestClient a(srv.Port()), b(srv.Port());
  // A single byte is no complete request, so both clients stay connected while the list is read.
  a.Send("G");
  b.Send("G");
  std::vector<std::string> ports;
  for (int i = 0; i < 200 && ports.size() < 2; ++i) {
    // Each attempt reads the list afresh; without this the clients of an earlier attempt would be
    // counted twice.
    ports.clear();
    srv.Call([&](THttpServer& s) {
      for (int k = 0; k < s.ClientCount(); ++k) ports.push_back(s.Clients(k)->PeerPort());
      // One past the last index gives null, whatever the count is at that moment.
      EXPECT_EQ(s.Clients(s.ClientCount()), nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(ports.size(), 2u);
  // The client that connected first comes first in the list.
  EXPECT_EQ(ports[0], std::to_string(a.LocalPort()));
}

// The document hooks the server raises for every connection.
TEST(DocumentHooks, FlagsDecideWhatTheCoreDoes) {
  TTree tree;
  // Changed by the test between requests and read by the hook on the server's thread.
  std::atomic<int> getFlag{dfSendDocument};
  std::atomic<int> postedCalls{0};
  std::string posted;  // written on the server thread, read after a Call
  TServerHooks hooks;
  // The flag is the hook's answer: what it holds when the hook returns decides whether the core
  // sends the file, the given stream, a 404 or nothing.
  hooks.OnGetDocument = [&](THttpServer&, THttpConnection& c, int& flag) {
    flag = getFlag;
    if (flag == dfSendStream) c.SetSendStream("from the hook");
  };
  hooks.OnPostDocument = [&](THttpServer&, THttpConnection&, int& flag) { flag = dfAcceptData; };
  hooks.OnPostedData = [&](THttpServer&, THttpConnection& c, uint16_t) {
    ++postedCalls;
    posted += c.Buffered();
    // Removes what was just added to posted; otherwise the next call would see it again, and "ab"
    // followed by "cd" would end as "ababcd".
    c.TakeBuffered();
    // Waits for four bytes, so the first piece alone gets no answer and the response shows both.
    if (posted.size() >= 4) c.SendText("HTTP/1.0 200 OK\r\n\r\ngot " + posted);
  };
  TTestServer srv(tree.Www().string(), nullptr, nullptr, std::move(hooks));
  srv.Start();

  EXPECT_EQ(HttpRequest(srv.Port(), Get("/page.htm")).Body, "<p>page</p>");
  getFlag = dfSendStream;
  THttpResponse r = HttpRequest(srv.Port(), Get("/page.htm"));
  EXPECT_EQ(r.Raw, "from the hook");  // the stream is the whole response
  getFlag = dfNotFound;
  EXPECT_EQ(HttpRequest(srv.Port(), Get("/page.htm")).Status, 404);
  getFlag = dfAcceptData;
  // For a GET this flag leaves the answer to the hooks, and as none is given here, nothing is
  // sent.
  EXPECT_EQ(HttpRequest(srv.Port(), Get("/page.htm")).Raw, "");

  // POST with dfAcceptData: later bytes go to OnPostedData.
  TTestClient c(srv.Port());
  c.Send("POST /page.htm HTTP/1.0\r\n\r\n");
  // The pauses keep the headers and the two pieces apart, so the data comes after the hook has
  // chosen dfAcceptData.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  c.Send("ab");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  c.Send("cd");
  EXPECT_EQ(c.ReadResponse().Body, "got abcd");
  srv.Call([](THttpServer&) {});
  // No exact count, because TCP may still deliver both pieces in one read.
  EXPECT_GE(postedCalls.load(), 1);
  EXPECT_EQ(posted, "abcd");
}
