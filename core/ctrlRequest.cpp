/*
 * Turns the received lines of a request head into a request line and a set of known header values.
 * TRequestReader::Line strips each line end, hands the first line to ParseRequestLine and the
 * following ones to ParseHeaderLine, and reports completion at the blank line. The next request on
 * the connection needs a Reset first, because a complete reader ignores further lines.
 * TrimPostedData and HasControlChar are separate helpers that do not touch the reader.
 */
#include "core/ctrlRequest.h"

#include <charconv>

#include "tools/ctrlAsciiText.h"

namespace {

// Cuts the next space-separated token off Rest, skipping spaces before it.
std::string_view NextToken(std::string_view& Rest) {
  while (!Rest.empty() && Rest.front() == ' ') Rest.remove_prefix(1);
  size_t sp = Rest.find(' ');
  std::string_view tok = Rest.substr(0, sp);
  // The space that ended the token stays in Rest; the next call skips it.
  Rest.remove_prefix(sp == std::string_view::npos ? Rest.size() : sp);
  return tok;
}

}  // namespace

TRequestLine ParseRequestLine(std::string_view Line) {
  TRequestLine r;
  // The method ends at the first space, with no skipping before it. "get /a?x=1?y HTTP/1.1" gives
  // GET, path "/a", params "x=1?y" and version "HTTP/1.1"; words after the version are ignored.
  size_t sp = Line.find(' ');
  r.Method = UpperCase(Line.substr(0, sp));
  std::string_view rest = sp == std::string_view::npos ? std::string_view() : Line.substr(sp);
  std::string_view target = NextToken(rest);
  size_t q = target.find('?');
  r.Path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.Params = std::string(target.substr(q + 1));
  r.Version = std::string(TrimView(UpperCase(NextToken(rest))));
  if (r.Version.empty()) r.Version = "HTTP/1.0";
  return r;
}

void ParseHeaderLine(std::string_view Line, TRequestHeaders& H) {
  size_t colon = Line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = Line.substr(colon + 1);
  // Blanks before a value are spaces or tabs alike.
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);

  // Each name carries its colon, so "Accept:" cannot be taken for the start of "Accept-Language:".
  // A null Field marks the content length, which is a number and not a text.
  struct TKnown {
    std::string_view Name;
    std::string TRequestHeaders::*Field;
    bool Joined = false;
  };
  // The first match in this order wins; the content length is handled apart.
  static const TKnown kKnown[] = {
      {"Content-type:", &TRequestHeaders::ContentType},
      {"Content-length:", nullptr},
      {"Accept:", &TRequestHeaders::Accept},
      {"Referer:", &TRequestHeaders::Referer},
      {"Accept-Language:", &TRequestHeaders::AcceptLanguage},
      {"Accept-Encoding:", &TRequestHeaders::AcceptEncoding},
      {"User-Agent:", &TRequestHeaders::UserAgent},
      {"Host:", &TRequestHeaders::Host},
      {"Connection:", &TRequestHeaders::Connection},
      {"Authorization:", &TRequestHeaders::Authorization},
      {"Cookie:", &TRequestHeaders::Cookie},
      {"Range:", &TRequestHeaders::Range, true},
      {"If-Range:", &TRequestHeaders::IfRange, true},
      {"If-None-Match:", &TRequestHeaders::IfNoneMatch, true},
      {"If-Modified-Since:", &TRequestHeaders::IfModifiedSince, true},
  };
  for (const TKnown& k : kKnown) {
    if (!StartsWithText(Line, k.Name)) continue;
    if (k.Field) {
      std::string& field = H.*k.Field;
      if (k.Joined && !field.empty()) {
        field += ", ";
        field += value;
      } else {
        // For a header that is not Joined, a repeated line replaces the earlier value.
        field = std::string(value);
      }
      return;
    }
    // A value that is not a whole number leaves the length as it was.
    std::string_view v = TrimView(value);
    int64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole value must be consumed, so "12abc" is refused, as is a number too large for
    // int64_t. "-5" does parse: it is stored, but with ContentLengthValid false.
    if (!v.empty() && ec == std::errc() && end == v.data() + v.size()) {
      H.ContentLength = n;
      H.ContentLengthValid = n >= 0;
    }
    return;
  }
}

std::string_view StripLineEnd(std::string_view Line) {
  if (!Line.empty() && Line.back() == '\n') {
    Line.remove_suffix(1);
    // A CR is dropped only together with an LF, and only one of them, so a CR elsewhere stays part
    // of the line.
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  }
  return Line;
}

bool TRequestReader::Line(std::string_view Raw) {
  std::string_view line = StripLineEnd(Raw);
  if (FState == rsRequestLine) {
    // Headers are cleared here and not in Reset, so the previous request's values remain readable
    // until the next request line arrives.
    FHeaders = TRequestHeaders();
    FRequest = ParseRequestLine(line);
    FState = rsHeaders;
    return false;
  }
  if (FState != rsHeaders) return false;
  if (!line.empty()) {
    ParseHeaderLine(line, FHeaders);
    return false;
  }
  FState = rsComplete;
  return true;
}

// Sums text lengths, not allocated capacity. A new text field in TRequestHeaders has to be added
// to this list to be counted.
size_t TRequestReader::Held() const {
  const TRequestLine& r = FRequest;
  const TRequestHeaders& h = FHeaders;
  size_t n = r.Method.size() + r.Path.size() + r.Params.size() + r.Version.size();
  for (const std::string* s :
       {&h.ContentType, &h.Accept, &h.Referer, &h.AcceptLanguage, &h.AcceptEncoding, &h.UserAgent, &h.Host,
        &h.Connection, &h.Authorization, &h.Cookie, &h.Range, &h.IfRange, &h.IfNoneMatch, &h.IfModifiedSince})
    n += s->size();
  return n;
}

std::string TrimPostedData(std::string_view Rest) {
  // The cut comes before the trimming, so blanks just ahead of the zero byte become the end and
  // are trimmed too: CR LF "a=1 " followed by a zero byte gives "a=1".
  size_t zero = Rest.find('\0');
  if (zero != std::string_view::npos) Rest = Rest.substr(0, zero);
  while (!Rest.empty() && (Rest.front() == '\r' || Rest.front() == '\n' || Rest.front() == ' '))
    Rest.remove_prefix(1);
  return std::string(TrimView(Rest));
}

bool HasControlChar(std::string_view Text, bool TabAllowed) {
  // The casts matter where char is signed: bytes from 128 up, as in UTF-8 text, would otherwise be
  // negative and count as below 32.
  for (char c : Text)
    if ((uint8_t(c) < 32 && !(TabAllowed && c == '\t')) || uint8_t(c) == 127) return true;
  return false;
}
