// The php, asp and spawner modules installed through the module manager and
// driven over a live server on 127.0.0.1: real php-cgi pages, the environment a
// CGI program sees, the CGI folder, and failures as 500 pages with their events.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"
#include "tests/cgi/CgiTestKit.h"
#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlugins = std::string(OSTREL_DIR) + "/Plugins/";
// Ends in CR LF because tests append further lines such as "Workers=1" to it.
const std::string kPhpConfig =
    "Version=PHP Config 1.5\r\nPath=/usr/bin/php-cgi\r\nExtensions=.php;.php4;.phtml\r\n";
// The backslashes are doubled so that C++ leaves "\r\n" in the text and the shell's printf turns
// it into the line ends of the header block. The output of env then becomes the body.
const std::string kEnvScript = "printf 'Content-Type: text/plain\\r\\n\\r\\n'; env";

class TSilentUI : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string&, TMsgIcon, TMsgButtons) override {
    // No test here expects a message box, so one that appears is a failure. Returning at once
    // keeps the run from waiting for an answer nobody gives.
    ADD_FAILURE() << "message box: " << Text;
    return TMsgResult::Ok;
  }
};

// Each test writes its module settings with Settings and its pages with Put, then calls Start,
// sends requests with Request and looks for failures among the events that Rep recorded. Settings
// must come before Start, because the modules are installed and started there.
class CgiServer : public testing::Test {
 protected:
  // The callback given to SetLoop looks up the reactor when a task is posted, not now, as the
  // server is started later in Start. The modules are copied into the temporary folder so that the
  // settings files written beside them never land in the real Plugins folder. A test that calls
  // Settings("php", ...) afterwards replaces the default written here.
  void SetUp() override {
    // As in the program: the modules that start programs get threads.
    Mng.SetLoop(
        [this](std::function<void()> Task) { Srv.Server().Reactor().PostFromAnyThread(std::move(Task)); });
    fs::create_directories(Root);
    fs::create_directories(Mods);
    for (const char* m : {"php", "asp", "spawner"})
      fs::copy_file(kPlugins + m + ".kvd", Mods + "/" + m + ".kvd");
    Settings("php", kPhpConfig);
  }
  // The server stops first, so no new request can reach a module that is already stopped. Some
  // tests have made both calls themselves by then, so both must bear being repeated.
  void TearDown() override {
    Srv.Stop();
    Mng.StopModules();
  }

  // A module's settings file, written before the start.
  void Settings(const std::string& Module, const std::string& Text) {
    WriteFile(Mods + "/" + Module + ".cfg", Text);
  }

  // The order matters: modules are installed, the list is loaded, the modules start, and only then
  // does the server accept requests. It returns void because ASSERT_* leaves the function with a
  // bare return. One test calls it twice on the same fixture, and the count must still be 3.
  void Start() {
    for (const char* m : {"php", "asp", "spawner"}) {
      bool stored = false;
      Mng.Install(Mods + "/" + m + ".kvd", false, &stored);
      ASSERT_TRUE(stored) << m;
    }
    Mng.LoadList();
    ASSERT_EQ(Mng.Count(), 3);
    Mng.StartModules();
    // The names are separated by semicolons. The request for "/sub/" relies on this, as that
    // folder holds nothing but index.php.
    Srv.Config().DefFileName = "index.htm;index.php";
    Srv.Start();
  }

