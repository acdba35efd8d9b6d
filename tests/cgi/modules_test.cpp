// The php, asp and spawner modules loaded from the program folder: module
// information, settings files, which requests they take, real php-cgi pages,
// failures, and the dialogs.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/cgi/CgiTestKit.h"

namespace {

// Loads the CGI modules from the program folder and drives them through their exports. A test
// writes a settings file beside the module path it will announce, sends pmStart so that the module
// reads it, offers a request and checks the action, status and answer left in the record. Small
// shell scripts act as interpreters where the real php-cgi isn't needed. The dialog tests queue a
// handler first and then open the dialog, which blocks until the handler ends it.
const std::string kPlugins = std::string(OSTREL_DIR) + "/Plugins/";
// The run settings every CGI module's file ends with, as the defaults give them.
const std::string kRunDefaults =
    "Workers=" + std::to_string(std::clamp(int(std::thread::hardware_concurrency()), 2, 64)) +
    "\r\nTimeout=30\r\n";
// Built from kRunDefaults, so it must stay below it: objects in one file are initialised from top
// to bottom. The worker count there is clamped to 2 to 64, so a hardware_concurrency() of 0,
// meaning unknown, gives 2.
const std::string kPhpDefaults =
    "Version=PHP Config "
    "1.5\r\nPath=/usr/bin/php-cgi\r\nExtensions=.php;.php4\r\nIdleTimeout=60\r\nMaxOutput=64\r\n" +
    kRunDefaults;
// Exactly what the fake programs print. Comparing the whole answer with it shows that the module
// hands the headers on as they came.
const char kFakeAnswer[] = "Content-Type: text/plain\r\n\r\nran";

// One module loaded for a test, started on a module path in a folder of its own,
// so its settings file lies there too.
class TModuleRun {
 public:
  // The module is loaded from the program folder, while ModulePath() names a place in the
  // temporary folder. The settings file is therefore looked for there, and tests don't touch the
  // installed one.
  explicit TModuleRun(const std::string& Name) : FMod(kPlugins + Name + ".kvd"), FName(Name) {}

  std::string ModulePath() const { return FDir / (FName + ".kvd"); }
  std::string CfgPath() const { return FDir / (FName + ".cfg"); }
  const TTempDir& Dir() const { return FDir; }
  TKvdModule& Mod() { return FMod; }

  // May be called again after the settings file was rewritten; the module then takes the new
  // values. The path is a temporary that lives until the call returns.
  void Start() { FMod.ProccessMessage(pmStart, const_cast<char*>(ModulePath().c_str()), nullptr); }
  void Offer(TRequest& Q) { FMod.ProccessMessage(pmRequest, &Q.R, nullptr); }

 private:
  // Initialised before FName, which is why the constructor builds the path from its parameter and
  // not from the member.
  TKvdModule FMod;
  TTempDir FDir;
  std::string FName;
};

// A request for a file, as the host offers it.
void ForFile(TRequest& Q, const std::string& Path, const std::string& FileName, const std::string& Ext) {
  // A method set before, as by Post(), is kept; otherwise it is GET. The old value is copied into
  // a string because Set() replaces the text that TextOf() looks at. The query is not part of
  // this: tests put it in Params.
  Q.Set(&TRequestInfo::Method, Q.R.Method ? std::string(TextOf(Q.R.Method)) : "GET")
      .Set(&TRequestInfo::Path, Path)
      .Set(&TRequestInfo::RequestUri, Path)
      .Set(&TRequestInfo::FileName, FileName)
      .Set(&TRequestInfo::DocumentExt, Ext)
      .Set(&TRequestInfo::Version, "HTTP/1.1");
}

// Cuts at the first blank line. An answer without one gives "", just like an answer with an empty
// body.
std::string BodyOf(std::string_view Answer) {
  size_t p = Answer.find("\r\n\r\n");
  return p == std::string_view::npos ? std::string() : std::string(Answer.substr(p + 4));
}

// Compares just the start of the answer, so a test can leave out the system's own error text at
// the end.
void ExpectFailure(const TRequest& Q, const std::string& Label, const std::string& TextStart) {
  EXPECT_EQ(Q.R.Action, raError);
  EXPECT_EQ(Q.R.Status, -1);
  EXPECT_EQ(TextOf(Q.R.Reason), Label);
  EXPECT_EQ(Q.Answer().substr(0, TextStart.size()), TextStart) << Q.Answer();
}

}  // namespace

