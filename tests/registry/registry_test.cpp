// The registry file: values and their failures, the text form, damaged files,
// and what a crash or a second writer may do to the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ctrlRegistry.h"
#include "tests/registry/regtest.h"

namespace {

// Runs TRegistryStore against a real file in a temporary folder and checks both the results of its
// calls and the bytes on disk. A test either writes through the store and inspects the file, or
// plants a file and reads it through the store. Further stores opened on the same path know
// nothing but what reached the file, so they stand for a restart or another process. The fixture's
// recorder shows which problems were reported, and an empty recorder is itself a check. Two tests
// fork real processes, one to kill a writer and one to race two.
const std::string kKey = "Software\\NQX Software\\Ostrel";

// The facts the store reports, in the order they came.
struct TFactRecorder {
  // Grows until a test clears it, so an index such as Events[1] counts from the last clear.
  std::vector<TRegistryEvent> Events;
  // The returned function holds a pointer to this recorder. The recorder must stay in place and
  // outlive the stores that were given it.
  TRegistryReporter Reporter() {
    return [this](const TRegistryEvent& Event) { Events.push_back(Event); };
  }
};

// The member order matters: File is built from Dir, and Store from File and Log. Destruction runs
// the other way, so the store is gone before the recorder it reports to and before the folder.
class RegistryTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  // The "ostrel" folder does not exist at first. Tests that plant a file create it themselves; the
  // others rely on the store to make it on the first write.
  std::string File = Dir / "ostrel/user.reg";
  TFactRecorder Log;
  TRegistryStore Store{File, Log.Reporter()};
};

TEST_F(RegistryTest, ValuesKeepTypeContentAndCreationOrder) {
  // A zero byte at the start and bytes above 0x7F would be lost or changed if the value were
  // handled as C text.
  const uint8_t blob[] = {0, 1, 0xFF, 0x80};
  ASSERT_TRUE(Store.WriteBinary(kKey, "Config", blob, sizeof blob));
  ASSERT_TRUE(Store.WriteInteger(kKey, "Preset", -1));
  // The text holds what the file form must escape: quotes, backslashes and a line end. One
  // backslash stands right before the line end, where an unescaped one would look like a continued
  // line.
  ASSERT_TRUE(Store.WriteString(kKey, "Name", "Zażółć \"gęślą\" C:\\www\\\r\nnext"));
  ASSERT_TRUE(Store.WriteBinary(kKey, "Empty", nullptr, 0));
  // A second store object sees only the file.
  TRegistryStore again(File);

  uint8_t buf[8] = {};
  // Starts at a wrong value, so the check for 4 proves that the call set it. The later check for 0
  // works the same way, because 4 is still there from this read.
  size_t size = 99;
  // Value names match without regard to case: "config" finds "Config", and "PRESET" below finds
  // "Preset".
  EXPECT_EQ(again.ReadBinary(kKey, "config", buf, sizeof buf, &size), TRegStatus::Ok);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(buf, blob, 4), 0);
  int32_t preset = 0;
  EXPECT_EQ(again.ReadInteger(kKey, "PRESET", preset), TRegStatus::Ok);
  EXPECT_EQ(preset, -1);
  std::string name;
  EXPECT_EQ(again.ReadString(kKey, "Name", name), TRegStatus::Ok);
  EXPECT_EQ(name, "Zażółć \"gęślą\" C:\\www\\\r\nnext");
  EXPECT_EQ(again.ReadBinary(kKey, "Empty", buf, sizeof buf, &size), TRegStatus::Ok);
  EXPECT_EQ(size, 0u);

  // Replacing keeps the place and the first spelling; a deleted value comes
  // back at the end.
  ASSERT_TRUE(again.WriteString(kKey, "CONFIG", "now a text"));
  // Preset was second of four. Deleting and writing it again gives Config, Name, Empty, Preset.
  ASSERT_EQ(again.DeleteValue(kKey, "Preset"), TRegStatus::Ok);
  ASSERT_TRUE(again.WriteInteger(kKey, "Preset", 3));
  std::vector<std::string> names;
  // The first store now sees what the second one wrote, so a store must not answer from contents
  // it read earlier.
  ASSERT_EQ(Store.GetValueNames(kKey, names), TRegStatus::Ok);
  EXPECT_EQ(names, (std::vector<std::string>{"Config", "Name", "Empty", "Preset"}));
  EXPECT_EQ(Store.GetDataType(kKey, "Config"), TRegDataType::String);
  EXPECT_EQ(Store.DeleteValue(kKey, "Preset"), TRegStatus::Ok);
  // Deleting a missing value is told by the status alone; the recorder stays empty.
  EXPECT_EQ(Store.DeleteValue(kKey, "Preset"), TRegStatus::NotFound);
  EXPECT_TRUE(Log.Events.empty());
}