  // Writes a file below the root; Executable makes it a program.
  void Put(const std::string& Path, const std::string& Data, bool Executable = false) {
    // Path must be relative: joining an fs::path with an absolute one drops the left side, and the
    // file would land outside the root.
    fs::path p = fs::path(Root) / Path;
    fs::create_directories(p.parent_path());
    WriteFile(p.string(), Data);
    // These bits make 0744, so only the owner may execute the file. The server runs inside the
    // test process, so its programs start as the same user who wrote them.
    if (Executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

  THttpResponse Request(const std::string& Method, const std::string& Uri, const std::string& Headers = "",
                        const std::string& Body = "") {
    // Each line in Headers must bring its own CR LF, since the empty line that ends the head is
    // added right after them.
    std::string req = Method + " " + Uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Headers;
    // The length is sent for POST even when the body is empty, which gives the "Content-Length: 0"
    // that the test of an empty POST needs. A body passed with another method would go out without
    // a length.
    if (Method == "POST") req += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
    return HttpRequest(Srv.Port(), req + "\r\n" + Body);
  }

  // The level-2 event of a module failure, whose text begins with TextStart.
  bool FailureLogged(const std::string& Source, const std::string& TextStart) {
    // Searches every event recorded since the fixture was made. rfind with position 0 tests the
    // beginning alone, because many of these texts end in a reason supplied by the system.
    for (const auto& e : Rep.Events())
      if (e.Level == 2 && e.Source == Source && e.Text.rfind(TextStart, 0) == 0) return true;
    return false;
  }

  std::string LastEvents() {
    std::string s;
    for (const auto& e : Rep.Events())
      if (e.Level == 2) s += e.Source + ": " + e.Text + "\n";
    return s;
  }

  // The order of these members matters. Dir comes first because the paths and the store are built
  // from it, and Srv comes last because it holds pointers to Mng and Rep. Destruction runs the
  // other way, so the server goes before what it uses and the folder goes at the end.
  TTempDir Dir;
  std::string Root = Dir / "www";
  std::string Mods = Dir / "Plugins";
  TRegistryStore Store{Dir / "user.reg"};
  TRecordingReporter Rep;
  TSilentUI UI;
  TPluginMng Mng{Store, UI, &Rep};
  TTestServer Srv{Root, &Mng, &Rep};
};

}  // namespace

TEST_F(CgiServer, PhpPages) {
  // The length 17 is given because the literal begins with a zero byte and would otherwise make an
  // empty string. Its last four bytes, CR LF and two dashes, look like the start of a multipart
  // boundary without being one, so an upload cut there would show.
  const std::string binary = std::string("\0\x01zero\0bytes\xff\r\n--", 17) + std::string(5000, '\0') + "end";
  const std::string multipart =
      "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"b.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      binary + "\r\n--XyZ--\r\n";
  Put("q.php", "<?php echo 'a=', $_GET['a'], ' b=', $_GET['b'];");
  Put("form.php", "<?php echo $_POST['name'];");
  Put("up.php", "<?php readfile($_FILES['f']['tmp_name']);");
  Put("cookie.php", "<?php setcookie('t', 'v'); echo $_COOKIE['s'];");
  Put("go.php", "<?php header('Location: http://127.0.0.1/elsewhere.php');");
  Put("gone.php", "<?php http_response_code(404); echo 'gone';");
  Put("k1.php", "<?php echo str_repeat('x', 1024);");
  // 16 characters times 327680 make 5242880 bytes, the 5 MiB checked at the end of the test.
  Put("big.php", "<?php echo str_repeat('0123456789abcdef', 327680);");
  Put("slow.php", "<?php echo 'a'; flush(); usleep(300000); echo 'b'; flush(); usleep(300000); echo 'c';");
  Put("empty.php", "<?php ");
  Put("sub/index.php", "<?php echo 'index';");
  Put("page.phtml", "<?php echo 'phtml';");
  Put("upper.PHP", "<?php echo 'upper';");
  Put("short.p", "<?php echo 'short';");
  Put("README", "<?php echo 'readme';");
  Start();

  struct TCase {
    const char* What;
    THttpResponse Response;
    int Status;
    std::string Body;
  };
  // The requests are sent while this array is being built, so it has to stand after Start. Pages
  // are taken whatever the case of their extension, and short.p runs although ".p" itself is not
  // in the configured list. README has no extension and comes back as plain text.
  const TCase cases[] = {
      {"GET with a query", Request("GET", "/q.php?a=5&b=x%20y"), 200, "a=5 b=x y"},
      {"POST form",
       Request("POST", "/form.php", "Content-Type: application/x-www-form-urlencoded\r\n", "name=J%C3%B3zef"),
       200, "Józef"},
      {"multipart upload with zero bytes",
       Request("POST", "/up.php", "Content-Type: multipart/form-data; boundary=XyZ\r\n", multipart), 200,
       binary},
      {"cookies both ways", Request("GET", "/cookie.php", "Cookie: s=abc\r\n"), 200, "abc"},
      {"a redirect", Request("GET", "/go.php"), 302, ""},
      {"a status of its own", Request("GET", "/gone.php"), 404, "gone"},
      {"1024 bytes", Request("GET", "/k1.php"), 200, std::string(1024, 'x')},
      {"pauses between pieces", Request("GET", "/slow.php"), 200, "abc"},
      {"nothing written", Request("GET", "/empty.php"), 200, ""},
      {"index.php as default document", Request("GET", "/sub/"), 200, "index"},
      {".phtml from the list", Request("GET", "/page.phtml"), 200, "phtml"},
      {"a.PHP taken", Request("GET", "/upper.PHP"), 200, "upper"},
      {"a.p taken", Request("GET", "/short.p"), 200, "short"},
      {"README served as it is", Request("GET", "/README"), 200, "<?php echo 'readme';"},
  };
  for (const TCase& c : cases) {
    const THttpResponse& r = c.Response;
    EXPECT_EQ(r.Status, c.Status) << c.What << "\n" << r.Raw.substr(0, 400);
    EXPECT_TRUE(r.Body == c.Body) << c.What << ": " << r.Body.size() << " bytes\n" << r.Raw.substr(0, 400);
    // The length is expected on each answer, also on the redirect, whose body is empty and whose
    // length is therefore 0.
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.Body.size())) << c.What;
    // The host's status line replaces the interpreter's Status header.
    EXPECT_FALSE(r.HasHeader("Status")) << c.What;
  }
  // These checks pick rows by position: 3 is the cookie row, 4 the redirect and 0 the plain query.
  // A row inserted above them shifts the numbers.
  EXPECT_EQ(cases[3].Response.Header("Set-Cookie"), "t=v");
  EXPECT_EQ(cases[4].Response.Header("Location"), "http://127.0.0.1/elsewhere.php");
  EXPECT_EQ(cases[0].Response.Header("Content-type"), "text/html; charset=UTF-8");

  THttpResponse big = Request("GET", "/big.php");
  EXPECT_EQ(big.Status, 200);
  EXPECT_EQ(big.Body.size(), 5u << 20);
  // The last 16 bytes show that the end of the page arrived, not just the right number of bytes.
  EXPECT_EQ(big.Body.substr(big.Body.size() - 16), "0123456789abcdef");
}