TEST(CgiModules, InformationAndHelp) {
  struct TCase {
    const char* File;
    const char* Name;
    int Version;
    const char* Description;
  };
  const TCase cases[] = {
      {"php", "Moduł PHP", 15,
       "Moduł umożliwia obsługę dynamicznych stron WWW napisanych w języku skryptowym PHP."},
      {"asp", "Moduł ASP", 10, "Moduł umożliwia obsługę stron ASP przy pomocy oprogramowania ActiveHTML."},
      {"spawner", "Moduł CGI-BIN", 11, "Moduł umożliwia obsługę binarnych skryptów CGI."},
  };
  // One recorder serves the whole loop and its text grows with each module, so the check below
  // searches it instead of comparing it.
  TOpenRecorder opened;
  for (const TCase& c : cases) {
    TModuleRun m(c.File);
    TModuleInfo mi;
    // A non-zero pattern, so that fields the module leaves unset are noticed.
    std::memset(&mi, 0xAA, sizeof mi);
    m.Mod().GetModuleInfo(&mi);
    EXPECT_EQ(GetShort(mi.Name), c.Name);
    EXPECT_EQ(mi.Version, c.Version);
    EXPECT_EQ(mi.InterfaceVersion, 14);
    EXPECT_EQ(GetShort(mi.Description), c.Description);
    EXPECT_FALSE(GetShort(mi.Copyright).empty());
    EXPECT_EQ(mi.MessageMask, 33);
    EXPECT_EQ(mi.Order, 5);
    m.Mod().ShowInfo(m.ModulePath().c_str());
    EXPECT_NE(opened.Opened().find("file://" + (m.Dir() / c.File) + ".help/index.htm\n"), std::string::npos);
    // The help address follows the announced module path, where no help exists; the pages
    // themselves are read from the program folder.
    std::string help = ReadFile(kPlugins + c.File + ".help/index.htm");
    EXPECT_NE(help.find("<html lang=\"pl\">"), std::string::npos) << c.File;
    EXPECT_NE(help.find(c.Name), std::string::npos) << c.File;
  }
}

TEST(PhpModule, SettingsFile) {
  struct TCase {
    const char* What;
    std::optional<std::string> Before;
    std::string After;
  };
  // Has everything a tidy rewrite would alter: keys in mixed case, a blank at a line's end, a
  // second Path and no IdleTimeout. Since Workers and Timeout are present, the file must survive
  // byte for byte.
  const std::string kept =
      "version=PHP Config 1.5\r\nPATH=/x/php "
      "\r\nExtensions=.phtml\r\nPath=/second\r\nworkers=3\r\nTimeout=0\r\n";
  // In the last case the file's own values stay, IdleTimeout=5 among them, and the rewrite adds
  // MaxOutput and the run settings.
  const TCase cases[] = {
      {"no file: the defaults, written at once", std::nullopt, kPhpDefaults},
      {"another version: replaced by the defaults",
       "Version=PHP Config 1.4\r\nPath=/x\r\nExtensions=.x\r\nIdleTimeout=5\r\n", kPhpDefaults},
      {"the current version: left as it is", kept, kept},
      {"without the run settings: written with them",
       "Version=PHP Config 1.5\r\nPath=/x/php\r\nExtensions=.phtml\r\nIdleTimeout=5\r\n",
       "Version=PHP Config 1.5\r\nPath=/x/php\r\nExtensions=.phtml\r\nIdleTimeout=5\r\nMaxOutput=64\r\n" +
           kRunDefaults},
  };
  for (const TCase& c : cases) {
    TModuleRun m("php");
    if (c.Before) WriteFile(m.CfgPath(), *c.Before);
    m.Start();
    EXPECT_EQ(ReadFile(m.CfgPath()), c.After) << c.What;
  }
}

