// string[N] of the stored and shared records: a length byte and N bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "interfaces/ctrlPacked.h"

template <std::size_t N>
struct TShortString {
  uint8_t Len;
  char Chars[N];
};

// The longest prefix of s of at most max bytes that does not end inside a UTF-8
// sequence.
inline std::size_t Utf8Cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s.size();
  std::size_t n = max;
  // Step back over continuation bytes to the start of the cut sequence.
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Stores s cut to N bytes on a character boundary; the bytes after it become 0.
template <std::size_t N>
void SetShort(TShortString<N>& f, std::string_view s) {
  std::size_t n = Utf8Cut(s, N);
  f.Len = uint8_t(n);
  std::memcpy(f.Chars, s.data(), n);
  std::memset(f.Chars + n, 0, N - n);
}

// The stored text; a length byte above N (a damaged record) is taken as N.
template <std::size_t N>
std::string GetShort(const TShortString<N>& f) {
  return std::string(f.Chars, f.Len <= N ? f.Len : N);
}