// Compares the whole file byte for byte, so any change to spacing, digit case, line wrapping or
// blank lines fails here.
TEST_F(RegistryTest, FileIsRegedit4Text) {
  std::vector<uint8_t> blob(30);
  // Thirty bytes force a hex list to wrap: 24 go on the first line and 6 on the next. Byte 24 is
  // 216, the d8 that opens the second line, and byte 29 is 261, which the cast cuts to 05.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = uint8_t(i * 9);
  ASSERT_TRUE(Store.WriteBinary(kKey, "Stats", blob.data(), blob.size()));
  ASSERT_TRUE(Store.WriteInteger(kKey, "Preset", 0x1234abcd));
  ASSERT_TRUE(Store.WriteString(kKey + "\\Presets", "Profil 1", "a\\b"));
  // The file names the full root key although callers pass paths without it. A blank line closes
  // each key's block, and a backslash in a text is doubled.
  EXPECT_EQ(ReadFile(File),
            "REGEDIT4\n\n"
            "[HKEY_CURRENT_USER\\Software\\NQX Software\\Ostrel]\n"
            "\"Stats\"=hex:00,09,12,1b,24,2d,36,3f,48,51,5a,63,6c,75,7e,87,90,99,a2,ab,b4,bd,c6,cf,\\\n"
            "  d8,e1,ea,f3,fc,05\n"
            "\"Preset\"=dword:1234abcd\n\n"
            "[HKEY_CURRENT_USER\\Software\\NQX Software\\Ostrel\\Presets]\n"
            "\"Profil 1\"=\"a\\\\b\"\n\n");
}

// Covers forms the store does not write itself: CR LF line ends, a comment, upper-case hex digits,
// a deeper indent on the continued line and no blank line at the end.
TEST_F(RegistryTest, HandWrittenFileIsRead) {
  std::filesystem::create_directories(Dir / "ostrel");
  WriteFile(File,
            "REGEDIT4\r\n\r\n; a comment\r\n"
            "[HKEY_CURRENT_USER\\Software\\NQX Software\\Ostrel]\r\n"
            "\"Stats\"=hex:0A,0b,\\\r\n    0C\r\n"
            "\"LastVersion\"=dword:FFFFFFFE\r\n");
  uint8_t buf[4];
  size_t size = 0;
  EXPECT_EQ(Store.ReadBinary(kKey, "Stats", buf, sizeof buf, &size), TRegStatus::Ok);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(buf[2], 0x0C);
  int32_t v = 0;
  EXPECT_EQ(Store.ReadInteger(kKey, "LastVersion", v), TRegStatus::Ok);
  // The eight digits are the 32 bits of a signed number, so FFFFFFFE reads as -2.
  EXPECT_EQ(v, -2);
  EXPECT_TRUE(Log.Events.empty());
}