// The failure text quotes the path that was tried, so it serves as a view of the parsed setting:
// "/x/php " comes from the first Path line and still has its final blank. That the request is
// taken at all shows that Extensions was read.
TEST(PhpModule, SettingsAreReadByAnyCaseFirstLineUntrimmed) {
  TModuleRun m("php");
  WriteFile(m.CfgPath(), "version=PHP Config 1.5\r\nPATH=/x/php \r\nExtensions=.phtml\r\nPath=/second\r\n");
  m.Start();
  TRequest q;
  ForFile(q, "/a.phtml", m.Dir() / "a.phtml", ".phtml");
  m.Offer(q);
  ExpectFailure(q, "Moduł PHP", "Nie można utworzyć procesu \"/x/php \": ");
}

TEST(PhpModule, TakesTheExtensionsOfItsList) {
  struct TCase {
    const char* List;
    const char* Ext;
    bool Taken;
  };
  // The comparison ignores case and is satisfied by part of an entry: ".p" and ".ph" are taken
  // with the list ".php;.php4". An empty extension is refused, and an empty list takes nothing.
  const TCase cases[] = {
      {".php;.php4", ".php", true},  {".php;.php4", ".PHP", true},          {".php;.php4", ".Php4", true},
      {".php;.php4", ".p", true},    {".php;.php4", ".ph", true},           {".php;.php4", "", false},
      {".php;.php4", ".txt", false}, {".php;.php4;.phtml", ".phtml", true}, {"", ".php", false},
  };
  for (const TCase& c : cases) {
    TModuleRun m("php");
    // The doubled backslashes leave "\r\n" as escapes in the script, where the shell's printf
    // turns them into the bytes.
    std::string fake = MakeScript(m.Dir(), "fake-php", "printf 'Content-Type: text/plain\\r\\n\\r\\nran'");
    WriteFile(m.CfgPath(),
              std::string("Version=PHP Config 1.5\r\nPath=") + fake + "\r\nExtensions=" + c.List + "\r\n");
    m.Start();
    TRequest q;
    ForFile(q, "/a", m.Dir() / "a", c.Ext);
    m.Offer(q);
    if (c.Taken) {
      EXPECT_EQ(q.R.Action, raCgi) << c.List << " " << c.Ext << ": " << q.Answer();
      EXPECT_EQ(q.R.Status, 1);
      EXPECT_EQ(q.Answer(), kFakeAnswer);
    } else {
      EXPECT_EQ(q.R.Action, raNone) << c.List << " " << c.Ext;
      // A refused request must come back without an answer, so that it is still open for others.
      EXPECT_EQ(q.R.Answer, 0u);
    }
  }
}

