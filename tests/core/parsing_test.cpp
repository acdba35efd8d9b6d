// The pure pieces of the core: request reading, path mapping, response pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/ctrlPaths.h"
#include "core/ctrlRequest.h"
#include "core/ctrlResponse.h"
#include "platform/ctrlMime.h"
#include "platform/ctrlSocket.h"
#include "tools/ctrlAsciiText.h"

// Pins the exact outputs of the request, path, response and MIME helpers with literal inputs, odd
// ones included, so a change in tolerance shows up as a failed row. Request bytes take the longest
// path here: ReadInPieces appends them to a TLineBuffer, hands finished lines to a TRequestReader
// and stops once that reports the end of the headers, which leaves the body in the buffer. The
// split test then compares random cuts with the unsplit bytes. The template test compares in the
// same way, against a plain reference written beside it.
TEST(RequestLine, Table) {
  struct {
    const char* Line;
    // Upper-cased as a whole token, which is why the tab row expects "GET\t/X" with a capital X.
    const char* Method;
    const char* Path;
    // Everything after the first question mark, so "/q?a=1?b=2" gives "a=1?b=2".
    const char* Params;
    // Upper-cased too, and HTTP/1.0 when the line has no third token.
    const char* Version;
  } cases[] = {
      {"get /a%20b?x=1 http/1.1", "GET", "/a%20b", "x=1", "HTTP/1.1"},
      {"GET /only", "GET", "/only", "", "HTTP/1.0"},
      {"GET   /spaces    HTTP/1.1", "GET", "/spaces", "", "HTTP/1.1"},
      {"GET /q?a=1?b=2 HTTP/1.0", "GET", "/q", "a=1?b=2", "HTTP/1.0"},
      {"", "", "", "", "HTTP/1.0"},
      {"POST", "POST", "", "", "HTTP/1.0"},
      // Only the space separates: a tab stays inside the token.
      {"GET\t/x HTTP/1.1", "GET\t/X", "HTTP/1.1", "", "HTTP/1.0"},
  };
  for (auto& c : cases) {
    TRequestLine r = ParseRequestLine(c.Line);
    EXPECT_EQ(r.Method, c.Method) << c.Line;
    EXPECT_EQ(r.Path, c.Path) << c.Line;
    EXPECT_EQ(r.Params, c.Params) << c.Line;
    EXPECT_EQ(r.Version, c.Version) << c.Line;
  }
}

// One header record is reused on purpose: an ignored line has to leave the value set by an earlier
// line untouched, so the order of the calls matters.
TEST(HeaderLine, KnownNamesValuesAndIgnoredLines) {
  TRequestHeaders h;
  ParseHeaderLine("host:   example.org  ", h);
  EXPECT_EQ(h.Host, "example.org  ");  // leading blanks go, trailing ones stay
  ParseHeaderLine("Host : other", h);  // a space before the colon: not the Host header
  EXPECT_EQ(h.Host, "example.org  ");
  // A repeated header replaces the earlier value; it is not appended to it.
  ParseHeaderLine("Host:second", h);
  EXPECT_EQ(h.Host, "second");
  ParseHeaderLine("Accept-Language: pl", h);  // not taken for Accept
  EXPECT_EQ(h.AcceptLanguage, "pl");
  EXPECT_EQ(h.Accept, "");
  ParseHeaderLine("USER-AGENT: t/1", h);
  EXPECT_EQ(h.UserAgent, "t/1");
  ParseHeaderLine("Cookie a=b", h);  // no colon
  EXPECT_EQ(h.Cookie, "");

  ParseHeaderLine("Content-Length: 12", h);
  EXPECT_EQ(h.ContentLength, 12);
  EXPECT_TRUE(h.ContentLengthValid);
  ParseHeaderLine("Content-length: abc", h);  // keeps the earlier value
  EXPECT_EQ(h.ContentLength, 12);
  // A new record is needed here, because the other one already holds a valid 12 and would hide
  // what a bad number does on its own.
  TRequestHeaders fresh;
  // The number has to fill the whole value: "12x" is refused, not read as 12.
  ParseHeaderLine("Content-Length: 12x", fresh);
  EXPECT_EQ(fresh.ContentLength, 0);
  EXPECT_FALSE(fresh.ContentLengthValid);
  ParseHeaderLine("Content-Length: -5", fresh);
  EXPECT_FALSE(fresh.ContentLengthValid);
}

