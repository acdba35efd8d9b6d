// The panel's platform services: the autostart entry, the local addresses and
// the system's version.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/ctrlAutostart.h"
#include "platform/ctrlLocalAddr.h"
#include "platform/ctrlOsVersion.h"
#include "tests/panel/panel_fixture.h"

namespace {
std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

// The entry's path lies two folders deep in an empty temporary folder, so Set has to make the
// missing folders itself before it can write.
TEST(Autostart, EntryStartsTheProgramByItsFullPathAndGoesAway) {
  TTempDir dir;
  TAutostart a(dir.Path() + "/config/autostart/ostrel.desktop");
  EXPECT_FALSE(a.Exists());
  EXPECT_TRUE(a.Remove());  // missing: no error
  a.Set("/opt/ostrel/ostrel");
  std::string text = ReadFile(a.Path());
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The newline in front ties the match to the start of a line: a key that merely ends in Exec,
  // such as TryExec, would not satisfy it.
  EXPECT_NE(text.find("\nExec=/opt/ostrel/ostrel\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_TRUE(a.Remove());
  EXPECT_FALSE(a.Exists());
}

TEST(Autostart, DefaultPathFollowsXdgConfigHome) {
  // Folders made at run time: the variables must hold absolute paths.
  const std::string base = std::filesystem::temp_directory_path() / "ostrel-xdg";
  TEnvVar config("XDG_CONFIG_HOME", (base + "/config").c_str());
  EXPECT_EQ(TAutostart::DefaultPath(), base + "/config/autostart/ostrel.desktop");
  // A second guard on the same variable saves the first one's value. Guards are destroyed in
  // reverse order, so this one puts back base/config and then config restores what was set before
  // the test.
  TEnvVar unset("XDG_CONFIG_HOME", nullptr);
  TEnvVar home("HOME", (base + "/home").c_str());
  EXPECT_EQ(TAutostart::DefaultPath(), base + "/home/.config/autostart/ostrel.desktop");
}

TEST(Autostart, PathsWithReservedCharactersAreQuoted) {
  EXPECT_EQ(DesktopExecArgument("/opt/ostrel/ostrel"), "/opt/ostrel/ostrel");
  EXPECT_EQ(DesktopExecArgument("/home/a b/ostrel"), "\"/home/a b/ostrel\"");
  // A percent sign starts a field code in an Exec line, so a literal one is doubled; it does not
  // call for quotes.
  EXPECT_EQ(DesktopExecArgument("/x/100%/ostrel"), "/x/100%%/ostrel");
  // $ escaped inside the quotes; each backslash of that doubled by the file's own escaping.
  EXPECT_EQ(DesktopExecArgument("/a$b/o"), "\"/a\\\\$b/o\"");
}

TEST(Autostart, UnwritableFolderThrows) {
  TTempDir dir;
  // A regular file stands where a folder is needed, so creating the path fails even for root,
  // which a permission bit would not ensure.
  std::ofstream(dir.Path() + "/file") << "x";
  TAutostart a(dir.Path() + "/file/autostart/ostrel.desktop");
  EXPECT_THROW(a.Set("/opt/ostrel/ostrel"), std::system_error);
  EXPECT_FALSE(a.Exists());
}

TEST(LocalAddresses, AreIpv4WithoutLoopback) {
  EXPECT_FALSE(LocalHostName().empty());
  // A machine with no address but loopback may give an empty list, and then the loop checks
  // nothing.
  for (const auto& a : LocalIpAddresses()) {
    in_addr in;
    EXPECT_EQ(inet_pton(AF_INET, a.c_str(), &in), 1) << a;
    EXPECT_NE(a.rfind("127.", 0), 0u) << a;
  }
}

TEST(GetOSVersion, Table) {
  EXPECT_EQ(GetOSVersion(4, 10), 1);
  EXPECT_EQ(GetOSVersion(4, 90), 2);
  EXPECT_EQ(GetOSVersion(5, 0), 3);
  EXPECT_EQ(GetOSVersion(5, 1), 4);
  EXPECT_EQ(GetOSVersion(6, 0), 0);
  EXPECT_EQ(GetOSVersion(6, 1), 4);
  EXPECT_EQ(GetOSVersion(4, 0), 0);
  // The overload without arguments depends on the machine it runs on, so only the range of the
  // table's results can be checked.
  int v = GetOSVersion();
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 4);
}