// A body far past what is kept in memory reaches the page whole: its length
// and checksum as the page reads them match what was sent.
TEST_F(CgiServer, ALargePostArrivesWhole) {
  // The page reads its input in pieces of up to 1 MiB and hashes as it goes, so it does not have
  // to hold the whole body itself.
  Put("sum.php",
      "<?php $h = hash_init('md5'); $n = 0; $in = fopen('php://input', 'rb');"
      " while (!feof($in)) { $b = fread($in, 1 << 20); $n += strlen($b); hash_update($h, $b); }"
      " echo $n, ' ', hash_final($h);");
  Start();
  // 100 MiB, that is 104857600 bytes. The page must report exactly this number in front of its
  // checksum.
  std::string body(size_t(100) << 20, 0);
  // i * 31 alone would repeat every 256 bytes, and blocks swapped on the way could go unnoticed.
  // The slow term i / 4093 shifts the pattern as it goes on.
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 31 + i / 4093);
  const std::string saved = Dir / "body.bin";
  WriteFile(saved, body);
  std::string sum;
  // The expected checksum comes from the md5sum program, independent of PHP and of the server. Its
  // line begins with 32 hex digits followed by the file name, so the first 32 characters are
  // enough.
  if (FILE* p = popen(("md5sum " + saved).c_str(), "r")) {
    char line[128] = "";
    if (fgets(line, sizeof line, p)) sum = std::string(line).substr(0, 32);
    pclose(p);
  }
  // Stops here if md5sum could not be run, because an empty sum would make the comparison below
  // fail for a misleading reason.
  ASSERT_EQ(sum.size(), 32u);
  THttpResponse r = Request("POST", "/sum.php", "", body);
  EXPECT_EQ(r.Status, 200) << r.Raw.substr(0, 400);
  EXPECT_EQ(r.Body, std::to_string(body.size()) + " " + sum);
}

TEST_F(CgiServer, OutdatedPhpSettingsGiveWayToTheDefaults) {
  // The version line decides: with 1.4 in place of 1.5 neither the old path nor the old extension
  // may survive, although both are well formed.
  Settings("php", "Version=PHP Config 1.4\r\nPath=/old/php.exe\r\nExtensions=.old\r\n");
  Put("v.php", "<?php echo PHP_MAJOR_VERSION > 0 ? 'ran' : '';");
  Start();
  // The default follows the number of processors, held between 2 and 64: 8 give 8, 128 give 64.
  // hardware_concurrency may return 0 when the number is unknown, and that becomes 2.
  const int workers = std::clamp(int(std::thread::hardware_concurrency()), 2, 64);
  // Read after Start, since the file is expected to hold the new settings by then. The default
  // extensions are .php and .php4, without the .phtml that the fixture's own settings add.
  EXPECT_EQ(ReadFile(Mods + "/php.cfg"),
            "Version=PHP Config 1.5\r\nPath=/usr/bin/php-cgi\r\nExtensions=.php;.php4\r\nIdleTimeout=60\r\n"
            "MaxOutput=64\r\nWorkers=" +
                std::to_string(workers) + "\r\nTimeout=30\r\n");
  THttpResponse r = Request("GET", "/v.php");
  EXPECT_EQ(r.Status, 200) << r.Raw;
  EXPECT_EQ(r.Body, "ran");
}

TEST_F(CgiServer, MissingInterpreterGivesA500AndAnEvent) {
  Settings("php", "Version=PHP Config 1.5\r\nPath=" + (Dir / "nowhere/php-cgi") + "\r\nExtensions=.php\r\n");
  Put("a.php", "<?php echo 'secret source';");
  Start();
  THttpResponse r = Request("GET", "/a.php");
  EXPECT_EQ(r.Status, 500) << r.Raw;
  // When the interpreter cannot run, the page must not fall back to being served as a file, which
  // would show its source.
  EXPECT_EQ(r.Body.find("secret source"), std::string::npos);
  EXPECT_TRUE(
      FailureLogged("Moduł PHP", "Nie można utworzyć procesu \"" + (Dir / "nowhere/php-cgi") + "\": "));
}