TEST(PhpModule, RealPhpPages) {
  TModuleRun m("php");
  m.Start();
  // The length is given because the literal holds NUL bytes and would otherwise end at the first.
  // The "\r\n--" at its end looks like the start of a multipart boundary, and the 3000 zero bytes
  // after it would be lost by any code that treats the body as a C string.
  const std::string binary = std::string("\0\x01zero\0bytes\xff\r\n--", 17) + std::string(3000, '\0');
  struct TCase {
    const char* What;
    const char* Script;
    std::function<void(TRequest&)> Fill;
    std::string HeadStart;  // what the output begins with
    std::string HeadHas;    // a header line it holds
    std::string Body;
  };
  const TCase cases[] = {
      {"GET with a query", "<?php echo 'a=', $_GET['a'], ' b=', $_GET['b'];",
       [](TRequest& q) { q.Set(&TRequestInfo::Params, "a=5&b=x%20y"); }, "", "Content-type: text/html",
       "a=5 b=x y"},
      {"POST form", "<?php echo $_POST['name'], '|', $_SERVER['CONTENT_LENGTH'];",
       [](TRequest& q) {
         // The body is 19 bytes long in its encoded form, which is what CONTENT_LENGTH must say;
         // the decoded name is shorter.
         q.Post("name=J%C3%B3zef&x=1").Set(&TRequestInfo::ContentType, "application/x-www-form-urlencoded");
       },
       "", "", "Józef|19"},
      {"multipart upload of a binary file", "<?php readfile($_FILES['f']['tmp_name']);",
       [&binary](TRequest& q) {
         // The body is put together around the binary text, with "--" before the boundary named in
         // ContentType and "--" after it at the end. PHP gives the file back only if each byte and
         // the length arrive intact.
         q.Post(
              "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"b.bin\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\n" +
              binary + "\r\n--XyZ--\r\n")
             .Set(&TRequestInfo::ContentType, "multipart/form-data; boundary=XyZ");
       },
       "", "", binary},
      {"cookies both ways", "<?php setcookie('t', 'v'); echo $_COOKIE['s'];",
       [](TRequest& q) { q.Set(&TRequestInfo::Cookie, "s=abc"); }, "", "Set-Cookie: t=v", "abc"},
      {"a redirect", "<?php header('Location: /elsewhere.php');", [](TRequest&) {}, "Status: 302 Found\r\n",
       "Location: /elsewhere.php", ""},
      {"a status of its own", "<?php http_response_code(404); echo 'gone';", [](TRequest&) {},
       "Status: 404 Not Found\r\n", "", "gone"},
      {"a page that writes nothing", "<?php ", [](TRequest&) {}, "", "Content-type: text/html", ""},
  };
  for (const TCase& c : cases) {
    std::string script = m.Dir() / "page.php";
    WriteFile(script, c.Script);
    TRequest q;
    // Runs before ForFile(), which keeps the POST method that some cases set here.
    c.Fill(q);
    ForFile(q, "/page.php", script, ".php");
    m.Offer(q);
    ASSERT_EQ(q.R.Action, raCgi) << c.What << ": " << q.Answer();
    EXPECT_EQ(q.R.Status, 1);
    std::string_view answer = q.Answer();
    EXPECT_EQ(answer.substr(0, c.HeadStart.size()), c.HeadStart) << c.What;
    // Looks in the header part alone. An empty HeadHas is found at position 0 and so asks for
    // nothing, as an empty HeadStart does in the check above.
    EXPECT_NE(answer.substr(0, answer.find("\r\n\r\n")).find(c.HeadHas), std::string::npos)
        << c.What << answer;
    EXPECT_TRUE(BodyOf(answer) == c.Body) << c.What << ": " << answer;
  }
}

TEST(PhpModule, FailuresAreModuleFailures) {
  TModuleRun m("php");
  std::string missing = m.Dir() / "nowhere/php-cgi";
  // Prints nothing and outlives the idle limit of 1 s, so the module has to give up by itself.
  std::string stuck = MakeScript(m.Dir(), "stuck", "sleep 30");
  struct TCase {
    std::string Path;
    std::string IdleTimeout;
    std::string TextStart;
  };
  const TCase cases[] = {
      {missing, "60", "Nie można utworzyć procesu \"" + missing + "\": No such file or directory"},
      {stuck, "1", "Program \"" + stuck + "\" nie przesłał danych przez 1 s"},
  };
  for (const TCase& c : cases) {
    WriteFile(m.CfgPath(), "Version=PHP Config 1.5\r\nPath=" + c.Path +
                               "\r\nExtensions=.php\r\nIdleTimeout=" + c.IdleTimeout + "\r\n");
    // The same loaded module is started again for each case and must take over the path and
    // timeout just written.
    m.Start();
    TRequest q;
    ForFile(q, "/a.php", m.Dir() / "a.php", ".php");
    m.Offer(q);
    ExpectFailure(q, "Moduł PHP", c.TextStart);
  }
}

