/*
 * Checks the helpers that turn numbers into panel texts and user input back into numbers: sizes,
 * rates, durations, the decimal separator, decimal input, one-line messages and trimming. Most
 * cases are plain calls compared with an expected text. The separator test is the exception: it
 * compiles a locale into a temporary folder and points the process environment at it, so it has to
 * remove both the variables and the folder before it ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "panel/ctrlText.h"
#include "tools/ctrlAsciiText.h"

// glibc keeps the LOCPATH list newlocale builds; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

// The unit is chosen from the exact byte count before rounding: 1048575 bytes are still KB, and
// 1023.999 rounds to 1024,00 KB instead of becoming 1,00 MB.
TEST(PanelText, SizesAndRatesScaleAtTheBinaryThresholds) {
  struct Case {
    uint64_t bytes;
    const char* size;
  } cases[] = {
      {0, "0,00 KB"},          {512, "0,50 KB"},         {1023, "1,00 KB"},
      {1048575, "1024,00 KB"},  // just below the MB threshold
      {1048576, "1,00 MB"},    {1500000, "1,43 MB"},     {1073741823, "1024,00 MB"},
      {1073741824, "1,00 GB"}, {4294967295u, "4,00 GB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSize(c.bytes, ","), c.size) << c.bytes;
    EXPECT_EQ(FormatRate(c.bytes, ","), std::string(c.size) + "/s") << c.bytes;
  }
  EXPECT_EQ(FormatSize(1500000, "."), "1.43 MB");
}

TEST(PanelText, DurationsHaveTwoDigitsAndHoursWrapAt65536) {
  EXPECT_EQ(FormatDuration(0), "00:00:00");
  EXPECT_EQ(FormatDuration(90061), "25:01:01");
  EXPECT_EQ(FormatDuration(3599), "00:59:59");
  EXPECT_EQ(FormatDuration(360000), "100:00:00");
  // 65536 hours wrap to 0 and the remaining 61 seconds are one minute and one second.
  EXPECT_EQ(FormatDuration(65536u * 3600 + 61), "00:01:01");
}

TEST(PanelText, DecimalSeparatorComesFromTheUsersNumericLocale) {
  // A Polish locale compiled into a folder of our own, found through LOCPATH.
  auto dir = std::filesystem::temp_directory_path() / ("ostrel-locale-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string cmd = "localedef -i pl_PL -f UTF-8 '" + (dir / "pl_PL.UTF-8").string() + "' >/dev/null 2>&1";
  bool built = std::system(cmd.c_str()) == 0 && std::filesystem::exists(dir / "pl_PL.UTF-8");
  // LC_ALL overrides LC_NUMERIC and LANG, so the environment of whoever runs the tests does not
  // matter.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserDecimalSeparator(), ".");
  if (built) {
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", "pl_PL.UTF-8", 1);
    EXPECT_EQ(UserDecimalSeparator(), ",");
    unsetenv("LOCPATH");
  }
  unsetenv("LC_ALL");
  std::filesystem::remove_all(dir);
  // GTEST_SKIP returns from the test, so the cleanup has to come before it.
  if (!built) GTEST_SKIP() << "no pl_PL locale source to compile";
}

TEST(PanelText, ReadDecimalTakesOnlyASignedNumber) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"80", 80},  {"-5", -5}, {"+7", 7},  {"007", 7},  {"abc", {}},        {"", {}},
      {"8a0", {}}, {" 5", {}}, {"5 ", {}}, {"+-5", {}}, {"2147483648", {}}, {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
  // The second argument is the value for a text that is no number.
  EXPECT_EQ(ReadDecimal("x", 25), 25);
}

TEST(PanelText, OneLineMessageReplacesOnlyTheFirstBreak) {
  // A CR LF pair counts as one break and becomes a full stop and a blank; a lone LF becomes just a
  // blank.
  EXPECT_EQ(OneLineMessage("Port zajęty\r\nspróbuj\r\ninny"), "Port zajęty. spróbuj\r\ninny");
  EXPECT_EQ(OneLineMessage("a\nb"), "a b");
  // Cut to 255 bytes, never inside a two-byte letter.
  std::string text = std::string(254, 'a') + "ł";
  EXPECT_EQ(OneLineMessage(text), std::string(254, 'a'));
  EXPECT_EQ(OneLineMessage(std::string(300, 'b')).size(), 255u);
}

TEST(PanelText, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t localhost\r\n"), "localhost");
  EXPECT_EQ(Trim("  "), "");
  EXPECT_EQ(Trim("a b"), "a b");
}