TEST_F(CgiServer, TheEnvironmentACgiProgramSees) {
  Put("cgi-bin/test.sh", "#!/bin/sh\n" + kEnvScript + "\n", true);
  Start();
  struct TCase {
    const char* What;
    THttpResponse Response;
    std::vector<std::string> Has;
    std::vector<std::string> HasNot;
  };
  // The strings under Has end in a newline, so they match up to the end of a line:
  // "REQUEST_URI=/cgi-bin/test.sh\n" would not be found if a query followed. Those under HasNot
  // stop at the equals sign, so a variable with any value at all, even an empty one, is caught.
  const TCase cases[] = {
      {"GET with a query",
       Request("GET", "/cgi-bin/test.sh?a=1"),
       {"SCRIPT_NAME=/cgi-bin/test.sh\n", "QUERY_STRING=a=1\n", "REQUEST_URI=/cgi-bin/test.sh?a=1\n",
        "REQUEST_METHOD=GET\n", "REDIRECT_STATUS=200\n", "GATEWAY_INTERFACE=CGI/1.1\n",
        "DOCUMENT_ROOT=" + Root + "/\n", "REMOTE_HOST=127.0.0.1\n", "SERVER_PROTOCOL=HTTP/1.1\n"},
       {"CONTENT_LENGTH=", "HTTP_COOKIE=", "HTTP_REFERER=", "SCRIPT_FILENAME=", "PATH_INFO=",
        "PATH_TRANSLATED=", "AUTH_TYPE="}},
      {"GET without a query",
       Request("GET", "/cgi-bin/test.sh"),
       {"REQUEST_URI=/cgi-bin/test.sh\n"},
       {"QUERY_STRING="}},
      {"an empty POST",
       Request("POST", "/cgi-bin/test.sh"),
       {"CONTENT_LENGTH=0\n", "REQUEST_METHOD=POST\n"},
       {}},
      {"cookie and referer",
       Request("GET", "/cgi-bin/test.sh", "Cookie: s=1\r\nReferer: http://a/\r\n"),
       {"HTTP_COOKIE=s=1\n", "HTTP_REFERER=http://a/\n"},
       {}},
      {"credentials",
       Request("GET", "/cgi-bin/test.sh", "Authorization: Basic YTpi\r\n"),
       {"AUTH_TYPE=Basic\n"},
       {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Response.Status, 200) << c.What << "\n" << c.Response.Raw;
    for (const std::string& s : c.Has)
      EXPECT_NE(c.Response.Body.find(s), std::string::npos) << c.What << ": " << s;
    for (const std::string& s : c.HasNot)
      EXPECT_EQ(c.Response.Body.find(s), std::string::npos) << c.What << ": " << s;
  }
}

TEST_F(CgiServer, TheCgiFolder) {
  const std::string program = "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nran'\n";
  // On a file system that tells upper from lower case these are four separate files with the same
  // contents, so the answer depends only on how the URI is matched.
  for (const char* p : {"cgi-bin/x.sh", "CGI-BIN/x.sh", "cgi-bins/x.sh", "x.sh"}) Put(p, program, true);
  // Put without its last argument leaves out the execute bit, which makes the start fail further
  // down.
  Put("cgi-bin/plain.sh", program);
  Put("cgi-bin/page.php", "<?php echo 'php';");
  Start();
  struct TCase {
    const char* Uri;
    int Status;
    std::string Body;  // "ran": run as a program; the script text: served as a file
  };
  // The folder is matched as a prefix without regard to case, so "/CGI-BIN/" and even "/cgi-bins/"
  // run their programs. The ".." rows, plain or escaped, resolve to "/x.sh" before that match, so
  // the script comes back as text.
  const TCase cases[] = {
      {"/cgi-bin/x.sh", 200, "ran"},          {"/CGI-BIN/x.sh", 200, "ran"},
      {"/cgi-bins/x.sh", 200, "ran"},         {"/cgi-bin/../x.sh", 200, program},
      {"/cgi-bin/%2e%2e/x.sh", 200, program}, {"/cgi-bin/%2E%2E/x.sh", 200, program},
  };
  for (const TCase& c : cases) {
    THttpResponse r = Request("GET", c.Uri);
    EXPECT_EQ(r.Status, c.Status) << c.Uri << "\n" << r.Raw;
    EXPECT_EQ(r.Body, c.Body) << c.Uri;
  }
  // Failures: never the file itself, a 500 page and the event instead.
  struct TFailure {
    const char* Uri;
    std::string TextStart;
  };
  const TFailure failures[] = {
      {"/cgi-bin/plain.sh",
       "Nie można utworzyć procesu \"" + Root + "/cgi-bin/plain.sh\": Permission denied"},
      // spawner comes before php in the list, and a page is no program.
      {"/cgi-bin/page.php", "Nie można utworzyć procesu \"" + Root + "/cgi-bin/page.php\": "},
  };
  for (const TFailure& f : failures) {
    THttpResponse r = Request("GET", f.Uri);
    EXPECT_EQ(r.Status, 500) << f.Uri << "\n" << r.Raw;
    // This string stands in the text of plain.sh, so finding it in the error page would mean that
    // the file itself had been sent.
    EXPECT_EQ(r.Body.find("Content-Type: text/plain"), std::string::npos) << f.Uri;
    EXPECT_TRUE(FailureLogged("Moduł CGI-BIN", f.TextStart)) << f.Uri;
  }
}

TEST_F(CgiServer, AConfiguredCgiFolder) {
  const std::string program = "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nran'\n";
  Put("scripts/x.sh", program, true);
  Put("cgi-bin/x.sh", program, true);
  // The key is written in lower case here and as "CGI Path" in other tests, so its case must not
  // matter. The new folder replaces the default: the same script under /cgi-bin is then served as
  // a file.
  Settings("spawner", "cgi path=/scripts\r\n");
  Start();
  EXPECT_EQ(Request("GET", "/scripts/x.sh").Body, "ran");
  EXPECT_EQ(Request("GET", "/cgi-bin/x.sh").Body, program);
}

TEST_F(CgiServer, AnEmptyCgiFolderTakesNothing) {
  const std::string program = "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nran'\n";
  Put("cgi-bin/x.sh", program, true);
  // A blank folder must switch the module off. Taken as a prefix like any other value it would
  // match every path, and each file would be run as a program.
  Settings("spawner", "CGI Path=\r\n");
  Start();
  EXPECT_EQ(Request("GET", "/cgi-bin/x.sh").Body, program);
}

TEST_F(CgiServer, OutputPastItsCapIsA500AndTheModuleStaysUsable) {
  // The cap is 1, reported as 1 MiB in the event. The idle limit of 60 s is far above the page's
  // five-second sleep, so silence cannot be what ends it.
  Settings("php", kPhpConfig + "IdleTimeout=60\r\nMaxOutput=1\r\n");
  // 64 pieces of 65536 bytes make 4 MiB, four times the cap. The sleep of 5 s keeps a page left to
  // itself busy beyond the 4 s allowed below.
  Put("flood.php",
      "<?php for ($i = 0; $i < 64; $i++) { echo str_repeat('y', 65536); flush(); } sleep(5); echo 'end';");
  Put("ok.php", "<?php echo 'ok';");
  Start();
  for (int round = 0; round < 2; ++round) {
    auto start = std::chrono::steady_clock::now();
    THttpResponse r = Request("GET", "/flood.php");
    // Ended at the cap, not when it would have finished by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(r.Status, 500) << r.Raw.substr(0, 300);
    // An answer this small shows that the megabyte collected before the cap was dropped and not
    // sent on with the error.
    EXPECT_LT(r.Raw.size(), 100000u);
    EXPECT_EQ(r.Body.find("<?php"), std::string::npos);
    EXPECT_TRUE(FailureLogged(
        "Moduł PHP", "Program \"/usr/bin/php-cgi\" przesłał więcej niż 1 MiB danych i został zakończony"))
        << LastEvents();
    // The module is not blocked: its next request runs.
    THttpResponse ok = Request("GET", "/ok.php");
    EXPECT_EQ(ok.Status, 200) << ok.Raw;
    EXPECT_EQ(ok.Body, "ok");
  }
  // Every interpreter was reaped: nothing is left for the server to collect.
  EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0);
}

