// Texts and numbers as the panel reads and shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An optional sign and decimal digits, nothing else, within 32 bits.
std::optional<int32_t> ReadDecimal(std::string_view Text);
inline int32_t ReadDecimal(std::string_view Text, int32_t Default) {
  return ReadDecimal(Text).value_or(Default);
}

// An error message on one line for the event log: its first CR becomes ".", its
// first LF a blank; cut to 255 bytes.
std::string OneLineMessage(std::string_view Message);

// The decimal separator of the user's numeric locale (LC_NUMERIC of the
// environment), "." when it has none.
std::string UserDecimalSeparator();

// 1 500 000 → "1.43 MB"; 0 → "0.00 KB".
std::string FormatSize(uint64_t Bytes, std::string_view Separator);
// The same thresholds with "KB/s", "MB/s", "GB/s".
std::string FormatRate(uint64_t BytesPerRefresh, std::string_view Separator);
// 90 061 → "25:01:01"; hours wrap at 65 536.
std::string FormatDuration(uint32_t Seconds);

// The address a browser takes: "http://192.0.2.2:8080/", an IPv6 address in
// brackets ("http://[2001:db8::1]:8080/"), no port for 80. A host that names
// its own port ("name:81") keeps it.
std::string HttpUrl(const std::string& Host, const std::string& Port);
