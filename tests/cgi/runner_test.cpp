// The CGI runner with real programs: the environment it builds, what a program
// reads and writes, and every way a run ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "modules/cgi/ctrlCgi.h"
#include "tests/cgi/CgiTestKit.h"

namespace {

using TEnv = std::vector<std::pair<std::string, std::string>>;

// Fills nearly every field with its own value, so an entry that took the wrong field would show.
// Post("a=1") stands for the method and the body together: the tests expect REQUEST_METHOD=POST
// and CONTENT_LENGTH=3 from it. Accept-Encoding is set on purpose, because the tests check that it
// is not passed on.
void FillAll(TRequest& q) {
  q.Set(&TRequestInfo::Authorization, "Basic dTpw")
      .Set(&TRequestInfo::Accept, "text/html")
      .Set(&TRequestInfo::Referer, "http://a/")
      .Set(&TRequestInfo::AcceptLanguage, "pl")
      .Set(&TRequestInfo::AcceptEncoding, "gzip")
      .Set(&TRequestInfo::ContentType, "application/x-www-form-urlencoded")
      .Set(&TRequestInfo::UserAgent, "test/1")
      .Set(&TRequestInfo::Host, "h:8080")
      .Post("a=1")
      .Set(&TRequestInfo::Connection, "close")
      .Set(&TRequestInfo::Cookie, "c=2")
      .Set(&TRequestInfo::ServerSignature, "Ostrel at 1.2.3.4 Port 8080")
      .Set(&TRequestInfo::ServerSoftware, "Ostrel")
      .Set(&TRequestInfo::ServerName, "srv")
      .Set(&TRequestInfo::ServerAddr, "1.2.3.4")
      .Set(&TRequestInfo::ServerPort, "8080")
      .Set(&TRequestInfo::RemoteAddr, "127.0.0.1")
      .Set(&TRequestInfo::DocumentRoot, "/srv/www/")
      .Set(&TRequestInfo::AdminMail, "a@b")
      .Set(&TRequestInfo::FileName, "/srv/www/i.php")
      .Set(&TRequestInfo::RemotePort, "5000")
      .Set(&TRequestInfo::Version, "HTTP/1.1")
      .Set(&TRequestInfo::Params, "x=1")
      .Set(&TRequestInfo::RequestUri, "/i.php?x=1")
      .Set(&TRequestInfo::Path, "/i.php");
}

// Returns the value of the first entry with this name, or nothing. The optional keeps an absent
// variable apart from one that is present but empty, and the case table below relies on that
// difference.
std::optional<std::string> Entry(const TEnv& Env, const std::string& Name) {
  for (const auto& [n, v] : Env)
    if (n == Name) return v;
  return std::nullopt;
}

// A file of Size bytes with zero bytes among them.
std::string Pattern(size_t Size) {
  // The length is fixed first because the data holds zero bytes, so nothing here may go through a
  // C string. Positions 0, 7, 14 and so on are zero, the others a letter: position 1 is 'b',
  // position 8 is 'i'.
  std::string s(Size, '\0');
  for (size_t i = 0; i < Size; ++i) s[i] = char(i % 7 == 0 ? 0 : 'a' + i % 26);
  return s;
}

// Gone, or a zombie waiting for its new parent.
bool ProcessEnded(pid_t Pid) {
  // Up to 200 looks with 10 ms between them, so about two seconds for a kill to take effect. A
  // process that is not the test's own child cannot be waited for here, hence the polling.
  for (int i = 0; i < 200; ++i) {
    // In /proc/<pid>/stat the state letter follows the command name in parentheses, so ") Z "
    // marks a zombie. An empty read counts as ended, which is why callers first check that they
    // hold a real pid.
    std::string stat = ReadFile("/proc/" + std::to_string(Pid) + "/stat");
    if (stat.empty() || stat.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A finished run in a form that can be compared. Links stays 0 for output held in memory, so the
// same check for no links fits both kinds of storage.
struct TRun {
  bool Ok;
  std::string Answer;  // the output, or the error text
  bool InFile = false;
  nlink_t Links = 0;  // of the output's file
};

// Turns a run into a TRun. The answer starts as the error text and is replaced by the output of a
// successful run. Output in a file replaces it whatever Ok says, so the tests that compare error
// texts also rely on a failed run carrying no file.
TRun Taken(TCgiRun Run) {
  TRun r{Run.Ok, Run.Error};
  r.InFile = Run.Output.InFile();
  if (!r.InFile) {
    if (Run.Ok) r.Answer = Run.Output.Bytes();
    return r;
  }
  r.Answer.resize(Run.Output.Size());
  // The size is asked for before the file is taken out of the output. From here on the descriptor
  // belongs to this function, which has to close it.
  int fd = Run.Output.TakeFile();
  struct stat st {};
  fstat(fd, &st);
  // A link count of 0 means that no directory entry leads to the file any more, so it disappears
  // with its last descriptor.
  r.Links = st.st_nlink;
  // pread starts at offset 0 wherever the runner left the file position. A plain read could begin
  // at the end of what was written and return nothing.
  EXPECT_EQ(pread(fd, r.Answer.data(), r.Answer.size(), 0), ssize_t(r.Answer.size()));
  close(fd);
  return r;
}

// The usual way into the runner for these tests: a request, a kind and a time limit in
// milliseconds. Tests that set their own output cap or look at the raw result call RunCgi
// directly.
TRun RunProgram(const std::string& Program, const TRequest& Q, TCgiKind Kind = TCgiKind::Program,
                int LimitMs = 5000) {
  return Taken(RunCgi(Program, Q.R, Kind, LimitMs));
}

}  // namespace

TEST(CgiEnvironment, AllEntriesInTheirOrder) {
  const char* windows[] = {"SystemRoot", "COMSPEC", "PATHEXT", "WINDIR"};
  // These variables are not normally set on Linux, so the test puts them into its own environment,
  // from which the builder copies them. They are removed right after the block is built, before an
  // ASSERT could leave the test and let them reach later ones.
  for (const char* n : windows) setenv(n, (std::string("v-") + n).c_str(), 1);
  TRequest q;
  FillAll(q);
  std::string block = BuildCgiEnvironment(q.R, TCgiKind::Interpreter);
  for (const char* n : windows) unsetenv(n);

  // Without this check a shorter block would make size() - 2 wrap round, and substr would throw
  // instead of giving a readable failure.
  ASSERT_GE(block.size(), 2u);
  // Each entry ends with a zero byte and the block with one more, so the last two bytes are both
  // zero.
  EXPECT_EQ(block.substr(block.size() - 2), std::string(2, '\0'));
  // Comparing whole vectors checks order and number as well as values, so an additional entry
  // fails too. Some values are derived: CONTENT_LENGTH is the length of "a=1", AUTH_TYPE the first
  // word of the Authorization value, REMOTE_HOST a repeat of the address. PATH comes from the
  // test's own environment, which must have one.
  TEnv expected = {
      {"REDIRECT_STATUS", "200"},
      {"HTTP_AUTHORIZATION", "Basic dTpw"},
      {"HTTP_ACCEPT", "text/html"},
      {"HTTP_REFERER", "http://a/"},
      {"HTTP_ACCEPT_LANGUAGE", "pl"},
      {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
      {"HTTP_USER_AGENT", "test/1"},
      {"HTTP_HOST", "h:8080"},
      {"CONTENT_LENGTH", "3"},
      {"HTTP_CONNECTION", "close"},
      {"HTTP_COOKIE", "c=2"},
      {"PATH", std::getenv("PATH")},
      {"SystemRoot", "v-SystemRoot"},
      {"COMSPEC", "v-COMSPEC"},
      {"PATHEXT", "v-PATHEXT"},
      {"WINDIR", "v-WINDIR"},
      {"SERVER_SIGNATURE", "Ostrel at 1.2.3.4 Port 8080"},
      {"SERVER_SOFTWARE", "Ostrel"},
      {"SERVER_NAME", "srv"},
      {"SERVER_ADDR", "1.2.3.4"},
      {"SERVER_PORT", "8080"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"DOCUMENT_ROOT", "/srv/www/"},
      {"SERVER_ADMIN", "a@b"},
      {"SCRIPT_FILENAME", "/srv/www/i.php"},
      {"REMOTE_PORT", "5000"},
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},
      {"REQUEST_METHOD", "POST"},
      {"QUERY_STRING", "x=1"},
      {"REQUEST_URI", "/i.php?x=1"},
      {"SCRIPT_NAME", "/i.php"},
      {"REMOTE_HOST", "127.0.0.1"},
      {"AUTH_TYPE", "Basic"},
  };
  EXPECT_EQ(SplitEnvironment(block), expected);
}

TEST(CgiEnvironment, EntriesPresentAbsentOrCut) {
  struct TCase {
    const char* What;
    std::function<void(TRequest&)> Fill;
    TCgiKind Kind;
    const char* Name;
    std::optional<std::string> Value;
  };
  // Sets the method and nothing else, so the rows that use it show that an unset field gives no
  // entry at all, not an empty one.
  auto get = [](TRequest& q) { q.Set(&TRequestInfo::Method, "GET"); };
  // The two cookie rows give the length 20 explicitly: 3 for "a=1", 1 for the zero byte and 16 for
  // the rest. Built from the literal alone, the view would stop at the zero byte and the rows
  // would test nothing.
  const TCase cases[] = {
      {"GET has no length", get, TCgiKind::Interpreter, "CONTENT_LENGTH", std::nullopt},
      {"empty POST has length 0", [](TRequest& q) { q.Post(""); }, TCgiKind::Interpreter, "CONTENT_LENGTH",
       "0"},
      {"method is matched exactly", [](TRequest& q) { q.Set(&TRequestInfo::Method, "post"); },
       TCgiKind::Interpreter, "CONTENT_LENGTH", std::nullopt},
      {"no cookie", get, TCgiKind::Interpreter, "HTTP_COOKIE", std::nullopt},
      {"no referer", get, TCgiKind::Interpreter, "HTTP_REFERER", std::nullopt},
      {"no query", get, TCgiKind::Interpreter, "QUERY_STRING", std::nullopt},
      {"cache control never", [](TRequest& q) { FillAll(q); }, TCgiKind::Interpreter, "HTTP_CACHE_CONTROL",
       std::nullopt},
      {"accept-encoding not passed", [](TRequest& q) { FillAll(q); }, TCgiKind::Interpreter,
       "HTTP_ACCEPT_ENCODING", std::nullopt},
      {"a program has no SCRIPT_FILENAME", [](TRequest& q) { FillAll(q); }, TCgiKind::Program,
       "SCRIPT_FILENAME", std::nullopt},
      {"a plain request has no path information", [](TRequest& q) { FillAll(q); }, TCgiKind::Program,
       "PATH_INFO", std::nullopt},
      {"nor its translation", [](TRequest& q) { FillAll(q); }, TCgiKind::Program, "PATH_TRANSLATED",
       std::nullopt},
      {"a path that went on after the script",
       [](TRequest& q) {
         FillAll(q);
         // Path is still "/i.php" from FillAll. Taking it and the query off this URI leaves
         // "/a%20b/c", which decodes to "/a b/c".
         q.Set(&TRequestInfo::RequestUri, "/i.php/a%20b/c?x=1");
       },
       TCgiKind::Program, "PATH_INFO", "/a b/c"},
      {"translated below the root",
       [](TRequest& q) {
         FillAll(q);
         // The document root ends in a slash and the path information begins with one, and the
         // result must hold a single slash between them: "/srv/www/" and "/a b/c" give "/srv/www/a
         // b/c".
         q.Set(&TRequestInfo::RequestUri, "/i.php/a%20b/c?x=1");
       },
       TCgiKind::Program, "PATH_TRANSLATED", "/srv/www/a b/c"},
      {"the script's name decoded",
       [](TRequest& q) {
         FillAll(q);
         // Both fields change together, because with the old path the URI would no longer begin
         // with the script's name.
         q.Set(&TRequestInfo::Path, "/a%20b.php").Set(&TRequestInfo::RequestUri, "/a%20b.php");
       },
       TCgiKind::Program, "SCRIPT_NAME", "/a b.php"},
      {"a zero byte ends a value",
       [](TRequest& q) { q.Set(&TRequestInfo::Cookie, std::string_view("a=1\0LD_PRELOAD=/x.so", 20)); },
       TCgiKind::Interpreter, "HTTP_COOKIE", "a=1"},
      {"and starts no entry of its own",
       [](TRequest& q) { q.Set(&TRequestInfo::Cookie, std::string_view("a=1\0LD_PRELOAD=/x.so", 20)); },
       TCgiKind::Interpreter, "LD_PRELOAD", std::nullopt},
  };
  for (const TCase& c : cases) {
    // A fresh request for each row, so no field set by one row reaches the next.
    TRequest q;
    c.Fill(q);
    EXPECT_EQ(Entry(SplitEnvironment(BuildCgiEnvironment(q.R, c.Kind)), c.Name), c.Value) << c.What;
  }
}

TEST(CgiEnvironment, RequestPathQueryAndUri) {
  TRequest q;
  q.Set(&TRequestInfo::Method, "GET")
      .Set(&TRequestInfo::Path, "/cgi-bin/test.sh")
      .Set(&TRequestInfo::Params, "a=1")
      .Set(&TRequestInfo::RequestUri, "/cgi-bin/test.sh?a=1");
  // The URI is longer than the path here by its query alone, and that must not be taken for path
  // information.
  TEnv env = SplitEnvironment(BuildCgiEnvironment(q.R, TCgiKind::Program));
  EXPECT_EQ(Entry(env, "SCRIPT_NAME"), "/cgi-bin/test.sh");
  EXPECT_EQ(Entry(env, "PATH_INFO"), std::nullopt);
  EXPECT_EQ(Entry(env, "QUERY_STRING"), "a=1");
  EXPECT_EQ(Entry(env, "REQUEST_URI"), "/cgi-bin/test.sh?a=1");
}

TEST(CgiRun, TheBlockIsTheProgramsWholeEnvironment) {
  TRequest q;
  FillAll(q);
  // env prints the environment it was given, one entry a line in the order received. A variable
  // inherited from the test process would therefore appear as an additional line. It also leaves
  // the three bytes of the POST body unread, which must not fail the run.
  TRun r = RunProgram("/usr/bin/env", q);
  ASSERT_TRUE(r.Ok) << r.Answer;
  std::string expected;
  for (const auto& [n, v] : SplitEnvironment(BuildCgiEnvironment(q.R, TCgiKind::Program)))
    expected += n + "=" + v + "\n";
  EXPECT_EQ(r.Answer, expected);
}

TEST(CgiRun, StandardInputGetsTheBodyThenItsEnd) {
  TTempDir dir;
  const std::string big = Pattern(1 << 20);
  struct TCase {
    const char* What;
    std::string Script;
    std::optional<std::string> Body;  // nothing: a GET
    std::string Expected;
  };
  // wc prints its count once its input ends, so the rows with "read 0" would run into the time
  // limit if the runner left the program's input open.
  const TCase cases[] = {
      // Both directions exceed a pipe: the body must be written while the output is read.
      {"a large body with zero bytes, echoed", "exec cat", big, big},
      {"GET: the input is empty and ends", "printf 'read %s' $(wc -c)", std::nullopt, "read 0"},
      {"an empty POST: the input is empty and ends", "printf 'read %s' $(wc -c)", "", "read 0"},
      {"a program that never reads a large body", "printf ok", big, "ok"},
  };
  for (const TCase& c : cases) {
    TRequest q;
    // An optional holding "" is still set, so the empty body goes out as a POST, and only nullopt
    // makes a GET.
    if (c.Body)
      q.Post(*c.Body);
    else
      q.Set(&TRequestInfo::Method, "GET");
    TRun r = RunProgram(MakeScript(dir, "in.sh", c.Script), q);
    EXPECT_TRUE(r.Ok) << c.What << ": " << r.Answer.substr(0, 200);
    // The comparison is made inside EXPECT_TRUE so that a failure prints the size and not a
    // megabyte of binary data.
    EXPECT_TRUE(r.Answer == c.Expected) << c.What << ": " << r.Answer.size() << " bytes";
  }
}

// Past the part held in memory the whole output is in a nameless file.
TEST(CgiRun, OutputArrivesWholeWhateverItsSize) {
  TTempDir dir;
  // The values kOutputInMemory and kOutputInMemory + 1 stand on both sides of the switch from
  // memory to file. The last size, 5 MiB, lies far beyond it.
  for (size_t size : {size_t(1), size_t(1024), size_t(2048), size_t(65536), kOutputInMemory,
                      kOutputInMemory + 1, size_t(5 << 20)}) {
    const std::string data = Pattern(size);
    WriteFile(dir / "data", data);
    std::string script = MakeScript(dir, "out.sh", "exec cat '" + (dir / "data") + "'");
    for (TCgiKind kind : {TCgiKind::Interpreter, TCgiKind::Program}) {
      TRequest q;
      q.Set(&TRequestInfo::Method, "GET");
      TRun r = RunProgram(script, q, kind);
      EXPECT_TRUE(r.Ok) << size << ": " << r.Answer.substr(0, 200);
      EXPECT_TRUE(r.Answer == data) << size << " bytes written, " << r.Answer.size() << " read";
      // The comparison is strict: output of exactly kOutputInMemory bytes still stays in memory.
      EXPECT_EQ(r.InFile, size > kOutputInMemory) << size;
      EXPECT_EQ(r.Links, 0u) << size;
    }
  }
}

TEST(CgiRun, PiecesWithPausesAreNotCut) {
  TTempDir dir;
  TRequest q;
  q.Set(&TRequestInfo::Method, "GET");
  // Each pause is 0.3 s, well under the limit of 2000 ms, so the run has to go on reading until
  // the output ends. Stopping at the first read would give "a".
  TRun r = RunProgram(MakeScript(dir, "slow.sh", "printf a; sleep 0.3; printf b; sleep 0.3; printf c"), q,
                      TCgiKind::Interpreter, 2000);
  EXPECT_TRUE(r.Ok) << r.Answer;
  EXPECT_EQ(r.Answer, "abc");
}

TEST(CgiRun, ErrorOutputGoesNowhere) {
  TTempDir dir;
  TRequest q;
  q.Set(&TRequestInfo::Method, "GET");
  // More than a pipe holds: a program whose error output nobody read would stall.
  TRun r = RunProgram(MakeScript(dir, "err.sh", "head -c 1048576 /dev/zero >&2; printf ok"), q);
  EXPECT_TRUE(r.Ok) << r.Answer;
  // The whole answer must be "ok", so this also shows that error output is not mixed into the
  // answer.
  EXPECT_EQ(r.Answer, "ok");
}

TEST(CgiRun, TheServersDescriptorsStayWithTheServer) {
  TTempDir dir;
  // dup2 leaves the close-on-exec flag clear on the new descriptor, so 57 would reach the program
  // unless the runner keeps it back.
  int fd = dup2(STDOUT_FILENO, 57);  // inheritable, as a careless part of the server might leave one
  ASSERT_EQ(fd, 57);
  TRequest q;
  q.Set(&TRequestInfo::Method, "GET");
  // $$ is the shell's own pid, so the script looks at its own open descriptors. It prints a word
  // in either case, so a script that failed to run cannot pass for a clean one.
  TRun r = RunProgram(MakeScript(dir, "fd.sh", "[ -e /proc/$$/fd/57 ] && printf leaked || printf clean"), q);
  close(fd);
  EXPECT_EQ(r.Answer, "clean");
}

TEST(CgiRun, FailuresGiveTheirTexts) {
  TTempDir dir;
  std::string plain = dir / "plain";
  // Written without execute permission, so starting it fails with "Permission denied" although the
  // contents are a valid script.
  WriteFile(plain, "#!/bin/sh\nprintf x\n");
  std::string text = dir / "text";
  WriteFile(text, "just words\n");
  // Executable but without a "#!" line, so the system call refuses it with "Exec format error". A
  // shell would run such a file as a script, and the expected text rules that out here.
  chmod(text.c_str(), 0755);
  struct TCase {
    std::string Program;
    TCgiKind Kind;
    int LimitMs;
    std::string Expected;
  };
  const std::string missing = dir / "missing/php-cgi";
  const std::string silent = MakeScript(dir, "silent.sh", "exit 0");
  const std::string sleeper = MakeScript(dir, "sleeper.sh", "sleep 30");
  const std::string stuck = MakeScript(dir, "stuck.sh", "printf part; sleep 30");
  // The last two rows show the limit reported in two ways: for a program as the time it had to
  // finish in, for an interpreter as time without data. The stuck script did print "part", and
  // that part is not handed out as an answer.
  const TCase cases[] = {
      {missing, TCgiKind::Interpreter, 1000,
       "Nie można utworzyć procesu \"" + missing + "\": No such file or directory"},
      {plain, TCgiKind::Program, 1000, "Nie można utworzyć procesu \"" + plain + "\": Permission denied"},
      {text, TCgiKind::Program, 1000, "Nie można utworzyć procesu \"" + text + "\": Exec format error"},
      {silent, TCgiKind::Interpreter, 1000, "Program \"" + silent + "\" nie przesłał żadnych danych"},
      {sleeper, TCgiKind::Program, 300,
       "Program \"" + sleeper + "\" nie zakończył działania w ciągu 300 ms i został zakończony"},
      {stuck, TCgiKind::Interpreter, 300,
       "Program \"" + stuck + "\" nie przesłał danych przez 300 ms i został zakończony"},
  };
  for (const TCase& c : cases) {
    TRequest q;
    q.Set(&TRequestInfo::Method, "GET");
    TRun r = RunProgram(c.Program, q, c.Kind, c.LimitMs);
    EXPECT_FALSE(r.Ok) << c.Program;
    EXPECT_EQ(r.Answer, c.Expected);
  }
}

// Output that cannot go to its file (here: past the size a file may have) ends
// the run with a text of its own, never with an answer cut short.
TEST(CgiRun, OutputThatCannotBeStoredIsAFailure) {
  TTempDir dir;
  const std::string program = MakeScript(dir, "big.sh", "head -c 1048576 /dev/zero");
  const std::string expected =
      "Nie można zapisać odpowiedzi programu \"" + program + "\" do pliku tymczasowego: ";
  // This body runs in the child process that EXPECT_EXIT makes, so the ignored signal and the
  // lowered limit do not touch the other tests.
  auto run = [&] {
    // By default SIGXFSZ would kill the process at the limit. Once it is ignored, the write fails
    // with an error that the runner can report.
    signal(SIGXFSZ, SIG_IGN);
    // The limit must lie above the part kept in memory and below the 1 MiB written, so the test
    // needs twice kOutputInMemory to be less than 1 MiB.
    rlimit small{kOutputInMemory * 2, kOutputInMemory * 2};
    setrlimit(RLIMIT_FSIZE, &small);
    TRequest q;
    q.Set(&TRequestInfo::Method, "GET");
    TCgiRun r = RunCgi(program, q.R, TCgiKind::Program, 5000);
    std::fputs(r.Error.c_str(), stderr);
    // The exit code carries the verdict to the parent. Only the beginning of the text is compared,
    // since the system's reason follows it. The text printed to stderr helps when the check fails.
    std::exit(!r.Ok && r.Error.rfind(expected, 0) == 0 ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(CgiRun, AnEndedProgramLeavesNothingRunning) {
  TTempDir dir;
  struct TCase {
    const char* What;
    std::string Script;
    TCgiKind Kind;
    bool Ok;
  };
  const std::string pidFile = dir / "pid";
  // In the first row the pid written is that of the background sleep, a grandchild of the test. In
  // the second it is the shell itself, which closes its output with "exec >&-" and sleeps on, so
  // the run succeeds while the process is still alive.
  const TCase cases[] = {
      {"a program over its time, with what it started", "sleep 30 & echo $! > '" + pidFile + "'; wait",
       TCgiKind::Program, false},
      {"an interpreter still running after its output ended",
       "printf done; echo $$ > '" + pidFile + "'; exec >&-; sleep 30", TCgiKind::Interpreter, true},
  };
  for (const TCase& c : cases) {
    TRequest q;
    q.Set(&TRequestInfo::Method, "GET");
    TRun r = RunProgram(MakeScript(dir, "linger.sh", c.Script), q, c.Kind, 500);
    EXPECT_EQ(r.Ok, c.Ok) << c.What << ": " << r.Answer;
    pid_t pid = std::atoi(ReadFile(pidFile).c_str());
    // atoi gives 0 when the file is missing or empty. There is no /proc/0, so ProcessEnded(0)
    // would report success without having checked anything.
    ASSERT_GT(pid, 0) << c.What;
    EXPECT_TRUE(ProcessEnded(pid)) << c.What;
  }
}

TEST(CgiRun, OutputPastTheCapEndsTheProgramAndWhatItStarted) {
  TTempDir dir;
  const std::string pidFile = dir / "pid";
  struct TCase {
    const char* What;
    std::string Script;
    size_t MaxOutput;
    bool Ok;
  };
  // The cap is 1 << 20, that is 1048576 bytes: exactly that many pass, 1048577 do not. The last
  // script sleeps after its output, so it also shows that the run ends at the cap and not at the
  // program's exit.
  const TCase cases[] = {
      {"exactly the cap", "head -c 1048576 /dev/zero", 1u << 20, true},
      {"without end, with a helper", "sleep 30 & echo $! > '" + pidFile + "'; exec yes", 1u << 20, false},
      {"one byte past the cap", "head -c 1048577 /dev/zero; sleep 30", 1u << 20, false},
  };
  for (const TCase& c : cases) {
    TRequest q;
    q.Set(&TRequestInfo::Method, "GET");
    std::string program = MakeScript(dir, "flood.sh", c.Script);
    auto start = std::chrono::steady_clock::now();
    TRun r = Taken(RunCgi(program, q.R, TCgiKind::Program, 5000, c.MaxOutput));
    // Three seconds lie below the time limit of 5000 ms, so a run ended by its time and not by the
    // cap fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.What;
    EXPECT_EQ(r.Ok, c.Ok) << c.What;
    if (c.Ok) {
      EXPECT_EQ(r.Answer.size(), c.MaxOutput) << c.What;
      continue;
    }
    EXPECT_EQ(r.Answer, "Program \"" + program + "\" przesłał więcej niż 1 MiB danych i został zakończony");
  }
  // spawner's cap: the default one.
  TRequest q;
  q.Set(&TRequestInfo::Method, "GET");
  // 67108865 is 64 * 1048576 + 1, one byte past 64 MiB. No cap is passed to RunCgi below, so its
  // default applies.
  std::string program = MakeScript(dir, "big.sh", "head -c 67108865 /dev/zero; sleep 30");
  TRun r = Taken(RunCgi(program, q.R, TCgiKind::Program, 20000));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Answer, "Program \"" + program + "\" przesłał więcej niż 64 MiB danych i został zakończony");

  // Of all the scripts in this test only the second row's writes the pid file, so this is still
  // the sleep that ran beside "yes".
  pid_t helper = std::atoi(ReadFile(pidFile).c_str());
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ProcessEnded(helper));
  // A positive result would be the pid of an ended child that nobody had waited for.
  EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0);
}