TEST_F(CgiServer, TheHeaderBlockOfCgiOutput) {
  struct TCase {
    const char* What;
    const char* Output;  // printf's format
    int Status;          // 500: no CGI answer, the output is never sent
    std::string Body;
  };
  // A status counts when it is a three-digit code in range, in any case and with or without a
  // space before it: "STATUS:201" works, while 000, 600, 1234 and "OK" give a 500. A program's own
  // Content-Length lines are dropped, so "ab" goes out with length 2 and not 999. The word
  // "secret" appears just in rows that expect a 500.
  const TCase cases[] = {
      {"lines ended by LF alone", "Content-Type: text/plain\\n\\nhello\\n", 200, "hello\n"},
      {"the program's own Content-Length",
       "Content-Type: text/plain\\r\\nContent-Length: 999\\r\\ncontent-length: 1\\r\\n\\r\\nab", 200, "ab"},
      {"Status inside another name", "X-Upstream-Status: 503\\r\\n\\r\\nup", 200, "up"},
      {"status in lower case, LF", "status: 404 Not Found\\nContent-Type: text/plain\\n\\ngone", 404, "gone"},
      {"Status after another line", "X-A: 1\\r\\nSTATUS:201\\r\\n\\r\\nmade", 201, "made"},
      {"only a Status line", "Status: 204\\r\\n\\r\\n", 204, ""},
      {"only a Status line, LF", "Status: 404\\n\\n", 404, ""},
      {"Status 000", "Status: 000\\r\\n\\r\\nsecret", 500, ""},
      {"Status 1234", "Status: 1234\\r\\n\\r\\nsecret", 500, ""},
      {"Status 600", "Status: 600 x\\r\\n\\r\\nsecret", 500, ""},
      {"Status without a code", "Status: OK\\r\\n\\r\\nsecret", 500, ""},
      {"no empty line", "secret", 500, ""},
      {"header lines without an end", "Content-Type: text/plain\\r\\nX: secret", 500, ""},
      {"a lone CR in a line", "X: 1\\rSet-Cookie: secret\\r\\n\\r\\n", 500, ""},
  };
  // Each script is named after its row's index, which ties a request below to its row. Output goes
  // inside single quotes as the printf format, so a row must not contain a quote, and a percent
  // sign would have to be doubled.
  for (size_t i = 0; i < std::size(cases); ++i)
    Put("cgi-bin/" + std::to_string(i) + ".sh", std::string("#!/bin/sh\nprintf '") + cases[i].Output + "'\n",
        true);
  Start();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    std::string program = Root + "/cgi-bin/" + std::to_string(i) + ".sh";
    THttpResponse r = HttpRequest(
        Srv.Port(), "GET /cgi-bin/" + std::to_string(i) + ".sh HTTP/1.1\r\nHost: h\r\n\r\n", 3000);
    EXPECT_EQ(r.Status, c.Status) << c.What << "\n" << r.Raw;
    EXPECT_FALSE(r.HasHeader("Status")) << c.What;
    // Searches the whole raw answer, so neither a header line nor the body of the error page may
    // carry anything of the rejected output.
    EXPECT_EQ(r.Raw.find("secret"), std::string::npos) << c.What;
    int lengths = 0;
    for (const auto& [name, value] : r.Headers)
      lengths += name == "Content-Length" || name == "content-length";
    EXPECT_EQ(lengths, 1) << c.What << "\n" << r.Raw;
    // Every line of the head ends in CR LF.
    std::string head = r.Raw.substr(0, r.Raw.find("\r\n\r\n") + 2);
    // Some programs end their lines with LF alone, so their header lines must have been rewritten
    // on the way. The head was cut two characters past the start of the empty line, which keeps
    // the CR LF of its last line in the check.
    for (size_t k = 0; k < head.size(); ++k)
      if (head[k] == '\n') {
        EXPECT_TRUE(k > 0 && head[k - 1] == '\r') << c.What << "\n" << r.Raw;
      }
    if (c.Status == 500) {
      // This event carries the program's path as its source, unlike the failures to start, which
      // carry the module's name.
      EXPECT_TRUE(FailureLogged(program, "Nieprawidłowa odpowiedź CGI: ")) << c.What;
      continue;
    }
    EXPECT_EQ(r.Body, c.Body) << c.What;
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.Body.size())) << c.What;
  }
}

