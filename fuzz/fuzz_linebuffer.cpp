// The line buffer: the same bytes split anywhere give the same lines, and
// those are the stream's LF-ended lines without the over-long ones.
//
// Input coding, so short inputs reach the 64 KiB line limit: 0xFE ends a
// received piece (and is not a byte of the stream); 0xFF n stands for n KiB of
// "x", up to 256 KiB in all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ctrlSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> pieces(1);
  size_t total = 0;
  for (size_t i = 0; i < Size && total < 262144; ++i) {
    if (Data[i] == 0xFE) {
      pieces.emplace_back();
    } else if (Data[i] == 0xFF && i + 1 < Size) {
      pieces.back().append(size_t(Data[++i]) * 1024, 'x');
      total += size_t(Data[i]) * 1024;
    } else {
      pieces.back() += char(Data[i]);
      ++total;
    }
  }
  std::string stream;
  for (const std::string& p : pieces) stream += p;

  // What the lines must be.
  std::vector<std::string> expect;
  size_t from = 0;
  for (size_t lf; (lf = stream.find('\n', from)) != std::string::npos; from = lf + 1)
    if (lf - from <= TLineBuffer::LineLimit) expect.push_back(stream.substr(from, lf + 1 - from));
  const std::string tail = stream.substr(from);

  std::vector<std::string> whole, split;
  std::string line;
  TLineBuffer one;
  one.Append(stream);
  while (one.NextLine(line)) whole.push_back(line);

  TLineBuffer many;
  for (const std::string& p : pieces) {
    many.Append(p);
    while (many.NextLine(line)) split.push_back(line);
  }
  FUZZ_CHECK(whole == expect);
  FUZZ_CHECK(split == expect);
  const std::string_view rest = tail.size() > TLineBuffer::LineLimit ? std::string_view() : tail;
  FUZZ_CHECK(one.Rest() == rest);
  FUZZ_CHECK(many.Rest() == rest);
  FUZZ_CHECK(many.Take() == rest);
  FUZZ_CHECK(many.Rest().empty());
  return 0;
}
