/*
 * Decides how a static file is answered from the conditional and range headers of a request.
 * DecideStaticAnswer settles 304 first, through NoneMatchNames or ParseHttpDate, then checks
 * If-Range, and only then lets ParseRange tell the whole file from 206 and 416. The parsers move a
 * string_view cursor with small Take helpers that cut what they recognise off its front, so calls
 * chain with && and stop at the first mismatch. No state is kept between calls.
 */
#include "core/ctrlRanges.h"

#include <charconv>

#include "tools/ctrlAsciiText.h"

namespace {

void AppendHex(std::string& Out, uint64_t Value) {
  // 16 digits hold the largest 64-bit value in base 16, so to_chars cannot run out of room and ec
  // needs no check.
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, 16);
  Out.append(buf, end);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

std::string_view TrimBlanks(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.remove_suffix(1);
  return S;
}

// Reads the decimal number at the front of S; more digits than fit saturate.
// False when S does not start with a digit.
bool TakeNumber(std::string_view& S, uint64_t& Value) {
  if (S.empty() || !IsDigit(S.front())) return false;
  Value = 0;
  while (!S.empty() && IsDigit(S.front())) {
    uint64_t d = uint64_t(S.front() - '0');
    // The limit is tested before multiplying, so nothing wraps: 1844674407370955161 followed by 5
    // gives exactly UINT64_MAX, followed by 6 it saturates. Once saturated the value stays there
    // while the remaining digits are still consumed.
    Value = Value > (UINT64_MAX - d) / 10 ? UINT64_MAX : Value * 10 + d;
    S.remove_prefix(1);
  }
  return true;
}

// Exactly Count digits at the front of S.
bool TakeDigits(std::string_view& S, size_t Count, int& Value) {
  if (S.size() < Count) return false;
  Value = 0;
  for (size_t i = 0; i < Count; ++i) {
    if (!IsDigit(S[i])) return false;
    Value = Value * 10 + (S[i] - '0');
  }
  S.remove_prefix(Count);
  return true;
}

bool Take(std::string_view& S, std::string_view Literal) {
  if (S.substr(0, Literal.size()) != Literal) return false;
  S.remove_prefix(Literal.size());
  return true;
}

bool TakeMonth(std::string_view& S, int& Month) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (S.size() < 3) return false;
  for (int m = 0; m < 12; ++m) {
    // Comparing only at multiples of 3 keeps a match from straddling two names. "Nov" is found at
    // m = 10, offset 30, and gives 11. Case matters.
    if (S.substr(0, 3) == kMonths.substr(size_t(m) * 3, 3)) {
      Month = m + 1;
      S.remove_prefix(3);
      return true;
    }
  }
  return false;
}

// "hh:mm:ss"
bool TakeTime(std::string_view& S, int& H, int& M, int& Sec) {
  return TakeDigits(S, 2, H) && Take(S, ":") && TakeDigits(S, 2, M) && Take(S, ":") && TakeDigits(S, 2, Sec);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t Y, int M, int D) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe
  // 135080; 4 * 146097 + 135080 - 719468 is 0.
  Y -= M <= 2;
  const int64_t era = (Y >= 0 ? Y : Y - 399) / 400;
  const int64_t yoe = Y - era * 400;
  const int64_t doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The quoted tag at the front of S with an optional "W/" before it, which
// lands in Weak; false when none is there.
bool TakeEntityTag(std::string_view& S, std::string_view& Tag, bool& Weak) {
  // The "W/" is consumed even when no quoted tag follows, so a caller that needs the text again
  // after a failure must pass a copy.
  Weak = Take(S, "W/");
  if (S.empty() || S.front() != '"') return false;
  size_t close = S.find('"', 1);
  if (close == std::string_view::npos) return false;
  // Both quotes stay in Tag, which therefore compares directly with what EntityTag builds.
  Tag = S.substr(0, close + 1);
  S.remove_prefix(close + 1);
  return true;
}

}  // namespace