TEST_F(CgiServer, HeadGetsTheHeadersAlone) {
  Put("cgi-bin/page.sh", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\nX-A: 1\\r\\n\\r\\nbody!'\n", true);
  Put("cgi-bin/broken.sh", "#!/bin/sh\nprintf 'no head'\n", true);
  Put("p.php", "<?php header('X-B: 2'); echo 'php body';");
  Start();
  // broken.sh prints no header block and gives a 500, so the pair shows that HEAD mirrors GET for
  // an error page as well as for a good answer.
  for (const char* uri : {"/cgi-bin/page.sh", "/cgi-bin/broken.sh"}) {
    THttpResponse get = Request("GET", uri);
    THttpResponse head = Request("HEAD", uri);
    EXPECT_EQ(head.Status, get.Status) << uri;
    EXPECT_FALSE(get.Body.empty()) << uri;
    EXPECT_EQ(head.Body, "") << uri << "\n" << head.Raw;
    // The raw answer ends with the empty line, so no body bytes follow, while the length still
    // tells what a GET would have sent.
    EXPECT_EQ(head.Raw.substr(head.Raw.size() - 4), "\r\n\r\n") << uri;
    EXPECT_EQ(head.Header("Content-Length"), std::to_string(get.Body.size())) << uri;
  }
  THttpResponse head = Request("HEAD", "/cgi-bin/page.sh");
  EXPECT_EQ(head.Header("X-A"), "1");
  // The interpreter may leave out the body itself; the server adds none.
  THttpResponse php = Request("HEAD", "/p.php");
  EXPECT_EQ(php.Status, 200) << php.Raw;
  EXPECT_EQ(php.Header("X-B"), "2");
  EXPECT_EQ(php.Body, "");
}

namespace {

// Whether a file exists yet, asked every 10 ms up to Ms.
bool WaitForFile(const std::string& Path, int Ms) {
  for (int i = 0; i < Ms / 10; ++i) {
    if (fs::exists(Path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the last sleep, for a file that appeared during it. It also gives an
  // answer when Ms is below 10 and the loop does not run at all.
  return fs::exists(Path);
}

// The children of this process that lead a group of their own: the programs
// the CGI runner started and did not collect.
int ProgramsLeft() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    // The program's name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are read from after the last one. In "42 (a) b) S 7 42" this leaves "S 7 42": state, parent
    // and group. Entries without a readable stat are skipped, which also covers processes that end
    // during the walk.
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) continue;
    // Names that are not numbers, such as "self", give pid 0 and fail the comparison with the
    // group below.
    long pid = std::atol(e.path().filename().c_str()), ppid = 0, pgrp = 0;
    char state = 0;
    // The state is not looked at, so a zombie counts too: it keeps its entry and its parent until
    // it is collected. Helpers started by a program have another parent or group and are not
    // counted.
    if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3 &&
        ppid == getpid() && pgrp == pid)
      ++n;
  }
  return n;
}

}  // namespace

