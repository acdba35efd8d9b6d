// Partial and conditional answers of static files: the entity tag, the HTTP
// dates a client sends back, the Range header and the preconditions. Pure
// functions over header values; no socket.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A strong entity tag, quotes included, from what changes with the content:
// the inode (a file replaced by rename), the size and the modification time
// with its nanoseconds (a rewrite within the same second).
std::string EntityTag(const struct stat& St);

// Seconds since 1970 of an HTTP date in any of its three forms (IMF-fixdate,
// RFC 850, asctime); nullopt for anything else.
std::optional<int64_t> ParseHttpDate(std::string_view Text);

// Whether the If-None-Match value Value ("*" or a list of entity tags) names
// Tag, compared weakly (W/ ignored on either side).
bool NoneMatchNames(std::string_view Value, std::string_view Tag);

// What a Range header asks of a file of Size bytes.
struct TByteRange {
  enum TKind : uint8_t {
    Whole,          // no usable single range: the whole file, 200
    Partial,        // First and Length, 206
    Unsatisfiable,  // 416 with "bytes */Size"
  };
  TKind Kind = Whole;
  uint64_t First = 0, Length = 0;
};
// A single "bytes=a-b", "a-" or "-n" clipped to the file; a header that does
// not parse, or asks for several ranges, gives Whole.
TByteRange ParseRange(std::string_view Value, uint64_t Size);

// The request headers that make an answer conditional or partial.
struct TPreconditions {
  std::string_view IfNoneMatch, IfModifiedSince, Range, IfRange;
};
// The answer of a static file for those headers.
struct TStaticAnswer {
  int Status = 200;  // 200, 206, 304 or 416
  TByteRange Range;  // for 206
};
// Validators says whether the file's validators are shown (ETag and
// Last-Modified); without them no precondition can match. Ranges apply to
// GET alone.
TStaticAnswer DecideStaticAnswer(const TPreconditions& P, bool Get, bool Validators, std::string_view Tag,
                                 int64_t ModifiedSeconds, uint64_t Size);
