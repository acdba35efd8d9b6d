/*
 * Converts between values and the texts the panel reads or shows: whole numbers, one-line
 * messages, sizes, rates, durations and web addresses. Sizes and rates share one scaling helper
 * and take the decimal separator from the caller; only UserDecimalSeparator consults the user's
 * locale.
 */
#include "panel/ctrlText.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "interfaces/ctrlShortString.h"

std::optional<int32_t> ReadDecimal(std::string_view Text) {
  // from_chars takes no "+"; a plus sign is still a number here.
  if (Text.size() > 1 && Text[0] == '+' && Text[1] != '-') Text.remove_prefix(1);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), v, 10);
  // The whole text must be a number that fits: "80x", an empty text and 2147483648 give no value.
  if (ec != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return v;
}

std::string OneLineMessage(std::string_view Message) {
  std::string s(Message);
  // Only the first CR and the first LF are replaced, so "a\r\nb" becomes "a. b".
  if (auto cr = s.find('\r'); cr != std::string::npos) s[cr] = '.';
  if (auto lf = s.find('\n'); lf != std::string::npos) s[lf] = ' ';
  s.resize(Utf8Cut(s, 255));
  return s;
}

std::string UserDecimalSeparator() {
  // A locale object of its own: the process-wide locale stays untouched.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
  if (!loc) return ".";
  std::string sep = nl_langinfo_l(RADIXCHAR, loc);
  freelocale(loc);
  return sep.empty() ? "." : sep;
}

namespace {
// Two decimals, rounded, without the process locale.
std::string Fixed2(double Value, std::string_view Separator) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 2);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, Separator);
  return s;
}

std::string Scaled(uint64_t V, std::string_view Separator, const char* Suffix) {
  static const char* const kUnits[] = {" KB", " MB", " GB"};
  // The unit is chosen before rounding: 1536 gives "1.50 KB" and 1048575 gives "1024.00 KB".
  int unit = V < 1048576 ? 0 : V < 1073741824 ? 1 : 2;
  double div = unit == 0 ? 1024.0 : unit == 1 ? 1048576.0 : 1073741824.0;
  return Fixed2(double(V) / div, Separator) + kUnits[unit] + Suffix;
}
}  // namespace

std::string FormatSize(uint64_t Bytes, std::string_view Separator) { return Scaled(Bytes, Separator, ""); }

std::string FormatRate(uint64_t BytesPerRefresh, std::string_view Separator) {
  return Scaled(BytesPerRefresh, Separator, "/s");
}

// Hours grow past two digits and start again from 0 at 65536.
std::string FormatDuration(uint32_t Seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2u:%.2u:%.2u", (Seconds / 3600) % 65536, Seconds % 3600 / 60,
                Seconds % 60);
  return buf;
}

std::string HttpUrl(const std::string& Host, const std::string& Port) {
  auto colons = std::count(Host.begin(), Host.end(), ':');
  if (colons == 1 || Host.find("]:") != std::string::npos) return "http://" + Host + "/";
  std::string host = colons > 1 && Host.front() != '[' ? "[" + Host + "]" : Host;
  return "http://" + host + (Port.empty() || Port == "80" ? "" : ":" + Port) + "/";
}