TEST_F(RegistryTest, FailuresAreDistinct) {
  uint8_t big[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(Store.WriteBinary(kKey, "Config", big, sizeof big));
  ASSERT_TRUE(Store.WriteString(kKey, "Text", "x"));
  ASSERT_TRUE(Store.WriteInteger(kKey, "Number", 7));

  uint8_t buf[8] = {};
  int32_t n;
  std::string s;
  // The value has 8 bytes. Room for 7 is refused with TooLong instead of yielding a shortened
  // value, and room for exactly 8 is enough.
  EXPECT_EQ(Store.ReadBinary(kKey, "Config", buf, 7), TRegStatus::TooLong);
  EXPECT_EQ(Store.ReadBinary(kKey, "Config", buf, 8), TRegStatus::Ok);
  EXPECT_EQ(Store.ReadBinary(kKey, "Text", buf, 8), TRegStatus::WrongType);
  EXPECT_EQ(Store.ReadInteger(kKey, "Config", n), TRegStatus::WrongType);
  EXPECT_EQ(Store.ReadString(kKey, "Number", s), TRegStatus::WrongType);
  EXPECT_EQ(Store.ReadInteger(kKey, "Missing", n), TRegStatus::NotFound);
  // A missing key and a missing value give the same status, so callers cannot tell them apart by
  // it.
  EXPECT_EQ(Store.ReadInteger(kKey + "\\Nope", "Number", n), TRegStatus::NotFound);
  EXPECT_EQ(Store.GetDataType(kKey, "Missing"), TRegDataType::None);
}

TEST_F(RegistryTest, KeysOpenWithOrWithoutCreating) {
  std::vector<std::string> names;
  // Nothing stored yet: nothing is created by looking.
  EXPECT_FALSE(Store.OpenKey(kKey, false));
  // NotFound here means that the key is missing. Further down, an existing key without values
  // gives Ok and an empty list.
  EXPECT_EQ(Store.GetValueNames(kKey, names), TRegStatus::NotFound);
  EXPECT_FALSE(std::filesystem::exists(Dir / "ostrel"));

  EXPECT_TRUE(Store.OpenKey(kKey + "\\Plugins", true));
  // A parent exists through its subkey, and an empty key is kept.
  EXPECT_TRUE(Store.OpenKey(kKey, false));
  // Key paths ignore case in every part, as value names do.
  EXPECT_TRUE(Store.OpenKey("software\\nqx software\\OSTREL\\plugins", false));
  EXPECT_FALSE(Store.OpenKey(kKey + "\\Presets", false));
  EXPECT_EQ(Store.GetValueNames(kKey, names), TRegStatus::Ok);
  EXPECT_TRUE(names.empty());
  // A fresh store finds the key, so an empty key is written to the file and not just remembered by
  // the store that created it.
  EXPECT_EQ(TRegistryStore(File).GetValueNames(kKey + "\\Plugins", names), TRegStatus::Ok);
}

// A key path is one line of the file: one with a line end in it is refused and
// never written, so the file stays readable.
TEST_F(RegistryTest, KeyPathWithALineEndIsRefused) {
  ASSERT_TRUE(Store.WriteInteger(kKey, "Preset", 3));
  // The third path would add a key line of its own if it were written as it stands.
  for (const char* bad : {"\\Bad\nKey", "\\Bad\rKey", "\\Bad\r\n[HKEY_CURRENT_USER\\X]"}) {
    SCOPED_TRACE(bad);
    std::string key = kKey + bad;
    EXPECT_FALSE(Store.WriteString(key, "Name", "x"));
    EXPECT_FALSE(Store.WriteBinary(key, "Name", "x", 1));
    EXPECT_FALSE(Store.WriteInteger(key, "Name", 1));
    EXPECT_FALSE(Store.OpenKey(key, true));
    EXPECT_FALSE(Store.OpenKey(key, false));
  }
  int32_t v = 0;
  // Read through a new store, so the good value must have survived in the file itself.
  EXPECT_EQ(TRegistryStore(File).ReadInteger(kKey, "Preset", v), TRegStatus::Ok);
  EXPECT_EQ(v, 3);
  EXPECT_TRUE(Log.Events.empty());  // nothing set aside as damaged
  // A value name may hold line ends: it is written quoted.
  EXPECT_TRUE(Store.WriteInteger(kKey, "Two\r\nlines", 4));
  EXPECT_EQ(TRegistryStore(File).ReadInteger(kKey, "Two\r\nlines", v), TRegStatus::Ok);
}

// The settings are the owner's alone, also when a crashed write left its
// temporary file behind with another mode.
TEST_F(RegistryTest, FileIsCreatedForTheOwnerOnly) {
  // This mask would let a plainly created file come out as 0644, so the 0600 checked below has to
  // come from the store.
  mode_t old = umask(022);
  std::filesystem::create_directories(Dir / "ostrel");
  { std::ofstream(File + ".tmp") << "left over"; }
  // Opening an existing file keeps its old mode. Asking for 0600 at creation is therefore not
  // enough when this leftover is in the way.
  chmod((File + ".tmp").c_str(), 0644);
  ASSERT_TRUE(Store.WriteInteger(kKey, "Preset", 1));
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The temporary file must be gone after a successful write, including one that was there before.
  EXPECT_FALSE(std::filesystem::exists(File + ".tmp"));
}

// The environment belongs to the whole process, so both variables are saved first and put back for
// the tests that run later.
TEST(RegistryPath, FollowsXdgConfigHome) {
  std::string oldXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  // Folders made at run time: the variables must hold absolute paths.
  const std::string base = std::filesystem::temp_directory_path() / "ostrel-xdg";
  setenv("HOME", (base + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  EXPECT_EQ(TRegistryStore::DefaultPath(), base + "/config/ostrel/user.reg");
  setenv("XDG_CONFIG_HOME", "", 1);  // empty counts as unset
  EXPECT_EQ(TRegistryStore::DefaultPath(), base + "/home/.config/ostrel/user.reg");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(TRegistryStore::DefaultPath(), base + "/home/.config/ostrel/user.reg");
  setenv("HOME", oldHome.c_str(), 1);
  // The variable is unset at this point. An old value that was empty is left unset, which
  // DefaultPath treats alike.
  if (!oldXdg.empty()) setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
}

TEST_F(RegistryTest, DamagedOrForeignFileIsSetAsideAndReported) {
  // The first literal is split because "\x7fE" would be read as one longer hex escape. Its length
  // of 14 is given to keep the three zero bytes. The other two are readable text with a header the
  // store does not accept, the last one after a blank line and a comment.
  const std::string cases[] = {
      std::string("\x7f"
                  "ELF\0\0\0garbage",
                  14),
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n",
      "\n; a comment first\nREGEDIT5\n",
  };
  std::filesystem::create_directories(Dir / "ostrel");
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // Frees the plain ".damaged" name for the next case; otherwise the second case would get a
    // numbered one.
    std::filesystem::remove(File + ".damaged");
    Log.Events.clear();
    WriteFile(File, text);

    int32_t v;
    // A read is enough to trigger the move, and the caller sees the same status as for a file that
    // holds no such value.
    EXPECT_EQ(Store.ReadInteger("A", "X", v), TRegStatus::NotFound);
    EXPECT_EQ(ReadFile(File + ".damaged"), text);
    EXPECT_FALSE(std::filesystem::exists(File));
    ASSERT_EQ(Log.Events.size(), 1u);
    EXPECT_EQ(Log.Events[0].Kind, TRegistryEvent::DamagedFileSetAside);
    EXPECT_EQ(Log.Events[0].SetAsideAs, "user.reg.damaged");

    // The store goes on empty, and the next damage keeps the first copy.
    ASSERT_TRUE(Store.WriteInteger("A", "X", 5));
    EXPECT_EQ(Store.ReadInteger("A", "X", v), TRegStatus::Ok);
    EXPECT_EQ(Log.Events.size(), 1u);
  }
  // The last case left its ".damaged" copy and one event behind, so this damage takes the name
  // ending in ".2" and becomes the second event.
  WriteFile(File, "not again");
  // The call is made just to have the file read; its result does not matter here.
  Store.OpenKey("A", false);
  EXPECT_EQ(ReadFile(File + ".damaged.2"), "not again");
  ASSERT_EQ(Log.Events.size(), 2u);
  EXPECT_EQ(Log.Events[1].SetAsideAs, "user.reg.damaged.2");
}

// A hand edit gone wrong costs its own line: the values around it stay, the
// line is reported once by number and name (never its data), and the next
// write leaves it out.
TEST_F(RegistryTest, MalformedLineIsSkippedAndTheRestKept) {
  struct TCase {
    std::string Line;  // between two good values of key A
    std::string Name;  // the name reported
  };
  // The name can be reported once its quotes are read, even if the data after it is useless. The
  // line without quotes gives no name, so an empty one is expected.
  const TCase cases[] = {
      {"\"X\"=hex:0g", "X"},
      {"\"X\"=hex:01,", "X"},
      {"\"ClientTimeout\"=dword:3", "ClientTimeout"},
      {"\"X\"=\"unterminated", "X"},
      {"\"X\"=sz:text", "X"},
      {"\"X\"", "X"},
      {"X=dword:00000001", ""},
      {"\"X\"=hex:01,02,\\\n  zz", "X"},  // a continued hex list: reported at its first line
  };
  std::filesystem::create_directories(Dir / "ostrel");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    Log.Events.clear();
    // A new store for each case, because a store reports the same bad line once and may remember
    // it from the case before.
    TRegistryStore store(File, Log.Reporter());
    WriteFile(File, "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"Before\"=dword:00000001\n" + c.Line +
                        "\n\"After\"=\"kept\"\n");
    int32_t before = 0;
    std::string after;
    EXPECT_EQ(store.ReadInteger("A", "Before", before), TRegStatus::Ok);
    EXPECT_EQ(store.ReadString("A", "After", after), TRegStatus::Ok);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, "kept");
    EXPECT_FALSE(std::filesystem::exists(File + ".damaged"));
    ASSERT_EQ(Log.Events.size(), 1u);  // once, though every operation reads the file
    EXPECT_EQ(Log.Events[0].Kind, TRegistryEvent::MalformedLineSkipped);
    EXPECT_EQ(Log.Events[0].Line, 5u);
    EXPECT_EQ(Log.Events[0].ValueName, c.Name);
    EXPECT_EQ(Log.Events[0].FileName, "user.reg");

    // A write puts out the whole file again from what could be read, so changing "Before" also
    // drops the bad line.
    ASSERT_TRUE(store.WriteInteger("A", "Before", 2));
    EXPECT_EQ(ReadFile(File).find(c.Line), std::string::npos);
    EXPECT_EQ(store.ReadString("A", "After", after), TRegStatus::Ok);
    EXPECT_EQ(Log.Events.size(), 1u);
  }
}