namespace {

// Requests and Headers grow in pairs and hold at most one entry each; an empty vector means the
// header block never ended.
struct TReadResult {
  std::vector<TRequestLine> Requests;
  std::vector<TRequestHeaders> Headers;
  std::string Rest;
};

// Feeds Bytes through line mode and the reader in the given pieces.
TReadResult ReadInPieces(const std::string& Bytes, const std::vector<size_t>& Cuts) {
  TReadResult out;
  TLineBuffer buf;
  TRequestReader reader;
  std::string line;
  size_t from = 0;
  bool done = false;
  // Runs once more than there are cuts, the last piece reaching to the end. Cuts {3, 10} on 50
  // bytes give 0-3, 3-10 and 10-50. The cuts must ascend and stay within Bytes, or the unsigned
  // length to - from wraps around.
  for (size_t i = 0; i <= Cuts.size(); ++i) {
    size_t to = i < Cuts.size() ? Cuts[i] : Bytes.size();
    buf.Append(std::string_view(Bytes).substr(from, to - from));
    from = to;
    // Testing done first keeps NextLine away from the body; otherwise a body line such as
    // "body\r\n" would be taken out of the buffer and be missing from Rest.
    while (!done && buf.NextLine(line)) {
      if (reader.Line(line)) {
        out.Requests.push_back(reader.Request());
        out.Headers.push_back(reader.Headers());
        done = true;  // the connection leaves line mode here
      }
    }
  }
  out.Rest = std::string(buf.Rest());
  return out;
}

}  // namespace

TEST(RequestReader, AnySplitOfTheBytesReadsTheSameRequest) {
  const std::vector<std::string> inputs = {
      "GET /a%20b?x=1 HTTP/1.1\r\nHost: h\r\nCookie: c=1\r\nContent-Length: 3\r\n\r\nabc",
      "POST /f HTTP/1.0\nhost: h\nContent-type: text/plain\n\nbody\r\nmore",
      "\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET /" + std::string(70000, 'A') + " HTTP/1.1\r\nGET /after HTTP/1.1\r\nHost: h\r\n\r\n",
  };
  // The fixed seed gives the same cuts on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (const std::string& in : inputs) {
    TReadResult whole = ReadInPieces(in, {});
    // Has to be an ASSERT, since the comparisons below index element 0.
    ASSERT_EQ(whole.Requests.size(), 1u);
    for (int round = 0; round < 200; ++round) {
      std::vector<size_t> cuts;
      size_t n = rng() % 12;
      // The + 1 allows a cut at the very end. Equal cuts, or a cut at 0, produce empty pieces, so
      // appending nothing is covered as well.
      for (size_t i = 0; i < n; ++i) cuts.push_back(rng() % (in.size() + 1));
      std::sort(cuts.begin(), cuts.end());
      TReadResult split = ReadInPieces(in, cuts);
      ASSERT_EQ(split.Requests.size(), 1u);
      EXPECT_EQ(split.Requests[0].Method, whole.Requests[0].Method);
      // Compared as a bool so that a failure does not print a path that may be 70000 characters
      // long.
      EXPECT_TRUE(split.Requests[0].Path == whole.Requests[0].Path) << "split " << round;
      EXPECT_EQ(split.Requests[0].Params, whole.Requests[0].Params);
      EXPECT_EQ(split.Headers[0].Host, whole.Headers[0].Host);
      EXPECT_EQ(split.Headers[0].ContentLength, whole.Headers[0].ContentLength);
      EXPECT_EQ(split.Rest, whole.Rest);
    }
  }
  // What the table above relies on.
  TReadResult r = ReadInPieces(inputs[0], {});
  // Literal values are needed besides the comparison, which would also pass if split and whole
  // reading were wrong in the same way.
  EXPECT_EQ(r.Requests[0].Path, "/a%20b");
  EXPECT_EQ(r.Headers[0].Cookie, "c=1");
  EXPECT_EQ(r.Rest, "abc");
  r = ReadInPieces(inputs[1], {});
  EXPECT_EQ(r.Headers[0].ContentType, "text/plain");
  // The line end inside the body survives because line mode stopped at the blank line.
  EXPECT_EQ(r.Rest, "body\r\nmore");
  r = ReadInPieces(inputs[2], {});
  EXPECT_EQ(r.Requests[0].Method, "");  // the empty first line is the request line
  // The over-long line is dropped whole; the next line is the request line.
  r = ReadInPieces(inputs[3], {});
  EXPECT_EQ(r.Requests[0].Path, "/after");
}

