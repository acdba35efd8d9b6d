// The helper units beside the text helpers: dates, files and paths, the shell's
// open action and the embedded texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/ctrlShortString.h"
#include "tests/foundation/greeting.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

TEST(IncludeBackslash, Cases) {
  EXPECT_EQ(IncludeBackslash("/srv/www"), "/srv/www/");
  EXPECT_EQ(IncludeBackslash("/srv/www/"), "/srv/www/");
  EXPECT_EQ(IncludeBackslash(""), "");
}

// Every module keeps its settings through SaveFileBytes; they may hold secrets.
TEST(Files, SavedFilesAreCreatedForTheOwnerOnly) {
  char dir[] = "/tmp/ostrel-save-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/module.cfg";
  mode_t old = umask(022);
  SaveFileBytes(path, "Passphrase=x\n");
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Replaced, never rewritten in place: a reader of the old file (or a crash
  // halfway) still sees the old content whole.
  int reader = open(path.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  SaveFileBytes(path, "");
  EXPECT_EQ(LoadFileBytes(path), std::string());
  char old_text[32] = {};
  EXPECT_EQ(pread(reader, old_text, sizeof old_text, 0), 13);
  EXPECT_STREQ(old_text, "Passphrase=x\n");
  close(reader);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_THROW(SaveFileBytes(std::string(dir) + "/missing/x.cfg", "x"), std::runtime_error);
  unlink(path.c_str());
  rmdir(dir);
}

TEST(HttpDate, KnownInstantAndMidnight) {
  // Local dates are turned into UTC with the offset in force now.
  // Zone offsets are whole minutes; rounding drops the clock's move between the two reads.
  const TDateTime offset = std::round((NowLocal() - NowUTC()) * 1440) / 1440;
  auto local = [&](TDateTime utc) { return utc + offset; };
  EXPECT_EQ(HttpDate(local(EncodeDateTime(2004, 1, 5, 12, 0, 0))), "Mon, 05 Jan 2004 12:00:00");
  EXPECT_EQ(HttpDate(local(EncodeDateTime(2004, 1, 4, 23, 59, 59))), "Sun, 04 Jan 2004 23:59:59");
  EXPECT_EQ(HttpDate(local(EncodeDateTime(2004, 1, 5, 0, 0, 0))), "Mon, 05 Jan 2004 00:00:00");
  // Half a millisecond before midnight rounds into the next day: weekday and date agree.
  EXPECT_EQ(HttpDate(local(EncodeDateTime(2004, 1, 5, 0, 0, 0) - 0.0004 / 86400)),
            "Mon, 05 Jan 2004 00:00:00");
  EXPECT_EQ(HttpDate(local(EncodeDateTime(2024, 2, 29, 8, 7, 6))), "Thu, 29 Feb 2024 08:07:06");
  // Years below 1000 keep four digits; the weekday still counts back right.
  EXPECT_EQ(HttpDateUTC(EncodeDateTime(50, 3, 1, 0, 0, 0)), "Tue, 01 Mar 0050 00:00:00");
}

TEST(Files, DateAndSize) {
  char dir[] = "/tmp/ostrel-tools-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string f = std::string(dir) + "/a.txt";
  std::ofstream(f) << "hello";
  EXPECT_EQ(GetFileSize(f), 5);
  EXPECT_EQ(GetFileSize(f + ".missing"), 0);
  EXPECT_EQ(GetFileSize(dir), 0);
  TDateTime d = GetFileDate(f);
  EXPECT_NEAR(d, NowLocal(), 1.0 / 24);
  EXPECT_EQ(GetFileDate(std::string(dir) + "/"), 0);
  EXPECT_EQ(GetFileDate(f + ".missing"), 0);
  std::remove(f.c_str());
  rmdir(dir);
}

TEST(Folders, FromTheRunningBinary) {
  std::string dir = GetProgramDir();
  EXPECT_EQ(access((dir + "/foundation_tests").c_str(), X_OK), 0) << dir;
  EXPECT_EQ(GetPluginsDir(), dir + "/Plugins");
  EXPECT_EQ(GetDataDir(), dir + "/Data");
}

TEST(ShowHelp, OpensTheHelpPageOfTheProgram) {
  std::vector<std::string> seen;
  SetShellOpener([&](const std::string& url) { seen.push_back(url); });
  ShowHelp(nullptr, "panel.htm#_moduly");
  SetShellOpener(nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "file://" + GetProgramDir() + "/foundation_tests.help/panel.htm#_moduly");
  EXPECT_EQ(HelpUrl("/opt/o/Plugins/users.kvd", ""), "file:///opt/o/Plugins/users.help/index.htm");
}

TEST(ChangeFileExt, ReplacesOnlyTheFileNamesExtension) {
  EXPECT_EQ(ChangeFileExt("/p/Plugins/sites.kvd", ".cfg"), "/p/Plugins/sites.cfg");
  EXPECT_EQ(ChangeFileExt("/p/v1.2/barrier", ".cfg"), "/p/v1.2/barrier.cfg");
  EXPECT_EQ(ChangeFileExt("a.tar.gz", ""), "a.tar");
}

// The file ends its lines with CR LF, LF and nothing.
TEST(EmbeddedText, LinesEndWithCrLf) {
  EXPECT_EQ(ostrel_embedded::greeting, "first line\r\nsecond line\r\nlast line\r\n");
}

TEST(ShortString, CutsOnCharacterBoundary) {
  TShortString<5> s;
  SetShort(s, "abcd\xC5\x82");  // "abcdł": the two-byte letter does not fit
  EXPECT_EQ(s.Len, 4);
  EXPECT_EQ(s.Chars[4], 0);
  EXPECT_EQ(GetShort(s), "abcd");
  SetShort(s, "ab\xC5\x82x");
  EXPECT_EQ(GetShort(s), "ab\xC5\x82x");
  EXPECT_EQ(Utf8Cut("\xE2\x82\xAC\xE2\x82\xAC", 4), 3u);
}
