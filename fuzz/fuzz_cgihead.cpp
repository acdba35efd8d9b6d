// The head of a CGI program's output: a valid head has a status 100-599,
// header lines that each end in one CR LF with no other line break or control
// byte, no Status or Content-Length line of the program's own, and a body
// start inside the output.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctrlResponse.h"
#include "fuzz/fuzz_check.h"
#include "tools/ctrlAsciiText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view answer(reinterpret_cast<const char*>(Data), Size);
  const TCgiHead head = ParseCgiAnswer(answer);
  if (!head.Valid) {
    FUZZ_CHECK(!head.Error.empty());
    return 0;
  }
  FUZZ_CHECK(head.Error.empty());
  FUZZ_CHECK(head.Status >= 100 && head.Status <= 599);
  FUZZ_CHECK(head.BodyStart >= 1 && head.BodyStart <= Size);
  FUZZ_CHECK(answer[head.BodyStart - 1] == '\n');
  FUZZ_CHECK(head.Headers.size() <= head.BodyStart * 2);
  std::string_view rest = head.Headers;
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    FUZZ_CHECK(end != std::string_view::npos && end > 0);
    const std::string_view line = rest.substr(0, end);
    for (char c : line) FUZZ_CHECK((uint8_t(c) >= 0x20 && c != 0x7F) || c == '\t');
    const size_t colon = line.find(':');
    FUZZ_CHECK(colon != std::string_view::npos && colon > 0);
    const std::string_view name = line.substr(0, colon);
    FUZZ_CHECK(!SameText(name, "Status") && !SameText(name, "Content-Length"));
    rest.remove_prefix(end + 2);
  }
  return 0;
}