TEST(LineBuffer, OverLongLineKeepsMemoryBounded) {
  TLineBuffer buf;
  std::string line;
  std::string chunk(16384, 'x');
  for (int i = 0; i < 200; ++i) {  // 3 MiB without a line end
    buf.Append(chunk);
    EXPECT_FALSE(buf.NextLine(line));
    // The buffer may hold the limit plus the newest chunk, so the excess must be dropped while the
    // line end is still awaited.
    EXPECT_LE(buf.Rest().size(), TLineBuffer::LineLimit + chunk.size());
  }
  // "tail\n" ends the over-long line and disappears with it, so the first line handed out is the
  // GET, with its own "\n" still attached.
  buf.Append("tail\nGET / HTTP/1.0\n");
  ASSERT_TRUE(buf.NextLine(line));
  EXPECT_EQ(line, "GET / HTTP/1.0\n");
}

TEST(PostedData, WithoutContentLengthTheBytesAfterTheBlankLineAreTrimmed) {
  EXPECT_EQ(TrimPostedData(""), "");
  EXPECT_EQ(TrimPostedData("a=1"), "a=1");
  EXPECT_EQ(TrimPostedData("\r\n \r\na=1 \t\r\n"), "a=1");
  // The explicit length 7 carries the zero byte into the string; the data is cut there.
  EXPECT_EQ(TrimPostedData(std::string("a=1\0b=2", 7)), "a=1");
}

TEST(Paths, MapDocumentDecodesTheWholeJoinedText) {
  EXPECT_EQ(MapDocument("/srv/www", "/a%20b"), "/srv/www/a b");
  EXPECT_EQ(MapDocument("/srv/www", "rel"), "/srv/www/rel");
  // The escaped slash becomes a real one and the ".." is left in place. Resolving it is FullPath's
  // work, and InsideRoot judges the result.
  EXPECT_EQ(MapDocument("/srv/www", "/..%2fetc"), "/srv/www/../etc");
  // The root is decoded along with the target, so a percent sequence in a folder's own name
  // changes it: %41 becomes A.
  EXPECT_EQ(MapDocument("/srv/w%41w", "/x"), "/srv/wAw/x");
  // Ten characters up to the "a", then the zero byte and "b", make 12; the decoded zero byte does
  // not end the path.
  EXPECT_EQ(MapDocument("/srv/www", "/a%00b"), std::string("/srv/www/a\0b", 12));
}

TEST(Paths, FullPathIsLexical) {
  struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"/a/b/../c", "/a/c"}, {"/a/./b//c", "/a/b/c"}, {"/a/b/", "/a/b/"},
      {"/../../x", "/x"},    {"/a/..", "/"},          {"/", "/"},
      {"/a/b/..//", "/a/"},
  };
  // Going up from the root stays at the root, and a trailing slash is kept. In "/a/b/..//" the
  // ".." removes b and the doubled slash shrinks to one, giving "/a/".
  for (auto& c : cases) EXPECT_EQ(FullPath(c.In, "/cwd"), c.Out) << c.In;
  EXPECT_EQ(FullPath("rel/../x", "/cwd"), "/cwd/x");
  // An over-long path yields an empty string, which InsideRoot refuses.
  EXPECT_EQ(FullPath("/" + std::string(5000, 'a'), "/"), "");
}

TEST(Paths, InsideRootIsExactAndRespectsNameBoundaries) {
  EXPECT_TRUE(InsideRoot("/x/www", "/x/www"));
  EXPECT_TRUE(InsideRoot("/x/www/a", "/x/www/"));
  // A bare prefix comparison would accept this one; after the root, the path must end or go on
  // with a slash.
  EXPECT_FALSE(InsideRoot("/x/www2/a", "/x/www"));
  EXPECT_FALSE(InsideRoot("/x/WWW/a", "/x/www"));
  EXPECT_FALSE(InsideRoot("/x/secret", "/x/www"));
  EXPECT_FALSE(InsideRoot("", "/x/www"));
  EXPECT_TRUE(InsideRoot("/etc/passwd", "/"));
}