// The separators keep neighbouring fields from running together: inode 255, size 4096 and time 16
// s 10 ns give "ff-1000-10.a", quotes included.
std::string EntityTag(const struct stat& St) {
  std::string s = "\"";
  s.reserve(48);
  AppendHex(s, uint64_t(St.st_ino));
  s += '-';
  AppendHex(s, uint64_t(St.st_size));
  s += '-';
  AppendHex(s, uint64_t(St.st_mtim.tv_sec));
  s += '.';
  AppendHex(s, uint64_t(St.st_mtim.tv_nsec));
  s += '"';
  return s;
}

std::optional<int64_t> ParseHttpDate(std::string_view S) {
  S = TrimBlanks(S);
  size_t letters = 0;
  // The weekday is only measured, not checked against the date; its length and the characters
  // after it choose among the three forms.
  while (letters < S.size() &&
         ((S[letters] >= 'A' && S[letters] <= 'Z') || (S[letters] >= 'a' && S[letters] <= 'z')))
    ++letters;
  if (letters < 3) return std::nullopt;
  S.remove_prefix(letters);
  int year = 0, month = 0, day = 0, h = 0, m = 0, sec = 0;
  if (letters == 3 && Take(S, ", ")) {
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
    if (!(TakeDigits(S, 2, day) && Take(S, " ") && TakeMonth(S, month) && Take(S, " ") &&
          TakeDigits(S, 4, year) && Take(S, " ") && TakeTime(S, h, m, sec) && Take(S, " GMT") && S.empty()))
      return std::nullopt;
  } else if (letters == 3 && Take(S, " ")) {
    // asctime: "Sun Nov  6 08:49:37 1994"
    if (!(TakeMonth(S, month) && Take(S, " "))) return std::nullopt;
    // asctime pads a one-digit day with a second space, so "Nov  6" and "Nov 16" both arrive at
    // the digits here.
    if (!S.empty() && S.front() == ' ') S.remove_prefix(1);
    if (!S.empty() && IsDigit(S.front()) && (S.size() < 2 || !IsDigit(S[1]))) {
      if (!TakeDigits(S, 1, day)) return std::nullopt;
    } else if (!TakeDigits(S, 2, day)) {
      return std::nullopt;
    }
    if (!(Take(S, " ") && TakeTime(S, h, m, sec) && Take(S, " ") && TakeDigits(S, 4, year) && S.empty()))
      return std::nullopt;
  } else if (Take(S, ", ")) {
    // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year before 70
    // belongs to this century.
    if (!(TakeDigits(S, 2, day) && Take(S, "-") && TakeMonth(S, month) && Take(S, "-") &&
          TakeDigits(S, 2, year) && Take(S, " ") && TakeTime(S, h, m, sec) && Take(S, " GMT") && S.empty()))
      return std::nullopt;
    year += year < 70 ? 2000 : 1900;
  } else {
    return std::nullopt;
  }
  // Second 60 is let through for a leap second and counts as the first second of the next minute.
  if (day < 1 || day > 31 || h > 23 || m > 59 || sec > 60) return std::nullopt;
  // "Sun, 06 Nov 1994 08:49:37 GMT" is day 9075 and second 31777 of that day, giving 784111777.
  return DaysFromCivil(year, month, day) * 86400 + h * 3600 + m * 60 + sec;
}

bool NoneMatchNames(std::string_view Value, std::string_view Tag) {
  Value = TrimBlanks(Value);
  if (Value == "*") return true;
  if (Tag.substr(0, 2) == "W/") Tag.remove_prefix(2);
  for (;;) {
    while (!Value.empty() && (Value.front() == ' ' || Value.front() == '\t' || Value.front() == ','))
      Value.remove_prefix(1);
    std::string_view tag;
    bool weak = false;
    // This ends the loop both at the end of the list and at the first malformed entry; tags before
    // that entry have already been compared.
    if (!TakeEntityTag(Value, tag, weak)) return false;
    if (tag == Tag) return true;
  }
}

