// Reading a request: the request line, the known headers and the body
// that a Content-Length announces. Pure functions over bytes; no socket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TRequestLine {
  std::string Method;   // upper case
  std::string Path;     // raw, before the first "?"
  std::string Params;   // raw, after the first "?"
  std::string Version;  // upper case, "HTTP/1.0" when absent
};

// Splits a request line (without its line end). Only the space separates.
TRequestLine ParseRequestLine(std::string_view Line);

struct TRequestHeaders {
  std::string ContentType, Accept, Referer, AcceptLanguage, AcceptEncoding, UserAgent, Host, Connection,
      Authorization, Cookie;
  // The validators and the range a client asks with; a repeated header joins
  // its values with ", ", as one list.
  std::string Range, IfRange, IfNoneMatch, IfModifiedSince;
  int64_t ContentLength = 0;        // meaningful only when ContentLengthValid
  bool ContentLengthValid = false;  // a non-negative decimal number was given
};

// Stores the value of a known header line (without its line end); others are ignored.
void ParseHeaderLine(std::string_view Line, TRequestHeaders& Headers);

// A line as received, without its LF and the CR before it.
std::string_view StripLineEnd(std::string_view Line);

// The reader of one connection: lines in, a complete header block out.
class TRequestReader {
 public:
  enum TState : uint8_t { rsRequestLine = 0, rsHeaders = 1, rsComplete = 2 };

  // Takes one received line with its line end; true when it was the blank line
  // that ends the header block. Not to be called once complete.
  bool Line(std::string_view Line);
  void Reset() { FState = rsRequestLine; }

  TState State() const { return FState; }
  // The bytes its texts hold: what a client's head costs while it is read.
  size_t Held() const;
  const TRequestLine& Request() const { return FRequest; }
  const TRequestHeaders& Headers() const { return FHeaders; }
  TRequestLine& Request() { return FRequest; }

 private:
  TState FState = rsRequestLine;
  TRequestLine FRequest;
  TRequestHeaders FHeaders;
};

// The posted data of a request without a usable Content-Length: the bytes that
// came with the header block, up to a zero byte, with leading CR, LF and spaces
// dropped and control characters and spaces trimmed from both ends.
std::string TrimPostedData(std::string_view Rest);

// True when Text holds a byte below 32 or 127; a tab passes when TabAllowed, as
// it may inside a header value.
bool HasControlChar(std::string_view Text, bool TabAllowed = false);