// The page tells when it runs (a file), so the static answer is measured
// against the page's own life, not the clock of a busy machine.
TEST_F(CgiServer, AStaticFileIsServedWhileAPageRuns) {
  const std::string started = Dir / "started", ended = Dir / "ended";
  Put("slow.php", "<?php touch('" + started + "'); sleep(3); touch('" + ended + "'); echo 'slept';");
  Put("small.txt", std::string(1024, 's'));
  Start();
  // The page is requested from a second thread, because Request blocks until the answer is there.
  auto page = std::async(std::launch::async, [this] { return Request("GET", "/slow.php"); });
  // Without this wait the static file could be served before the interpreter had started, and the
  // test would prove nothing.
  ASSERT_TRUE(WaitForFile(started, 10000));
  auto before = std::chrono::steady_clock::now();
  THttpResponse r = Request("GET", "/small.txt");
  auto took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Body.size(), 1024u);
  // This is the real check: the page had not yet written its second file when the small one was
  // already here. The time limit below is just a coarse addition.
  EXPECT_FALSE(fs::exists(ended)) << "the static file waited for the page";
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_EQ(page.get().Body, "slept");
}

// Each page notes its start and end; with one worker no two overlap, with two
// they run side by side.
TEST_F(CgiServer, WorkersSetHowManyPagesRunAtOnce) {
  const std::string log = Dir / "runs.log";
  // Each run appends one letter at its start and one at its end, 0.6 s apart. Appending under a
  // lock keeps two pages that write at the same moment from losing a letter.
  Put("p.php", "<?php file_put_contents('" + log +
                   "', 'S', FILE_APPEND | LOCK_EX); usleep(600000); "
                   "file_put_contents('" +
                   log + "', 'E', FILE_APPEND | LOCK_EX); echo 'ok';");
  for (int workers : {1, 2}) {
    SCOPED_TRACE(workers);
    // The log of the previous round must go, since the pages append to it.
    fs::remove(log);
    Settings("php", kPhpConfig + "Workers=" + std::to_string(workers) + "\r\nTimeout=30\r\n");
    Start();
    // Finds the module's position in the list by its short name, because WorkerThreads is asked by
    // index.
    int php = 0;
    while (php < Mng.Count() && GetShort(Mng.Entry(php)->Name) != "Moduł PHP") ++php;
    EXPECT_EQ(Mng.WorkerThreads(php), workers);
    auto a = std::async(std::launch::async, [this] { return Request("GET", "/p.php"); });
    auto b = std::async(std::launch::async, [this] { return Request("GET", "/p.php"); });
    EXPECT_EQ(a.get().Body, "ok");
    EXPECT_EQ(b.get().Body, "ok");
    // With one worker the second page waits for the first to end, giving S E S E. With two, both
    // start before either has slept its 0.6 s, giving S S E E.
    EXPECT_EQ(ReadFile(log), workers == 1 ? "SESE" : "SSEE");
    // The round ends with a full stop, so that the next Start works with the new settings. The
    // server goes first, as in TearDown.
    Srv.Stop();
    Mng.StopModules();
  }
}

TEST_F(CgiServer, AProgramThatWorksForSecondsAnswers) {
  // No settings are written for spawner here, so its default limit has to leave room for a program
  // that is silent for two seconds before its first byte.
  Put("cgi-bin/work.sh", "#!/bin/sh\nsleep 2\nprintf 'Content-Type: text/plain\\r\\n\\r\\ndone'\n", true);
  Start();
  THttpResponse r = Request("GET", "/cgi-bin/work.sh");
  EXPECT_EQ(r.Status, 200) << r.Raw;
  EXPECT_EQ(r.Body, "done");
}

