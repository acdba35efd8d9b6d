/*
 * Converts, compares, searches and decodes text byte by byte, without locale or shared state.
 * Case-insensitive work goes through UpperChar, so comparing, prefix tests, searching and key
 * lookup agree on which letters are equal. Most functions return a new string; StrReplaceAll edits
 * its argument in place and TrimView returns a view into the caller's text. The decoders report no
 * errors: input they don't recognise ends the number or counts as zero bits.
 */
#include "tools/ctrlAsciiText.h"

std::string UpperCase(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerCase(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (UpperChar(A[i]) != UpperChar(B[i])) return false;
  return true;
}

bool StartsWithText(std::string_view Text, std::string_view Prefix) {
  // The length test comes first, so a text shorter than the prefix is refused before the
  // comparison. An empty prefix matches everything.
  return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

int CompareText(std::string_view A, std::string_view B) {
  const size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    // The bytes are compared as unsigned, so those from 0x80 up sort after ASCII even where char
    // is signed. Only the sign of the result has a meaning.
    int d = int(uint8_t(UpperChar(A[i]))) - int(uint8_t(UpperChar(B[i])));
    if (d != 0) return d;
  }
  // When one text is the beginning of the other, the shorter sorts first: "ab" against "ABC" gives
  // -1.
  return A.size() == B.size() ? 0 : A.size() < B.size() ? -1 : 1;
}

// Positions count from 1, so that 0 can mean not found: "b" in "ABC" gives 2. An empty needle also
// gives 0.
int PosText(std::string_view Needle, std::string_view Haystack) {
  if (Needle.empty()) return 0;
  size_t p = UpperCase(Haystack).find(UpperCase(Needle));
  return p == std::string::npos ? 0 : int(p) + 1;
}

void StrReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Value) {
  // An empty pattern is found at every position, so the loop below would never end.
  if (Pattern.empty()) return;
  size_t pos = 0;
  while ((pos = Text.find(Pattern, pos)) != std::string::npos) {
    Text.replace(pos, Pattern.size(), Value);
    // The search resumes after the inserted value. Replacing "a" with "aa" would otherwise find
    // its own output forever.
    pos += Value.size();
  }
}

std::string FillPattern(std::string_view Pattern, std::string_view Value) {
  std::string text(Pattern);
  StrReplaceAll(text, "%s", Value);
  return text;
}

std::string_view TrimView(std::string_view Text) {
  // Control characters and NUL count as blank too. Without the cast, bytes from 0x80 up could be
  // negative and would be trimmed as well.
  auto blank = [](char c) { return uint8_t(c) <= ' '; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// The first matching line wins. Spaces are kept, so "Key =x" has the name "Key ", and the value
// may itself contain "=". A line "Key=" gives an empty string, which differs from no value.
std::optional<std::string> ValueOfKey(const std::vector<std::string>& Lines, std::string_view Name) {
  for (const std::string& line : Lines) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), Name))
      return line.substr(eq + 1);
  }
  return std::nullopt;
}

std::vector<std::string> SplitTextLines(std::string_view Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.emplace_back(Text.substr(start, i - start));
    // CR LF ends one line, not two; "a\r\n\r\nb" gives "a", "" and "b".
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Only text after the last line end makes one more line, so a final line end adds no empty one.
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

// Only the characters listed in Quoted are replaced. Each input character is handled once, so the
// "&" of an entity just written is not escaped again.
std::string HtmlEscape(std::string_view Text, std::string_view Quoted) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    if (Quoted.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += "&#" + std::to_string(int(uint8_t(c))) + ';';
    }
  }
  return out;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  // One formula serves both cases: 'A' is 65 and 'a' is 97, both 1 modulo 16, giving 10. The digit
  // is not checked, and 'G' gives 16.
  return int(uint8_t(C)) % 16 + 9;
}

bool IsAlphaNum(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// Leading spaces use up part of Count, and the first character that is no letter or digit ends the
// number: " F" with Count 2 gives 15, and no digits give 0. Eight F's give -1.
int HexToInt(const char* Chars, int Count) {
  int i = 0;
  while (i < Count && Chars[i] == ' ') ++i;
  // Worked modulo 2^32, so that any length has a defined result.
  uint32_t value = 0;
  for (; i < Count && IsAlphaNum(Chars[i]); ++i) value = value * 16 + uint32_t(HexDigit(Chars[i]));
  return int32_t(value);
}

int HexByte(const char* Chars) { return HexToInt(Chars, 2); }

std::string WinToIso(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) {
    // The cast is needed where char is signed: these bytes would be negative there and match no
    // case.
    switch (uint8_t(c)) {
      case 0xB9:
        c = char(0xB1);
        break;
      case 0xA5:
        c = char(0xA1);
        break;
      case 0x9C:
        c = char(0xB6);
        break;
      case 0x8C:
        c = char(0xA6);
        break;
      case 0x9F:
        c = char(0xBC);
        break;
      case 0x8F:
        c = char(0xAC);
        break;
      default:
        break;
    }
  }
  return out;
}

// Works in whole groups of four characters and ignores a shorter rest at the end. "QQ==" gives v =
// 0x410000, whose top byte is "A"; the "=" in third place then leaves out the other two bytes.
std::string Base64Decode(std::string_view Text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
  };
  std::string out;
  size_t groups = Text.size() / 4;
  out.reserve(groups * 3);
  for (size_t g = 0; g < groups; ++g) {
    const char* p = Text.data() + 4 * g;
    uint32_t v = uint32_t(value(p[0])) << 18 | uint32_t(value(p[1])) << 12 | uint32_t(value(p[2])) << 6 |
                 uint32_t(value(p[3]));
    out += char(v >> 16);
    // Padding ends only its own group; decoding goes on with the next one.
    if (p[2] == '=') continue;
    out += char(v >> 8 & 0xFF);
    if (p[3] == '=') continue;
    out += char(v & 0xFF);
  }
  return out;
}