// A key line that cannot be read takes its values with it, and only them.
TEST_F(RegistryTest, MalformedKeyLineSkipsItsValuesOnly) {
  // A missing closing bracket, a root other than the current user's, and a bracket with nothing
  // after it.
  const std::string cases[] = {
      "[HKEY_CURRENT_USER\\B",
      "[HKEY_LOCAL_MACHINE\\B]",
      "[",
  };
  std::filesystem::create_directories(Dir / "ostrel");
  for (const std::string& line : cases) {
    SCOPED_TRACE(line);
    Log.Events.clear();
    TRegistryStore store(File, Log.Reporter());
    WriteFile(File, "REGEDIT4\n\"Orphan\"=dword:00000001\n[HKEY_CURRENT_USER\\A]\n\"X\"=dword:00000001\n" +
                        line + "\n\"Y\"=dword:00000002\n[HKEY_CURRENT_USER\\C]\n\"Z\"=dword:00000003\n");
    int32_t v = 0;
    EXPECT_EQ(store.ReadInteger("A", "X", v), TRegStatus::Ok);
    // The bad key line still ends key A. Without that, Y would silently become a value of A.
    EXPECT_EQ(store.ReadInteger("A", "Y", v), TRegStatus::NotFound);
    EXPECT_EQ(store.ReadInteger("C", "Z", v), TRegStatus::Ok);
    EXPECT_EQ(v, 3);
    // Y is lost together with its key line and gets no event of its own, so two events remain: the
    // orphan and the key line.
    ASSERT_EQ(Log.Events.size(), 2u);
    EXPECT_EQ(Log.Events[0].Line, 2u);  // a value before any key
    EXPECT_EQ(Log.Events[0].ValueName, "Orphan");
    EXPECT_EQ(Log.Events[1].Line, 5u);
    EXPECT_EQ(Log.Events[1].ValueName, "");
  }
}

