/*
 * Checks the counted text blocks behind TText, from the raw ostr_ calls up to the owning class.
 * The tests read the header in front of the characters, follow the count as copies come and go,
 * and require a block to end below 4 GiB. ostr_mapped_bytes is the shared figure that shows
 * whether memory comes back, so the tests using it compare readings taken at matching points.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "moduleapi/TText.h"

namespace {
// The sum is taken in 64 bits, so an end past 4 GiB shows as such instead of wrapping to a small
// number.
bool Low(ostr_ref r) { return uint64_t(uintptr_t(ostr_chars(r))) + ostr_length(r) < (uint64_t(1) << 32); }
}  // namespace

TEST(TextBlock, LayoutOfTheBlock) {
  TText t("Ostrel");
  const char* p = ostr_chars(t.Ref());
  int32_t count, len;
  std::memcpy(&count, p - 8, 4);
  std::memcpy(&len, p - 4, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(p[6], 0);
  EXPECT_EQ(uintptr_t(p), uintptr_t(t.Ref()));
  TText copy = t;
  EXPECT_EQ(ostr_refcount(t.Ref()), 2);
  EXPECT_EQ(TText().Ref(), 0u);
  EXPECT_EQ(TText("").Ref(), 0u);
  EXPECT_EQ(TextOf(0), "");
}

TEST(TextBlock, ZeroBytesAreKept) {
  std::string s("a\0b", 3);
  TText t(s);
  EXPECT_EQ(t.View(), s);
}

TEST(TextBlock, ConstantTextIsNeverFreed) {
  ostr_ref ref = ostr_new("abc", 3);
  int32_t minus1 = -1;
  std::memcpy(const_cast<char*>(ostr_chars(ref)) - 8, &minus1, 4);  // as a constant text looks
  ostr_addref(ref);
  // One creation and one addref against two releases would bring an ordinary count to 0; a count
  // of -1 must stay as it is.
  ostr_release(ref);
  ostr_release(ref);
  EXPECT_EQ(ostr_refcount(ref), -1);
  EXPECT_EQ(TextOf(ref), "abc");
}

TEST(TextBlock, BigAndManyDoNotGrowOverRounds) {
  std::vector<size_t> mapped;
  for (int round = 0; round < 3; ++round) {
    TText big = TText::Adopt(ostr_new(nullptr, 64u << 20));
    ASSERT_FALSE(big.empty());
    EXPECT_TRUE(Low(big.Ref()));
    std::vector<TText> small;
    small.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
      small.emplace_back(std::to_string(i));
      if (!Low(small.back().Ref())) FAIL() << "text above 4 GiB";
    }
    EXPECT_EQ(small[123456].View(), "123456");
    // Read while big and small are still alive; both go at the end of the round, so later rounds
    // must reuse what the first one mapped.
    mapped.push_back(ostr_mapped_bytes());
  }
  EXPECT_EQ(mapped[1], mapped[0]);
  EXPECT_EQ(mapped[2], mapped[0]);
}

TEST(TextBlock, MixedSizesStayBelowFourGiB) {
  std::vector<TText> texts;
  // Sizes run 1, 4, 13, 40 and so on up to 7174453, with all earlier texts still held.
  for (uint32_t size = 1; size < (8u << 20); size = size * 3 + 1) {
    texts.push_back(TText::Adopt(ostr_new(nullptr, size)));
    ASSERT_FALSE(texts.back().empty());
    EXPECT_TRUE(Low(texts.back().Ref()));
    EXPECT_EQ(texts.back().size(), size);
  }
}

// A file's text: its bytes read in place, the zero byte after them even where
// the file goes on, the descriptor offered to readers and closed with the text.
TEST(TextBlock, AFileIsATextWithoutACopy) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t before = ostr_mapped_bytes();
  for (size_t len : {size_t(1), page - 1, page, page + 1, 3 * page + 5}) {
    char name[] = "/tmp/ostrel-text-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    // Seven bytes more than the text: for len 1 the file holds "abcdefgh", and the byte after "a"
    // must read 0, not 'b'.
    std::string bytes(len + 7, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    TText t = TText::OfFile(fd, uint32_t(len));
    ASSERT_FALSE(t.empty()) << len;
    EXPECT_TRUE(Low(t.Ref()));
    EXPECT_EQ(t.View(), std::string_view(bytes).substr(0, len)) << len;
    EXPECT_EQ(ostr_chars(t.Ref())[len], 0) << len;
    EXPECT_EQ(t.File(), fd);
    TText shared = t;
    t = TText();
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "closed while a reference remains";
    shared = TText();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "left open after the last reference";
  }
  EXPECT_EQ(ostr_mapped_bytes(), before);
  EXPECT_EQ(TText("in memory").File(), -1);
  EXPECT_EQ(TText().File(), -1);
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // OfFile takes over the descriptor even when the length is 0 and no text results.
  EXPECT_TRUE(TText::OfFile(fd, 0).empty());
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}
