// A received byte stream through the line buffer and the request reader, as a
// connection reads it, then the path mapping below a document root: a path the
// mapping does not flag as climbing must stay inside the root.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctrlPaths.h"
#include "core/ctrlRequest.h"
#include "fuzz/fuzz_check.h"
#include "platform/ctrlSocket.h"

namespace {

constexpr std::string_view kRoot = "/srv/www";

void CheckMapping(std::string_view Path) {
  bool climbs = false;
  const std::string document = MapDocument(kRoot, Path, &climbs);
  FUZZ_CHECK(document.starts_with(kRoot));
  const std::string full = FullPath(document, "/");
  if (full.empty()) return;  // longer than a path may be: refused by the core
  if (!climbs) FUZZ_CHECK(InsideRoot(full, kRoot));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  TLineBuffer buffer;
  TRequestReader reader;
  std::string line;
  // Received in pieces of 7 bytes, as a slow client would send them.
  for (size_t pos = 0; pos < bytes.size(); pos += 7) {
    buffer.Append(bytes.substr(pos, 7));
    while (buffer.NextLine(line)) {
      FUZZ_CHECK(!line.empty() && line.back() == '\n');
      if (!reader.Line(line)) continue;
      const TRequestLine& rq = reader.Request();
      FUZZ_CHECK(rq.Path.find('?') == std::string::npos);
      // A negative length is kept but never valid; only a valid one is used.
      if (reader.Headers().ContentLengthValid) FUZZ_CHECK(reader.Headers().ContentLength >= 0);
      CheckMapping(rq.Path);
      reader.Reset();
    }
  }
  // The path mapping on the raw bytes too, whatever the request line made of them.
  CheckMapping(bytes);
  (void)TrimPostedData(buffer.Rest());
  return 0;
}