TEST_F(CgiServer, AProgramPastItsTimeoutGets504) {
  // Timeout is in seconds, and the two modules get different values, so each must keep to its own.
  // Both scripts sleep for 40 s, so an answer within 20 s cannot come from a program that ended by
  // itself.
  Settings("spawner", "CGI Path=/cgi-bin\r\nWorkers=2\r\nTimeout=2\r\n");
  Settings("php", kPhpConfig + "Timeout=1\r\n");
  Put("cgi-bin/long.sh", "#!/bin/sh\nsleep 40\n", true);
  Put("long.php", "<?php sleep(40);");
  Start();
  for (const char* uri : {"/cgi-bin/long.sh", "/long.php"}) {
    auto start = std::chrono::steady_clock::now();
    THttpResponse r = Request("GET", uri);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << uri;
    EXPECT_EQ(r.Status, 504) << r.Raw;
    EXPECT_EQ(r.Raw.rfind("HTTP/1.1 504 Gateway Time-out\r\n", 0), 0u) << r.Raw;
  }
  bool logged = false;
  for (const auto& e : Rep.Events())
    logged = logged || (e.Level == 2 &&
                        e.Text.find("Błąd 504 - Moduł CGI-BIN: program nie odpowiedział w ciągu 2 s") == 0);
  EXPECT_TRUE(logged) << LastEvents();
  // The programs past their time must be collected as well as killed, because an uncollected one
  // would still be counted as a zombie.
  EXPECT_EQ(ProgramsLeft(), 0);
}

TEST_F(CgiServer, StopDuringARunningPageEndsItsInterpreter) {
  const std::string started = Dir / "started";
  Put("hang.php", "<?php touch('" + started + "'); sleep(60);");
  Start();
  // The raw client sends the request without waiting for an answer, which leaves this thread free
  // to stop the server while the page hangs.
  TTestClient client(Srv.Port());
  client.Send("GET /hang.php HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_TRUE(WaitForFile(started, 10000));
  // Shows that ProgramsLeft does see a running interpreter, so the 0 expected after the stop means
  // something.
  EXPECT_EQ(ProgramsLeft(), 1);
  auto before = std::chrono::steady_clock::now();
  Srv.Stop();
  Mng.StopModules();
  // The page would sleep for 60 s, so a stop within 10 s must have ended the interpreter and not
  // waited for it.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(ProgramsLeft(), 0);
  for (int i = 0; i < Mng.Count(); ++i) EXPECT_EQ(Mng.WorkerThreads(i), 0);
}

// A path that goes on after a script runs the script with the rest as its path
// information; after a plain file, or after nothing, it is 404.
TEST_F(CgiServer, FrontControllers) {
  // A variable that is not set prints as "-", so the expected texts tell it from one that is set
  // but empty. The shell script further down prints nothing for an unset one.
  const std::string show =
      "<?php echo $_SERVER['SCRIPT_NAME'], '|', $_SERVER['PATH_INFO'] ?? '-', '|', "
      "$_SERVER['PATH_TRANSLATED'] ?? '-', '|', $_SERVER['QUERY_STRING'] ?? '-';";
  Put("index.php", show);
  Put("dir/index.php", show);
  Put("file.txt", "plain");
  Put("cgi-bin/env.sh",
      "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n%s|%s|%s' \"$SCRIPT_NAME\" \"$PATH_INFO\" "
      "\"$PATH_TRANSLATED\"\n",
      true);
  Start();
  struct TCase {
    const char* Uri;
    int Status;
    std::string Body;  // empty: not checked
  };
  // "/index.php/a/b?x=1" splits into the script "/index.php", the path information "/a/b" and the
  // query "x=1". The translation joins the path information to the document root and not to the
  // script's folder, so "/dir/index.php/a" gives Root + "/a". A lone slash after the script still
  // counts as path information.
  const TCase cases[] = {
      {"/index.php", 200, "/index.php|-|-|-"},
      {"/index.php/", 200, "/index.php|/|" + Root + "/|-"},
      {"/index.php/a/b?x=1", 200, "/index.php|/a/b|" + Root + "/a/b|x=1"},
      {"/dir/index.php/a", 200, "/dir/index.php|/a|" + Root + "/a|-"},
      {"/index.php/a%20b", 200, "/index.php|/a b|" + Root + "/a b|-"},
      {"/cgi-bin/env.sh/x/y", 200, "/cgi-bin/env.sh|/x/y|" + Root + "/x/y"},
      {"/missing.php/a", 404, ""},
      {"/file.txt/a", 404, ""},
      {"/dir/missing/a", 404, ""},
  };
  for (const TCase& c : cases) {
    THttpResponse r = Request("GET", c.Uri);
    EXPECT_EQ(r.Status, c.Status) << c.Uri << "\n" << r.Raw.substr(0, 400);
    if (!c.Body.empty()) {
      EXPECT_EQ(r.Body, c.Body) << c.Uri;
    }
    if (c.Status == 404) {
      // "plain" is the content of file.txt, so it must not turn up when a path goes on after that
      // file.
      EXPECT_EQ(r.Body.find("plain"), std::string::npos) << c.Uri;
    }
  }
}
