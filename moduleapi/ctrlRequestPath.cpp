/*
 * Reduces a request path to one spelling. Decoding runs once and before the split at slashes, so
 * an encoded slash or dot acts like a plain one, while "%252e" ends as the text "%2e".
 */
#include "moduleapi/ctrlRequestPath.h"

#include <cstdint>
#include <vector>

#include "tools/ctrlAsciiText.h"

std::string UrlDecode(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) {
    char c = Text[i];
    if (c != '%') {
      out += c;
      ++i;
    } else if (i + 2 < Text.size()) {
      out += char(uint8_t(HexByte(Text.data() + i + 1) % 256));
      i += 3;
    } else {
      out.append(Text.substr(i));
      break;
    }
  }
  return out;
}

std::string NormalizeRequestPath(std::string_view Path) {
  const std::string decoded = UrlDecode(Path);
  std::vector<std::string_view> names;
  size_t climbs = 0;  // leading ".." that nothing before them absorbed
  // The names are views into decoded, which must stay unchanged until out is built.
  std::string_view rest = decoded;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view name = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      names.push_back(name);
    } else if (!names.empty()) {
      names.pop_back();
    } else {
      ++climbs;
    }
  }
  std::string out;
  out.reserve(decoded.size() + 1);
  // For "/a/../../b/" the first ".." takes "a" off and the second counts as a climb, giving
  // "/../b/".
  for (size_t i = 0; i < climbs; ++i) out += "/..";
  for (std::string_view name : names) out.append(1, '/').append(name);
  if (out.empty() || (!decoded.empty() && decoded.back() == '/')) out += '/';
  return out;
}
