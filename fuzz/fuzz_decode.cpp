// UrlDecode, Base64Decode, HexToInt and NormalizeRequestPath on any bytes. The
// input is copied to a buffer of its exact size, so ASan sees any read past it.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "moduleapi/ctrlRequestPath.h"
#include "tools/ctrlAsciiText.h"

namespace {

// What the path mapping promises: "/" first, no "." or empty name, and ".."
// only as leading names.
void CheckNormalPath(const std::string& N) {
  FUZZ_CHECK(!N.empty() && N.front() == '/');
  FUZZ_CHECK(N.find("//") == std::string::npos);
  FUZZ_CHECK(N.find("/./") == std::string::npos);
  FUZZ_CHECK(!N.ends_with("/."));
  bool names = false;
  size_t pos = 1;
  while (pos <= N.size()) {
    size_t slash = N.find('/', pos);
    if (slash == std::string::npos) slash = N.size();
    std::string_view name(N.data() + pos, slash - pos);
    if (name == "..")
      FUZZ_CHECK(!names);
    else if (!name.empty())
      names = true;
    pos = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::unique_ptr<char[]> exact(new char[Size ? Size : 1]);
  if (Size) std::memcpy(exact.get(), Data, Size);
  const std::string_view text(exact.get(), Size);

  const std::string decoded = UrlDecode(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  if (text.find('%') == std::string_view::npos) FUZZ_CHECK(decoded == text);

  const std::string binary = Base64Decode(text);
  FUZZ_CHECK(binary.size() <= text.size() / 4 * 3);

  // Every count up to the input's length, including counts above 8.
  const int count = int(Size > 64 ? 64 : Size);
  const int value = HexToInt(exact.get(), count);
  uint32_t expect = 0;
  int i = 0;
  while (i < count && text[size_t(i)] == ' ') ++i;
  bool plainHex = true;
  for (; i < count && IsAlphaNum(text[size_t(i)]); ++i) {
    const int d = HexDigit(text[size_t(i)]);
    if (!std::isxdigit(static_cast<unsigned char>(text[size_t(i)]))) plainHex = false;
    expect = expect * 16 + uint32_t(d);
  }
  if (plainHex) FUZZ_CHECK(uint32_t(value) == expect);

  const std::string normal = NormalizeRequestPath(text);
  CheckNormalPath(normal);
  // The normal form of a path that needs no decoding is its own normal form.
  if (normal.find('%') == std::string::npos) FUZZ_CHECK(NormalizeRequestPath(normal) == normal);
  return 0;
}