TEST(PhpModule, MaxOutputCapsWhatTheInterpreterMayWrite) {
  TModuleRun m("php");
  // 2 MiB of output, then the interpreter ends its output but stays alive.
  std::string writer = MakeScript(
      m.Dir(), "writer",
      "printf 'Content-Type: text/plain\\r\\n\\r\\n'; head -c 2097152 /dev/zero; exec >&-; sleep 30");
  struct TCase {
    std::string MaxOutput;
    bool Ok;
  };
  // The output is 2 MiB, so a limit of 1 fails and 3 is enough. Zero, a word, a huge number and a
  // negative one must all still let the 2 MiB through.
  const TCase cases[] = {{"1", false}, {"3", true}, {"0", true}, {"x", true}, {"99999", true}, {"-1", true}};
  for (const TCase& c : cases) {
    WriteFile(m.CfgPath(), "Version=PHP Config 1.5\r\nPath=" + writer +
                               "\r\nExtensions=.php\r\nIdleTimeout=1\r\nMaxOutput=" + c.MaxOutput + "\r\n");
    m.Start();
    TRequest q;
    ForFile(q, "/a.php", m.Dir() / "a.php", ".php");
    // Taken just before the request, so that the failing case can be told from one that ended by
    // the idle timeout of 1 s.
    auto start = std::chrono::steady_clock::now();
    m.Offer(q);
    if (c.Ok) {
      EXPECT_EQ(q.R.Action, raCgi) << c.MaxOutput << ": " << q.Answer().substr(0, 200);
      // The headers are cut off first; 2097152 is the number of bytes head copies.
      EXPECT_EQ(BodyOf(q.Answer()).size(), 2097152u) << c.MaxOutput;
      // Past the part held in memory the answer is the output's file, not a copy.
      EXPECT_GE(ostr_file(q.R.Answer), 0) << c.MaxOutput;
    } else {
      ExpectFailure(q, "Moduł PHP", "Program \"" + writer + "\" przesłał więcej niż 1 MiB danych");
      // Ended at the cap, not after the idle second.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    }
  }
}

TEST(AspModule, DefaultInterpreterPathHasABlankAndAPathLikeItRuns) {
  TModuleRun m("asp");
  m.Start();
  EXPECT_EQ(ReadFile(m.CfgPath()),
            "Version=ASP Config 1.0\r\nPath=/opt/Active "
            "HTML/AHTML\r\nExtensions=.asp\r\nIdleTimeout=60\r\nMaxOutput=64\r\n" +
                kRunDefaults);

  // MakeScript() doesn't create folders, so the one with the blank in its name has to exist first.
  std::filesystem::create_directory(m.Dir() / "Active HTML");
  // Prints the file named by SCRIPT_FILENAME. Getting the page's text back shows two things: the
  // path with the blank was run as one program, and the variable named the requested file.
  std::string interpreter =
      MakeScript(m.Dir(), "Active HTML/AHTML",
                 "printf 'Content-Type: text/plain\\r\\n\\r\\n'; cat \"$SCRIPT_FILENAME\"");
  WriteFile(m.CfgPath(), "Version=ASP Config 1.0\r\nPath=" + interpreter + "\r\nExtensions=.asp\r\n");
  WriteFile(m.Dir() / "x.asp", "<% page %>");
  m.Start();
  TRequest q;
  ForFile(q, "/x.asp", m.Dir() / "x.asp", ".asp");
  m.Offer(q);
  EXPECT_EQ(q.R.Action, raCgi) << q.Answer();
  EXPECT_EQ(BodyOf(q.Answer()), "<% page %>");
}

TEST(SpawnerModule, TakesPathsUnderTheCgiFolder) {
  struct TCase {
    std::optional<std::string> Cfg;  // nothing: no settings file
    const char* Path;
    bool Taken;
  };
  // The path is decoded and its dot parts resolved before the comparison: "/x/../cgi-bin/y"
  // becomes "/cgi-bin/y" and is taken, while "/cgi-bin/%2e%2e/x" becomes "/x" and is not. What
  // remains is compared as a prefix without regard to case, so "/cgi-bins/x" passes too. Of two
  // CGI Path lines the last counts, a blank at the end belongs to the folder, and an empty or
  // absent setting in an existing file takes nothing.
  const TCase cases[] = {
      {std::nullopt, "/cgi-bin/x", true},
      {std::nullopt, "/CGI-BIN/x", true},
      {std::nullopt, "/cgi-bins/x", true},
      {std::nullopt, "/cgi-bin/../x", false},
      {std::nullopt, "/cgi-bin/%2e%2e/x", false},
      {std::nullopt, "/cgi-bin/%2E%2e/x", false},
      {std::nullopt, "/cgi-bin/.%2e/x", false},
      {std::nullopt, "/cgi-bin/..%2fx", false},
      {std::nullopt, "/x/../cgi-bin/y", true},
      {std::nullopt, "/./cgi-bin/x", true},
      {std::nullopt, "//cgi-bin/x", true},
      {std::nullopt, "/%2Fcgi-bin/x", true},
      // Above the root: the server maps it outside the CGI folder, or refuses it.
      {std::nullopt, "/../cgi-bin/x", false},
      {std::nullopt, "/cgi/x", false},
      {"cgi path=/scripts\r\n", "/scripts/x", true},
      {"cgi path=/scripts\r\n", "/cgi-bin/x", false},
      {"CGI Path=\r\n", "/cgi-bin/x", false},
      {"CGI Path=\r\n", "/", false},
      {"Other=1\r\n", "/cgi-bin/x", false},
      {"CGI Path=/a\r\nCGI Path=/b\r\n", "/b/x", true},
      {"CGI Path=/a\r\nCGI Path=/b\r\n", "/a/x", false},
      {"CGI Path=/cgi-bin \r\n", "/cgi-bin/x", false},
      {"CGI Path=/cgi-bin \r\n", "/cgi-bin%20/x", true},
  };
  for (const TCase& c : cases) {
    TModuleRun m("spawner");
    // Without a file the folder is "/cgi-bin"; a file that lacks the line doesn't fall back to it.
    if (c.Cfg) WriteFile(m.CfgPath(), *c.Cfg);
    m.Start();
    std::string program = MakeScript(m.Dir(), "prog", "printf 'Content-Type: text/plain\\r\\n\\r\\nran'");
    TRequest q;
    // FileName is a runnable program in every case, so the decision rests on the path alone.
    ForFile(q, c.Path, program, "");
    m.Offer(q);
    EXPECT_EQ(q.R.Action, c.Taken ? raCgi : raNone) << (c.Cfg ? *c.Cfg : "") << c.Path << ": " << q.Answer();
    if (c.Taken) {
      EXPECT_EQ(q.Answer(), kFakeAnswer);
    }
    // Starting writes the run settings the host reads, and keeps the folder.
    std::string cfg = ReadFile(m.CfgPath());
    EXPECT_NE(cfg.find("\r\nWorkers="), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\r\nTimeout=30\r\n"), std::string::npos) << cfg;
  }
}

TEST(SpawnerModule, RunsTheRequestedFileAsAProgram) {
  TModuleRun m("spawner");
  // The short Timeout is for slow.sh further down; the other programs here finish well before it.
  WriteFile(m.CfgPath(), "CGI Path=/cgi-bin\r\nWorkers=2\r\nTimeout=1\r\n");
  m.Start();
  std::string plain = m.Dir() / "plain.sh";
  // Written without the execute bit, unlike the files of MakeScript(), so starting it ends in
  // "Permission denied".
  WriteFile(plain, "#!/bin/sh\nprintf x\n");
  std::string slow = MakeScript(m.Dir(), "slow.sh", "sleep 30");
  // Prints its own environment as the page, which lets the test read the variables the module
  // passed.
  std::string env = MakeScript(m.Dir(), "env.sh", "printf 'Content-Type: text/plain\\r\\n\\r\\n'; env");

  TRequest ok;
  ForFile(ok, "/cgi-bin/env.sh", env, ".sh");
  ok.Set(&TRequestInfo::Params, "a=1");
  m.Offer(ok);
  ASSERT_EQ(ok.R.Action, raCgi) << ok.Answer();
  std::string body = BodyOf(ok.Answer());
  EXPECT_NE(body.find("SCRIPT_NAME=/cgi-bin/env.sh\n"), std::string::npos) << body;
  EXPECT_NE(body.find("QUERY_STRING=a=1\n"), std::string::npos) << body;
  // The interpreter modules need this variable to find the page. Here the requested file is itself
  // the program, and it isn't given.
  EXPECT_EQ(body.find("SCRIPT_FILENAME"), std::string::npos) << body;

  struct TCase {
    std::string Program;
    std::string TextStart;
  };
  const TCase cases[] = {
      {plain, "Nie można utworzyć procesu \"" + plain + "\": Permission denied"},
  };
  for (const TCase& c : cases) {
    TRequest q;
    ForFile(q, "/cgi-bin/p", c.Program, ".sh");
    m.Offer(q);
    ExpectFailure(q, "Moduł CGI-BIN", c.TextStart);
  }
  // Past Timeout: 504, its reason naming no local path.
  TRequest late;
  ForFile(late, "/cgi-bin/p", slow, ".sh");
  m.Offer(late);
  EXPECT_EQ(late.R.Action, raError);
  // A timeout has an HTTP status of its own, unlike the -1 that ExpectFailure() checks for
  // failures of the module.
  EXPECT_EQ(late.R.Status, 504);
  EXPECT_EQ(TextOf(late.R.Reason), "Moduł CGI-BIN: program nie odpowiedział w ciągu 1 s");
}

class CgiDialogs : public TQtSuite {};

TEST_F(CgiDialogs, InterpreterDialogHintsAndWritesTheFileAfterCancelToo) {
  struct TCase {
    const char* Module;
    const char* Caption;
    const char* InterpreterFile;
    const char* Link;
  };
  const TCase cases[] = {
      {"php", "Moduł PHP - Konfiguracja", "php-cgi", "https://www.php.net/downloads"},
      {"asp", "Moduł ASP - Konfiguracja", "AHTML", "http://www.selisoft.com/activehtml/"},
  };
  for (const TCase& c : cases) {
    TModuleRun m(c.Module);
    // Made anew for each module, so the text can be compared with a single link.
    TOpenRecorder opened;
    // The two scripts differ in name only: both exist and can be run, but just this one is called
    // what the dialog expects.
    std::string right = MakeScript(m.Dir(), c.InterpreterFile, "exit 0");
    std::string wrong = MakeScript(m.Dir(), "other", "exit 0");
    std::string before;
    // Must be set up before ShowConfig(), which doesn't return until the dialog has ended.
    WhenModal([&](QDialog* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), c.Caption);
      auto* edPath = d->findChild<QLineEdit*>("edPath");
      ASSERT_TRUE(edPath);
      before = edPath->text().toStdString();
      // The field takes this colour in either of two cases: the file has another name than
      // expected, or the name is right but nothing exists there. Both are tried before the good
      // path clears it.
      const QColor hint(255, 183, 183);
      edPath->setText(QString::fromStdString(wrong));
      EXPECT_EQ(edPath->palette().color(QPalette::Base), hint);
      edPath->setText(QString::fromStdString(m.Dir() / (std::string("missing/") + c.InterpreterFile)));
      EXPECT_EQ(edPath->palette().color(QPalette::Base), hint);
      edPath->setText(QString::fromStdString(right));
      EXPECT_NE(edPath->palette().color(QPalette::Base), hint);
      d->findChild<QLineEdit*>("edExt")->setText(".changed");
      auto* link = d->findChild<QLabel*>("URLLabel1");
      // The label is sent a bare release inside its area, with no press before it; that is enough
      // to open the link.
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), link->mapToGlobal(QPointF(1, 1)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(link, &release);
      d->findChild<QPushButton*>("btCancel")->click();
    });
    m.Mod().ShowConfig(m.ModulePath().c_str(), nullptr);
    EXPECT_EQ(opened.Opened(), std::string(c.Link) + "\n");
    // Cancel: the file holds the values it had (here the defaults, new).
    std::string file = ReadFile(m.CfgPath());
    // The dialog ran without a settings file, so the path first shown was the default. The file
    // has to exist now and hold that path, not the edited one.
    EXPECT_NE(file.find("Path=" + before + "\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find(".changed"), std::string::npos) << file;
  }
}

TEST_F(CgiDialogs, InterpreterDialogOkTakesTheEditsUnchecked) {
  TModuleRun m("php");
  WhenModal([](QDialog* d) {
    // No such file exists. The colour is a hint, and OK must store the path all the same.
    d->findChild<QLineEdit*>("edPath")->setText("/no/such/php");
    d->findChild<QLineEdit*>("edExt")->setText(".php;.phtml");
    d->findChild<QSpinBox*>("seIdle")->setValue(5);
    d->findChild<QSpinBox*>("seWorkers")->setValue(3);
    d->findChild<QSpinBox*>("seTimeout")->setValue(0);
    d->findChild<QPushButton*>("btOK")->click();
  });
  m.Mod().ShowConfig(m.ModulePath().c_str(), nullptr);
  // The module was not started before, so the dialog itself supplies what it wasn't asked about,
  // such as the version line and MaxOutput=64.
  EXPECT_EQ(ReadFile(m.CfgPath()),
            "Version=PHP Config "
            "1.5\r\nPath=/no/such/php\r\nExtensions=.php;.phtml\r\nIdleTimeout=5\r\nMaxOutput=64\r\n"
            "Workers=3\r\nTimeout=0\r\n");
}

TEST_F(CgiDialogs, SpawnerDialogEndsOnlyByOkOrTheCloseBox) {
  struct TCase {
    const char* What;
    bool Ok;
    std::string After;
  };
  // The close box drops the edits to all three fields, so the worker and timeout values are the
  // defaults again, not 5 and 7.
  const TCase cases[] = {
      {"OK takes the edits", true, "CGI Path=/scripts\r\nWorkers=5\r\nTimeout=7\r\n"},
      {"the close box keeps the folder and still writes the file", false,
       "CGI Path=/cgi-bin\r\n" + kRunDefaults},
  };
  for (const TCase& c : cases) {
    TModuleRun m("spawner");
    WhenModal([&c](QDialog* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), "Moduł CGI - Konfiguracja");
      auto* ed = d->findChild<QLineEdit*>("edCgiPath");
      EXPECT_EQ(ed->text().toStdString(), "/cgi-bin");
      ed->setText("/scripts");
      d->findChild<QSpinBox*>("seWorkers")->setValue(5);
      d->findChild<QSpinBox*>("seTimeout")->setValue(7);
      // By default a QDialog closes on Escape, and Return or Enter presses its default button. The
      // keys go to the line edit, from where an unused key travels up to the dialog, which must
      // stay open.
      for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(ed, &press);
        EXPECT_TRUE(d->isVisible()) << "key " << key;
      }
      if (c.Ok)
        d->findChild<QPushButton*>("btOK")->click();
      else
        d->close();
    });
    m.Mod().ShowConfig(m.ModulePath().c_str(), nullptr);
    EXPECT_EQ(ReadFile(m.CfgPath()), c.After) << c.What;
  }
}