TByteRange ParseRange(std::string_view Value, uint64_t Size) {
  TByteRange r;
  size_t eq = Value.find('=');
  if (eq == std::string_view::npos || !SameText(TrimBlanks(Value.substr(0, eq)), "bytes")) return r;
  std::string_view spec = TrimBlanks(Value.substr(eq + 1));
  if (spec.find(',') != std::string_view::npos) return r;
  // last starts at the maximum so that the open form "a-" falls under the same clipping as an end
  // beyond the file.
  uint64_t first = 0, last = UINT64_MAX;
  if (Take(spec, "-")) {
    uint64_t suffix = 0;
    if (!TakeNumber(spec, suffix) || !spec.empty()) return r;
    if (suffix == 0 || Size == 0) {
      r.Kind = TByteRange::Unsatisfiable;
      return r;
    }
    r.Kind = TByteRange::Partial;
    // With Size 1000, "-200" gives First 800 and Length 200, while "-5000" gives the whole 1000
    // bytes from 0, still as Partial.
    r.Length = suffix < Size ? suffix : Size;
    r.First = Size - r.Length;
    return r;
  }
  if (!TakeNumber(spec, first) || !Take(spec, "-")) return r;
  if (!spec.empty() && (!TakeNumber(spec, last) || !spec.empty() || last < first)) return r;
  // This also catches every range on an empty file, so Size - 1 below cannot wrap.
  if (first >= Size) {
    r.Kind = TByteRange::Unsatisfiable;
    return r;
  }
  if (last > Size - 1) last = Size - 1;
  r.Kind = TByteRange::Partial;
  r.First = first;
  // Both ends are inclusive. For Size 1000, "900-" is clipped to 900-999 and gives 100 bytes;
  // "0-0" gives 1.
  r.Length = last - first + 1;
  return r;
}

namespace {

// If-Range holds a strong tag equal to the file's, or exactly its date.
bool IfRangeHolds(std::string_view Value, std::string_view Tag, int64_t ModifiedSeconds) {
  Value = TrimBlanks(Value);
  std::string_view tag;
  bool weak = false;
  std::string_view rest = Value;
  // Once a quoted tag is read, the answer rests on it alone, and text after it makes the condition
  // fail. The work is done on rest so that Value is still whole for the date.
  if (TakeEntityTag(rest, tag, weak)) return !weak && rest.empty() && tag == Tag;
  std::optional<int64_t> date = ParseHttpDate(Value);
  return date && *date == ModifiedSeconds;
}

}  // namespace

TStaticAnswer DecideStaticAnswer(const TPreconditions& P, bool Get, bool Validators, std::string_view Tag,
                                 int64_t ModifiedSeconds, uint64_t Size) {
  TStaticAnswer a;
  if (Validators) {
    // A non-empty If-None-Match rules out If-Modified-Since even when no tag matches, since the
    // tag is the finer check.
    if (!P.IfNoneMatch.empty()) {
      if (NoneMatchNames(P.IfNoneMatch, Tag)) a.Status = 304;
    } else if (std::optional<int64_t> since = ParseHttpDate(P.IfModifiedSince)) {
      if (ModifiedSeconds <= *since) a.Status = 304;
    }
    if (a.Status == 304) return a;
  }
  if (!Get || P.Range.empty()) return a;
  // A failed If-Range drops the range, not the request: the client gets the whole new file with
  // 200 instead of a piece that does not fit its old copy.
  if (!P.IfRange.empty() && !(Validators && IfRangeHolds(P.IfRange, Tag, ModifiedSeconds))) return a;
  a.Range = ParseRange(P.Range, Size);
  // Whole leaves the status at 200, so an unusable Range header is the same as none.
  if (a.Range.Kind == TByteRange::Partial) a.Status = 206;
  if (a.Range.Kind == TByteRange::Unsatisfiable) a.Status = 416;
  return a;
}
