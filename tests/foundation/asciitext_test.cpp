// The ASCII text helpers every layer shares.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tools/ctrlAsciiText.h"

// One letter-case rule for the whole program: A-Z and a-z, nothing else. The
// neighbours of the letter ranges ("@" "[" "`" "{") and bytes above 127 (a
// Latin-1 "À", a UTF-8 sequence) never fold.
TEST(LetterCase, OnlyAsciiLettersFold) {
  const struct {
    std::string A, B;
    bool Same;
  } same[] = {
      {"Content-Length", "content-LENGTH", true},
      {"", "", true},
      {"@[", "`{", false},
      {"\xC0", "\xE0", false},
      {"za\xC5\xBC\xC3\xB3", "ZA\xC5\xBC\xC3\xB3", true},
      {"a", "ab", false},
  };
  for (const auto& c : same) EXPECT_EQ(SameText(c.A, c.B), c.Same) << c.A << "|" << c.B;

  EXPECT_EQ(UpperCase("abc\xC5\xBCxyz@`{"), "ABC\xC5\xBCXYZ@`{");
  EXPECT_EQ(LowerCase("ABC\xC0XYZ@[_"), "abc\xC0xyz@[_");
  EXPECT_TRUE(StartsWithText("content-type: text/html", "Content-Type:"));
  EXPECT_TRUE(StartsWithText("x", ""));
  EXPECT_FALSE(StartsWithText("Con", "Content"));
  EXPECT_FALSE(StartsWithText("[ontent", "{ontent"));
}

// The order of listings: upper-cased byte codes, unsigned, a prefix first.
TEST(LetterCase, CompareText) {
  const struct {
    std::string A, B;
    int Sign;
  } cases[] = {
      {"abc", "ABD", -1},   {"B", "a", 1}, {"a", "A", 0},           {"ab", "abc", -1}, {"_", "a", 1},
      {"\xC5\x81", "Z", 1}, {"", "", 0},   {"readme", "README", 0}, {"x1", "X10", -1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(CompareText(c.A, c.B)), c.Sign) << c.A << "|" << c.B;
    EXPECT_EQ(sign(CompareText(c.B, c.A)), -c.Sign) << c.B << "|" << c.A;
  }
}

// One escaper; each caller names the characters it quotes.
TEST(HtmlEscape, QuotesTheGivenCharactersOnly) {
  const struct {
    std::string Text, Quoted, Want;
  } cases[] = {
      {"<a href=\"x\">&'{}", std::string(HTML_SPECIALS), "&lt;a href=&quot;x&quot;&gt;&amp;'{}"},
      {"<'{DATE}'>", "&<>\"'{", "&lt;&#39;&#123;DATE}&#39;&gt;"},
      {"a&b{", "&<>\"{", "a&amp;b&#123;"},
      {"za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 <", std::string(HTML_SPECIALS),
       "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 &lt;"},
      {"<&>", "", "<&>"},
      {"", std::string(HTML_SPECIALS), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.Text, c.Quoted), c.Want) << c.Text;
  EXPECT_EQ(HtmlEscape("\"&\""), "&quot;&amp;&quot;");
}

TEST(StrReplaceAll, ValueContainingPatternIsInsertedOnce) {
  std::string t = "{A}";
  StrReplaceAll(t, "{A}", "x{A}y");
  EXPECT_EQ(t, "x{A}y");
  t = "{a}{A}{A}";
  StrReplaceAll(t, "{A}", "");
  EXPECT_EQ(t, "{a}");
  t = "abc";
  StrReplaceAll(t, "", "z");
  EXPECT_EQ(t, "abc");
}

TEST(Base64Decode, Cases) {
  EXPECT_EQ(Base64Decode("QQ=="), "A");
  EXPECT_EQ(Base64Decode("QUI="), "AB");
  EXPECT_EQ(Base64Decode("QUJD"), "ABC");
  EXPECT_EQ(Base64Decode("QUJDR"), "ABC");
  EXPECT_EQ(Base64Decode("QUJ"), "");
  EXPECT_EQ(Base64Decode("dXNlcjpwYTpzcw=="), "user:pa:ss");
}

TEST(Hex, DigitsAndPosText) {
  EXPECT_EQ(HexDigit('7'), 7);
  EXPECT_EQ(HexDigit('a'), 10);
  EXPECT_EQ(HexDigit('F'), 15);
  EXPECT_EQ(HexToInt("  1f;", 5), 31);
  EXPECT_EQ(HexByte("ff"), 255);
  // Past eight digits the value wraps as a 32-bit integer: defined, never an overflow.
  const std::string longF(1000, 'f');
  const struct {
    std::string Text;
    int Want;
  } hex[] = {{"7fffffff", INT32_MAX},   {"80000000", INT32_MIN}, {"ffffffff", -1}, {"100000000", 0},
             {"123456789", 0x23456789}, {"  fffffffff0;", -16},  {longF, -1}};
  for (const auto& c : hex) EXPECT_EQ(HexToInt(c.Text.data(), int(c.Text.size())), c.Want) << c.Text;
  EXPECT_EQ(PosText("priv", "/PRIVATE/b"), 2);
  EXPECT_EQ(PosText("x", "abc"), 0);
}

TEST(WinToIso, SixLetters) {
  std::string in =
      "\xB9\xA5\x9C\x8C\x9F\x8F\xEA"
      "a";
  EXPECT_EQ(WinToIso(in),
            "\xB1\xA1\xB6\xA6\xBC\xAC\xEA"
            "a");
}