TEST(Paths, DefaultDocumentsSplit) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitDefaultDocuments("index.htm;index.html"), (V{"index.htm", "index.html"}));
  // Empty names in the middle are kept, whereas a final semicolon adds none.
  EXPECT_EQ(SplitDefaultDocuments("a;;b"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitDefaultDocuments("a;"), (V{"a"}));
  EXPECT_EQ(SplitDefaultDocuments(""), V{});
  EXPECT_EQ(SplitDefaultDocuments(" a ; b"), (V{" a ", " b"}));
}

TEST(Paths, FileExtension) {
  EXPECT_EQ(FileExtension("/a/b.HTM"), ".HTM");
  EXPECT_EQ(FileExtension("/a.d/b"), "");
  EXPECT_EQ(FileExtension("/a/b.tar.gz"), ".gz");
}

TEST(Response, ReasonPhrases) {
  EXPECT_EQ(ReasonPhrase(200), "OK");
  EXPECT_EQ(ReasonPhrase(408), "Request Time-out");
  EXPECT_EQ(ReasonPhrase(414), "Request-URI Too Large");
  EXPECT_EQ(ReasonPhrase(416), "Requested range not satisfiable");
  EXPECT_EQ(ReasonPhrase(504), "Gateway Time-out");
  EXPECT_EQ(ReasonPhrase(505), "HTTP Version not supported");
  // A code without a phrase gives an empty string, not the phrase of its class: 299 does not
  // become "OK".
  EXPECT_EQ(ReasonPhrase(306), "");
  EXPECT_EQ(ReasonPhrase(299), "");
  EXPECT_EQ(ReasonPhrase(418), "");
}

TEST(Response, TemplateEscapesOnlyTheClientsValues) {
  TErrorPageValues v;
  v.Host = "<script>\"&";
  v.Request = "/a<b>";
  v.SoftwareLink = "<a href=\"h\">S</a>";
  v.Reason = "nieznana";
  std::string page = FillErrorTemplate("{SERVER_ADDRESS}|{REQUEST}|{SERVER_SOFTWARE}|{REASON}|{REASON}", v);
  EXPECT_EQ(page, "&lt;script&gt;&quot;&amp;|/a&lt;b&gt;|<a href=\"h\">S</a>|nieznana|nieznana");
}

// Filled in one pass where that cannot differ from replacing the placeholders
// one after the other, everywhere; the reference does the latter.
TEST(Response, TemplateFillEqualsReplacingOneAfterTheOther) {
  // The order of these steps is part of the expected result, since each one also searches the
  // values put in before it.
  auto reference = [](std::string page, const TErrorPageValues& v) {
    StrReplaceAll(page, "{SERVER_ADDRESS}", HtmlEscape(v.Host));
    StrReplaceAll(page, "{SERVER_SOFTWARE}", v.SoftwareLink);
    StrReplaceAll(page, "{SERVER_IP}", v.ServerAddr);
    StrReplaceAll(page, "{SERVER_PORT}", v.ServerPort);
    StrReplaceAll(page, "{SERVER_NAME}", v.ServerName);
    StrReplaceAll(page, "{ADMIN_MAIL}", v.AdminMail);
    StrReplaceAll(page, "{REQUEST}", HtmlEscape(v.Request));
    StrReplaceAll(page, "{REASON}", v.Reason);
    return page;
  };
  const char* pages[] = {
      "p { color: red } <b>{SERVER_ADDRESS}</b>{REQUEST}{REASON}{ADMIN_MAIL}{SERVER_IP}:{SERVER_PORT}{",
      "{{SERVER_ADDRESS}}",
      "{SERVER_{REASON}",
      "a{b{REASON}c}d",
      "{SERVER_NAME}{SERVER_SOFTWARE}}{",
  };
  // Values that look like parts of placeholders: "{{SERVER_ADDRESS}}" with host "REQUEST" turns
  // into "{REQUEST}", which a later step fills with the request.
  const char* hosts[] = {"example.org", "REQUEST", "{REQUEST}", "}", "<{REASON}>"};
  for (const char* page : pages) {
    for (const char* host : hosts) {
      for (const char* name : {"srv", "IP}"}) {
        TErrorPageValues v;
        v.Host = host;
        v.Request = "/a?b=<c>";
        v.Reason = "nieznana";
        v.ServerName = name;
        v.SoftwareLink = "<a>S</a>";
        EXPECT_EQ(FillErrorTemplate(page, v), reference(page, v)) << page << " / " << host << " / " << name;
      }
    }
  }
}

