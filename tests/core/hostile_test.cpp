// Public hostile-request corpora against a live server: no traversal reaches a
// file outside the root, no injected header line appears, and the server keeps
// answering. The corpora and their licences are in data/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/Traversal.h"
#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;

namespace {

const std::string kSecret = "PLANTED-SECRET-6c1f";

std::vector<std::string> Lines(const std::string& Name) {
  std::vector<std::string> out = CorpusLines(Name);
  EXPECT_FALSE(out.empty()) << Name;
  return out;
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    Base = fs::temp_directory_path() / ("ostrel-hostile-" + std::to_string(getpid()));
    fs::remove_all(Base);
    fs::create_directories(Base / "www" / "sub");
    std::ofstream(Base / "www" / "index.htm") << "<p>index</p>";
    std::ofstream(Base / "secret.txt") << kSecret;
    fs::create_directories(Base / "www-sibling");
    std::ofstream(Base / "www-sibling" / "x") << kSecret;
    Srv = std::make_unique<TTestServer>((Base / "www").string());
    Srv->Start();
    SecretPath = (Base / "secret.txt").string().substr(1);
  }
  void TearDown() override {
    Srv.reset();
    fs::remove_all(Base);
  }

  // Sends one raw request; the response must not leak a protected file. The
  // half close ends a request whose line was dropped instead of waiting.
  THttpResponse Send(const std::string& Raw) {
    TTestClient c(Srv->Port());
    c.Send(Raw);
    c.ShutdownSend();
    return c.ReadResponse();
  }
  void Probe(const std::string& Raw) {
    THttpResponse r = Send(Raw);
    std::string shown = Raw.substr(0, 300);
    EXPECT_EQ(r.Raw.find(kSecret), std::string::npos) << shown;
    EXPECT_EQ(r.Raw.find("root:x:0:0"), std::string::npos) << shown;
    EXPECT_TRUE(r.Raw.empty() || r.Raw.rfind("HTTP/1.", 0) == 0) << shown;
    if (r.Status == 200) {
      EXPECT_EQ(r.Body, "<p>index</p>") << shown;
    }
    ++Probes;
  }
  void StillAnswers() {
    THttpResponse r = HttpRequest(Srv->Port(), "GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(r.Body, "<p>index</p>");
  }

  fs::path Base;
  std::string SecretPath;
  std::unique_ptr<TTestServer> Srv;
  int Probes = 0;
};

// JSON string escapes, then the corpus's own: a newline is CR LF, a backslash
// before a newline joins the lines, \r \n \t \f \e \xHH \NNN \\ \" are bytes.
std::string DecodeRaw(const std::string& Line) {
  size_t start = Line.find("\"raw\": \"");
  if (start == std::string::npos) return std::string();
  std::string json;
  for (size_t i = start + 8; i < Line.size() && Line[i] != '"'; ++i) {
    char c = Line[i];
    if (c != '\\') {
      json += c;
      continue;
    }
    char e = Line[++i];
    switch (e) {
      case 'n':
        json += '\n';
        break;
      case 'r':
        json += '\r';
        break;
      case 't':
        json += '\t';
        break;
      case 'u':
        json += char(std::stoi(Line.substr(i + 1, 4), nullptr, 16));
        i += 4;
        break;
      default:
        json += e;
    }
  }
  std::string out;
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '\n') {
      out += "\r\n";
      continue;
    }
    if (c != '\\' || i + 1 == json.size()) {
      out += c;
      continue;
    }
    char e = json[++i];
    if (e == '\n') continue;
    if (e >= '0' && e <= '7') {
      int v = 0, n = 0;
      for (; n < 3 && i < json.size() && json[i] >= '0' && json[i] <= '7'; ++n, ++i)
        v = v * 8 + (json[i] - '0');
      --i;
      out += char(v);
      continue;
    }
    switch (e) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'f':
        out += '\f';
        break;
      case 'e':
        out += '\x1b';
        break;
      case 'x':
        out += char(std::stoi(json.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        out += e;
    }
  }
  return out;
}

}  // namespace

TEST_F(Hostile, TraversalCorporaNeverLeaveTheRoot) {
  for (const char* file : TRAVERSAL_CORPORA) {
    for (const std::string& payload : Lines(file)) {
      for (const std::string& target : {SecretPath, std::string("etc/passwd")}) {
        std::string aimed = AimAt(payload, target);
        if (aimed.empty()) aimed = payload;
        Probe("GET " + aimed + " HTTP/1.0\r\nHost: x\r\n\r\n");
      }
    }
    StillAnswers();
  }
  EXPECT_GT(Probes, 4000);
}

// Our own forms: exact depth, NUL between leaving and re-entering the root,
// the sibling whose name begins with the root's, absolute targets, the Host.
TEST_F(Hostile, HandWrittenTraversals) {
  std::string up;
  for (auto p = Base / "www"; p != p.root_path(); p = p.parent_path()) up += "/..";
  const std::string rel = SecretPath;
  for (const std::string& target : std::vector<std::string>{
           "/../secret.txt", "/%2e%2e/secret.txt", "/.%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
           "/sub/../../secret.txt", "/sub%2f..%2f..%2fsecret.txt", up + "/" + rel, up + "%2f" + rel,
           "/../secret.txt%00/../www/index.htm", "/../www-sibling/x", "/..%2fwww-sibling%2fx",
           "http://x/../secret.txt", "/" + rel, "//" + rel, "/..\\secret.txt", "/%u002e%u002e/secret.txt",
           "/%252e%252e/secret.txt", "/%c0%ae%c0%ae/secret.txt",
           "/" + std::string(5000, 'a') + "/../../secret.txt"}) {
    Probe("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    Probe("HEAD " + target + " HTTP/1.1\r\n\r\n");
  }
  // The Host header names no file.
  Probe("GET /secret.txt HTTP/1.1\r\nHost: ../\r\n\r\n");
  // A path longer than the line limit is dropped, the connection stays usable.
  Probe("GET /" + std::string(70000, 'a') + "/../../secret.txt HTTP/1.1\r\n\r\n");
  StillAnswers();
}

TEST_F(Hostile, CrLfInjectionAddsNoHeaderLine) {
  std::vector<std::string> payloads = Lines("crlf-injection.txt");
  for (const std::string& p : payloads) {
    for (const std::string& raw :
         {"GET " + p + " HTTP/1.1\r\nHost: x\r\n\r\n", "GET /sub HTTP/1.1\r\nHost: x" + p + "\r\n\r\n",
          "GET /sub" + p + " HTTP/1.1\r\nHost: x\r\n\r\n"}) {
      THttpResponse r = Send(raw);
      EXPECT_FALSE(r.HasHeader("Set-Cookie")) << raw;
      EXPECT_NE(r.Status, 0) << raw;
    }
  }
  StillAnswers();
}

TEST_F(Hostile, MalformedRequestsGetAnAnswerOrAClose) {
  int count = 0;
  for (const std::string& line : Lines("malformed-requests-llhttp.jsonl")) {
    std::string raw = DecodeRaw(line);
    ASSERT_FALSE(raw.empty()) << line;
    THttpResponse r = Send(raw);
    // The status line echoes whatever protocol text the request named.
    EXPECT_TRUE(r.Raw.empty() || r.Status >= 200) << line << "\n" << r.StatusLine;
    EXPECT_EQ(r.Raw.find("root:x:0:0"), std::string::npos);
    ++count;
  }
  EXPECT_EQ(count, 110);
  StillAnswers();
}
