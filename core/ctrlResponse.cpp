/*
 * Supplies three independent pieces for building answers: the reason phrase of a status code, the
 * error page made from a template, and the head of a CGI program's output. FillErrorTemplate
 * normally copies the page once and falls back to repeated replacement where the two could differ.
 * ParseCgiAnswer walks the output line by line up to the blank line, separates the status from the
 * headers to pass on, and records where the body starts.
 */
#include "core/ctrlResponse.h"

#include <algorithm>

#include "tools/ctrlAsciiText.h"

// The views point at string literals, so they stay valid for the whole run. An unlisted code gives
// an empty phrase, not an error.
std::string_view ReasonPhrase(int Status) {
  switch (Status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Time-out";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "Request-URI Too Large";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Requested range not satisfiable";
    case 417:
      return "Expectation Failed";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Time-out";
    case 505:
      return "HTTP Version not supported";
    default:
      return "";
  }
}

namespace {

bool HasBrace(std::string_view s) {
  return s.find('{') != std::string_view::npos || s.find('}') != std::string_view::npos;
}

}  // namespace

// Only Host and Request are escaped here; the other values go into the page exactly as given, so
// the caller must supply them ready for HTML.
std::string FillErrorTemplate(std::string Page, const TErrorPageValues& V) {
  // Templates and texts share one encoding here, so nothing is converted.
  const std::string host = HtmlEscape(V.Host), request = HtmlEscape(V.Request);
  // The order matters in the fallback: a ServerName holding "{REASON}" is itself filled in,
  // because {REASON} is replaced later, while a Reason holding "{SERVER_NAME}" stays as it is.
  const std::pair<std::string_view, const std::string*> values[] = {
      {"{SERVER_ADDRESS}", &host},      {"{SERVER_SOFTWARE}", &V.SoftwareLink},
      {"{SERVER_IP}", &V.ServerAddr},   {"{SERVER_PORT}", &V.ServerPort},
      {"{SERVER_NAME}", &V.ServerName}, {"{ADMIN_MAIL}", &V.AdminMail},
      {"{REQUEST}", &request},          {"{REASON}", &V.Reason},
  };
  auto oneAfterTheOther = [&] {
    for (auto& [name, value] : values) StrReplaceAll(Page, name, *value);
    return Page;
  };
  // Replacing each placeholder everywhere, one after the other, lets a value
  // form a placeholder that a later step replaces. That takes a brace in a
  // value or a "{" opened inside another; without them one pass gives the
  // same page.
  for (auto& [name, value] : values)
    if (HasBrace(*value)) return oneAfterTheOther();

  std::string out;
  out.reserve(Page.size() + 512);
  std::string_view page(Page);
  size_t pos = 0, open = std::string_view::npos;  // open: a "{" not yet closed
  for (size_t at = page.find('{'); at != std::string_view::npos; at = page.find('{', pos)) {
    // Two "{" without a "}" between them may form a new name. In "{{ADMIN_MAIL}}" with the mail
    // "REASON", the first replacement yields "{REASON}", which the last step then fills. Braces
    // that close before the next one opens, as in style rules, stay on the single pass.
    if (open != std::string_view::npos && page.substr(open, at - open).find('}') == std::string_view::npos)
      return oneAfterTheOther();
    out.append(page.substr(pos, at - pos));
    std::string_view rest = page.substr(at);
    pos = at + 1;
    open = at;
    for (auto& [name, value] : values) {
      if (rest.substr(0, name.size()) == name) {
        out += *value;
        pos = at + name.size();
        // The placeholder's own braces are consumed and its value has none, so no "{" is left
        // open.
        open = std::string_view::npos;
        break;
      }
    }
    // Every name is longer than one character, so pos still at at + 1 means none matched; the "{"
    // is kept as plain text and the search goes on after it.
    if (pos == at + 1) out += '{';
  }
  out.append(page.substr(pos));
  return out;
}

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// A code 100-599 as the value's first word.
int StatusOf(std::string_view Value) {
  while (!Value.empty() && (Value.front() == ' ' || Value.front() == '\t')) Value.remove_prefix(1);
  // 0 means no usable code. "404 Not Found" gives 404, while "2000", "99" and "099" all give 0.
  if (Value.size() < 3 || !IsDigit(Value[0]) || !IsDigit(Value[1]) || !IsDigit(Value[2])) return 0;
  if (Value.size() > 3 && Value[3] != ' ' && Value[3] != '\t') return 0;
  int code = (Value[0] - '0') * 100 + (Value[1] - '0') * 10 + (Value[2] - '0');
  return code >= 100 && code <= 599 ? code : 0;
}

// Makes a line fit for an error message: at most 60 bytes, with control characters shown as "?" so
// that the message stays on one line.
std::string Shown(std::string_view Line) {
  std::string s(Line.substr(0, 60));
  for (char& c : s)
    if ((unsigned char)c < 0x20 || c == 0x7f) c = '?';
  return s;
}

}  // namespace

// For "Status: 404", "X-A: 1" and a blank line, each ended by LF, Status is 404, Headers is "X-A:
// 1" with CR LF, and BodyStart is 20. Valid is set only at the end; after an error, Headers may
// already hold the lines accepted before it.
TCgiHead ParseCgiAnswer(std::string_view Answer) {
  TCgiHead h;
  size_t pos = 0;
  for (;;) {
    size_t nl = Answer.find('\n', pos);
    // Every head line needs its LF, the blank one included, so output that stops before the blank
    // line is an error even if its headers are well formed.
    if (nl == std::string_view::npos) {
      h.Error = "brak pustego wiersza po nagłówkach";
      return h;
    }
    std::string_view line = Answer.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    size_t colon = line.find(':');
    // Without a colon this is the whole line, which ok then rejects. Blanks in the name are
    // refused too, so a continuation line starting with a space is an error.
    std::string_view name = line.substr(0, colon);
    bool ok = colon != std::string_view::npos && colon > 0;
    for (char c : name)
      if ((unsigned char)c <= 0x20 || (unsigned char)c >= 0x7f) ok = false;
    // A lone CR or another control character could split the line in a client.
    for (char c : line)
      if (((unsigned char)c < 0x20 && c != '\t') || c == 0x7f) ok = false;
    if (!ok) {
      h.Error = "nieprawidłowy wiersz nagłówka \"" + Shown(line) + "\"";
      return h;
    }
    std::string_view value = line.substr(colon + 1);
    if (SameText(name, "Status")) {
      h.Status = StatusOf(value);
      if (h.Status == 0) {
        h.Error = "nieprawidłowy kod w wierszu \"" + Shown(line) + "\"";
        return h;
      }
    } else if (!SameText(name, "Content-Length")) {
      h.Headers.append(line);
      // Each header is ended with CR LF here, whichever line end the program used.
      h.Headers += "\r\n";
    }
  }
  h.BodyStart = pos;
  h.Valid = true;
  return h;
}