TEST_F(RegistryTest, DamageFoundBeforeTheLogExistsIsLoggedLater) {
  std::filesystem::create_directories(Dir / "ostrel");
  WriteFile(File, "junk");
  // Created without a reporter, so the store has to keep the event until SetReporter hands it one.
  TRegistryStore early(File);
  EXPECT_FALSE(early.OpenKey(kKey, false));
  early.SetReporter(Log.Reporter());
  ASSERT_EQ(Log.Events.size(), 1u);
  EXPECT_EQ(Log.Events[0].Kind, TRegistryEvent::DamagedFileSetAside);
  EXPECT_EQ(Log.Events[0].SetAsideAs, "user.reg.damaged");

  // Passed on once; later damage goes straight to the reporter.
  WriteFile(File, "junk again");
  EXPECT_FALSE(early.OpenKey(kKey, false));
  ASSERT_EQ(Log.Events.size(), 2u);
  EXPECT_EQ(Log.Events[1].SetAsideAs, "user.reg.damaged.2");
}

// A writer killed at any moment leaves the old or the new content.
TEST_F(RegistryTest, KilledWriterNeverTearsTheFile) {
  // Each content is one repeated letter, so a mixture of old and new, or a shortened copy, equals
  // neither.
  const std::vector<uint8_t> a(48 * 1024, 'a'), b(48 * 1024, 'b');
  ASSERT_TRUE(Store.WriteBinary(kKey, "Big", a.data(), a.size()));
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TRegistryStore writer(File);
      // The loop has no end and the child leaves it by SIGKILL alone, so it cannot run on into the
      // rest of the test program.
      for (int i = 0;; ++i) {
        const auto& v = (i % 2) ? a : b;
        writer.WriteBinary(kKey, "Big", v.data(), v.size());
        writer.WriteInteger(kKey, "Round" + std::to_string(i % 5), i);
      }
    }
    // The delay grows from 5 to 82 milliseconds over the twelve rounds, to hit the writer at
    // different moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
    kill(child, SIGKILL);
    // Waits until the child is really gone, so that nothing is still writing during the read.
    waitpid(child, nullptr, 0);

    // One byte of spare room lets a slightly overlong value be read and then fail the comparison.
    std::vector<uint8_t> got(a.size() + 1);
    size_t size = 0;
    ASSERT_EQ(Store.ReadBinary(kKey, "Big", got.data(), got.size(), &size), TRegStatus::Ok);
    got.resize(size);
    EXPECT_TRUE(got == a || got == b) << "round " << round;
  }
  EXPECT_TRUE(Log.Events.empty());
  EXPECT_FALSE(std::filesystem::exists(File + ".damaged"));
}