TEST(Response, CgiAnswerHead) {
  struct {
    std::string Answer;
    int Status;           // 0: not a CGI answer
    // Line ends become CRLF, while Status and Content-Length lines are taken out in any letter
    // case. Only the full name counts, so X-Upstream-Status stays.
    std::string Headers;  // the program's lines as they go out
    std::string Body;
  } cases[] = {
      {"Content-Type: text/plain\r\n\r\nhello", 200, "Content-Type: text/plain\r\n", "hello"},
      {"Content-Type: text/plain\n\nhello\n", 200, "Content-Type: text/plain\r\n", "hello\n"},
      {"A: 1\r\nB: 2\n\r\nx\r\n\r\ny", 200, "A: 1\r\nB: 2\r\n", "x\r\n\r\ny"},
      {"Status: 404 Not Found\r\nX: 1\r\n\r\nnope", 404, "X: 1\r\n", "nope"},
      {"X: 1\nstatus:302\n\n", 302, "X: 1\r\n", ""},
      {"STATUS: 204\r\n\r\n", 204, "", ""},
      {"Status: 599 x\n\n", 599, "", ""},
      {"X-Upstream-Status: 503\nContent-Length: 999\ncontent-length: 1\n\nab", 200,
       "X-Upstream-Status: 503\r\n", "ab"},
      {"\r\nonly a body", 200, "", "only a body"},
      {"Status: abc\r\n\r\nx", 0, "", ""},
      {"Status: 000\r\n\r\nx", 0, "", ""},
      {"Status: 1234\r\n\r\nx", 0, "", ""},
      {"Status: 600\r\n\r\nx", 0, "", ""},
      {"Status: 99\r\n\r\nx", 0, "", ""},
      {"Status:\r\n\r\nx", 0, "", ""},
      {"no header block", 0, "", ""},
      {"X: 1\r\n", 0, "", ""},
      {"", 0, "", ""},
      {"just words\n\nbody", 0, "", ""},
      {"X: a\rSet-Cookie: s=1\r\n\r\n", 0, "", ""},
      {" X: folded\r\n\r\n", 0, "", ""},
      {": no name\r\n\r\n", 0, "", ""},
  };
  for (auto& c : cases) {
    TCgiHead h = ParseCgiAnswer(c.Answer);
    // Status 0 can mark a refusal because "Status: 000" is itself refused.
    EXPECT_EQ(h.Valid, c.Status != 0) << c.Answer;
    if (!h.Valid) {
      EXPECT_FALSE(h.Error.empty()) << c.Answer;
      continue;
    }
    EXPECT_EQ(h.Status, c.Status) << c.Answer;
    EXPECT_EQ(h.Headers, c.Headers) << c.Answer;
    // BodyStart is an offset into the untouched answer, just past the blank line. For "X:
    // 1\nstatus:302\n\n" it is 17, the full length, and the body is empty.
    EXPECT_EQ(c.Answer.substr(h.BodyStart), c.Body) << c.Answer;
  }
}

TEST(Mime, SystemListFirstThenOwnTable) {
  EXPECT_EQ(MimeType(".HTM"), "text/html");
  EXPECT_EQ(MimeType(".png"), "image/png");  // only the system list knows it
  EXPECT_EQ(MimeType(""), "application/binary");
  EXPECT_EQ(MimeType(".no-such-ext"), "application/binary");
  // The own table is searched with or without the leading dot and in any letter case.
  EXPECT_EQ(FallbackMimeType("JPEG"), "image/jpeg");
  EXPECT_EQ(FallbackMimeType(".bmp"), "image/bmp");
  // Shows that the image/png above cannot come from the own table.
  EXPECT_EQ(FallbackMimeType("png"), "application/binary");
}