// Every write changes one value in a shared file. If two writers worked from the same old
// contents, the later one would wipe out the other's value, and a name would be missing at the
// end.
TEST_F(RegistryTest, TwoWritersAtOnceLoseNothing) {
  const int kEach = 40;
  ASSERT_TRUE(Store.OpenKey(kKey, true));
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      TRegistryStore writer(File);
      bool ok = true;
      // The write stands before "&& ok", so the loop goes on writing after a failure while the
      // failure is still remembered.
      for (int i = 0; i < kEach; ++i)
        ok = writer.WriteInteger(kKey, "w" + std::to_string(w) + "-" + std::to_string(i), i) && ok;
      // Ends the child without running destructors or exit handlers inherited from the parent, and
      // without going on to the other tests.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> names;
  ASSERT_EQ(Store.GetValueNames(kKey, names), TRegStatus::Ok);
  EXPECT_EQ(names.size(), 2u * kEach);
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < kEach; ++i) {
      // Lies outside the written range of 0 to 39, so a read that leaves it untouched cannot pass
      // for a match.
      int32_t v = -1;
      EXPECT_EQ(Store.ReadInteger(kKey, "w" + std::to_string(w) + "-" + std::to_string(i), v),
                TRegStatus::Ok);
      EXPECT_EQ(v, i);
    }
}

TEST(LocalMachine, FactsOfThisMachine) {
  std::string id, host;
  // A system may lack this file or have it empty; the comparison then has nothing to work with and
  // is skipped.
  if (std::filesystem::exists("/etc/machine-id") && !ReadFile("/etc/machine-id").empty()) {
    ASSERT_EQ(ReadProductId(id), TRegStatus::Ok);
    // The file ends in a line end that the returned id must not contain.
    EXPECT_EQ(id + "\n", ReadFile("/etc/machine-id"));
  }
  ASSERT_EQ(ReadHostname(host), TRegStatus::Ok);
  EXPECT_FALSE(host.empty());
  EXPECT_GT(SystemDriveSize(), 0);
}

}  // namespace
