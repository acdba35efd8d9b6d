// The installation mode: the command line, the copy into Plugins/ and the
// messages; once through the function and once through the real program.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/ctrlInstall.h"
#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"
#include "tests/plugins/plugtest.h"

namespace fs = std::filesystem;

namespace {

// The first word is part of the message and the quoted one is the module's own name; the test
// modules happen to be called the same.
const std::string kInstalled =
    "Moduł \"Moduł\" został pomyślnie zainstalowany.\r\nJeżeli program Ostrel jest uruchomiony, zamknij go i "
    "uruchom ponownie.";

// Runs the installation mode against a program folder, a download folder and a registry file that
// all lie in one temporary folder, with message boxes recorded instead of shown. Dir is declared
// first because the other members build their paths from it.
class InstallTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  TModuleFolder Downloads{Dir / "downloads"};
  std::string Program = Dir / "prog";
  std::string Plugins = Program + "/Plugins";
  TRegistryStore Store{Dir / "cfg/ostrel/user.reg"};
  TUIRecorder UI;

  void SetUp() override { fs::create_directories(Program); }
  // The exit status; nullopt for a command line of another mode.
  std::optional<int> Run(std::vector<std::string> args) {
    // The first argument is the program's own path, as in main. The pointers collected below point
    // into the strings of args, so args must not change after that.
    args.insert(args.begin(), Program + "/ostrel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return RunInstallMode(int(argv.size()), argv.data(), Store, UI, Program);
  }
  // A download, with its settings already beside the name it will be installed under.
  std::string Download(const std::string& File, const std::string& Target, const std::string& Settings) {
    // The folder has to exist before the settings can be written beside the future module. The
    // same settings are also given to the download itself.
    fs::create_directories(Plugins);
    TModuleFolder::Configure(Plugins + "/" + Target, Settings);
    return Downloads.Probe(File, Settings);
  }
  // Key is the rank in brackets and the module's name, such as "[4] Moduł" for order=4. The result
  // is empty when no such entry can be read, so a comparison with a path fails instead of using
  // leftover data.
  std::string InstalledPath(const std::string& Key) {
    TPluginEntry e{};
    if (Store.ReadBinary(PLUGINS_KEY, Key, &e, sizeof e) != TRegStatus::Ok) return "";
    return GetShort(e.ModulePath);
  }
};

// A repeated download often gets a counter such as "[1]" in its name. The installation drops it,
// so the copy replaces mod.kvd instead of standing beside it as a second module.
TEST_F(InstallTest, SecondDownloadIsInstalledUnderItsOwnName) {
  std::string file = Download("mod[1].kvd", "mod.kvd", "name=Moduł\norder=4\n");
  EXPECT_EQ(Run({"/install_plugin", file, "/s"}), 0);
  EXPECT_TRUE(fs::exists(Plugins + "/mod.kvd"));
  EXPECT_EQ(InstalledPath("[4] Moduł"), Plugins + "/mod.kvd");
  EXPECT_TRUE(UI.Boxes.empty());

  // Not silent: the success message names the module.
  EXPECT_EQ(Run({"/install_plugin", file, "/S"}), 0);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_EQ(UI.Boxes[0].Text, kInstalled);
  EXPECT_EQ(UI.Boxes[0].Title, "Ostrel");
  EXPECT_EQ(UI.Boxes[0].Icon, TMsgIcon::Information);
}

// The dialog library comes along with its module, under the module's new name
// when the download was renamed; a module without one installs alone.
TEST_F(InstallTest, TheDialogLibraryIsCopiedWithItsModule) {
  // The companion may carry the counter of its module or lack it, as in the third case; either way
  // it is installed under the module's final name. Each companion holds its own file name as text,
  // so the check below also proves which source was copied.
  const struct {
    std::string File, Companion, Installed;
  } cases[] = {{"one.kvd", "one.dialog.so", "one.dialog.so"},
               {"two[1].kvd", "two[1].dialog.so", "two.dialog.so"},
               {"three[1].kvd", "three.dialog.so", "three.dialog.so"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    std::string file = Downloads.Probe(c.File, "name=Moduł\n");
    std::FILE* f = std::fopen((Dir / "downloads" + "/" + c.Companion).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.Companion.c_str(), f);
    std::fclose(f);
    EXPECT_EQ(Run({"/install_plugin", file, "/s"}), 0);
    std::FILE* in = std::fopen((Plugins + "/" + c.Installed).c_str(), "r");
    ASSERT_NE(in, nullptr);
    // The buffer starts zeroed and at most 63 bytes are read, so the text always ends with a zero.
    char text[64] = {};
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, in), 0u);
    std::fclose(in);
    EXPECT_EQ(std::string(text), c.Companion);
  }
  std::string alone = Downloads.Probe("alone.kvd", "name=Moduł\n");
  EXPECT_EQ(Run({"/install_plugin", alone, "/s"}), 0);
  EXPECT_TRUE(fs::exists(Plugins + "/alone.kvd"));
  EXPECT_FALSE(fs::exists(Plugins + "/alone.dialog.so"));
}

// The help folder and the picture come along too, named after the module.
TEST_F(InstallTest, TheHelpFolderAndPictureComeWithTheirModule) {
  std::string file = Downloads.Probe("pic[1].kvd", "name=Moduł\n");
  // The help folder has the name without the counter and the picture the name with it, so both
  // spellings are tried at once. The nested img folder shows that the copy goes into subfolders.
  fs::create_directories(Dir / "downloads/pic.help/img");
  WriteFile(Dir / "downloads/pic.help/img/a.png", "help picture");
  WriteFile(Dir / "downloads/pic[1].png", "module picture");
  EXPECT_EQ(Run({"/install_plugin", file, "/s"}), 0);
  EXPECT_EQ(ReadFile(Plugins + "/pic.help/img/a.png"), "help picture");
  EXPECT_EQ(ReadFile(Plugins + "/pic.png"), "module picture");
}

// The mode is recognised by its exact switch in the first position. Any other command line gives
// nullopt and must leave no trace, neither a Plugins folder nor a registry file, because the
// normal start follows.
TEST_F(InstallTest, OtherCommandLinesStartTheProgram) {
  std::string file = Downloads.Probe("mod.kvd", "name=Moduł\n");
  EXPECT_EQ(Run({"/INSTALL_PLUGIN", file}), std::nullopt);
  EXPECT_EQ(Run({}), std::nullopt);
  EXPECT_EQ(Run({"--headless", "/install_plugin", file}), std::nullopt);
  EXPECT_FALSE(fs::exists(Plugins));
  EXPECT_FALSE(fs::exists(Dir / "cfg"));
  EXPECT_TRUE(UI.Boxes.empty());
}

TEST_F(InstallTest, MissingFileIsReportedUnlessSilent) {
  EXPECT_EQ(Run({"/install_plugin", Dir / "nowhere/gone.kvd", "/s"}), 1);
  EXPECT_TRUE(UI.Boxes.empty());
  EXPECT_EQ(Run({"/install_plugin", Dir / "nowhere/gone.kvd"}), 1);
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_EQ(
      UI.Boxes[0].Text,
      "Wystąpił błąd podczas instalacji modułu. Moduł \"gone.kvd\" nie został poprawnie zainstalowany.");
  EXPECT_EQ(UI.Boxes[0].Icon, TMsgIcon::Error);
  // The switch without a file counts as a failed installation, not as another mode, and it shows a
  // box because it is not silent.
  EXPECT_EQ(Run({"/install_plugin"}), 1);
  EXPECT_EQ(UI.Boxes.size(), 2u);
  EXPECT_FALSE(fs::exists(Dir / "cfg"));
}

TEST_F(InstallTest, FileAlreadyInPluginsIsInstalledWithoutCopying) {
  TModuleFolder inPlace(Plugins);
  std::string file = inPlace.Probe("here.kvd", "name=Moduł\norder=2\n");
  // The inode tells whether the file was replaced: a fresh copy put in its place would have a new
  // one even with the same size.
  struct stat before, after;
  stat(file.c_str(), &before);
  fs::create_directories(Dir / "links");
  fs::create_symlink(Plugins, Dir / "links/Plugins");
  // The three spellings lead to the same file, so source and target have to be compared as files
  // and not as path texts.
  for (const std::string& path : {file, Program + "/./Plugins/here.kvd", Dir / "links/Plugins/here.kvd"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Run({"/install_plugin", path}), 0);
    stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
  }
  EXPECT_EQ(UI.Boxes.size(), 3u);
  // The last run reached the file through the link, yet the entry holds its path under the program
  // folder.
  EXPECT_EQ(InstalledPath("[2] Moduł"), file);
}

// The silent switch holds back the messages of the installation mode itself. What the manager
// reports, including the text of an exception thrown by the module, is still shown, and the
// registry stays without entries.
TEST_F(InstallTest, RefusalsOfTheManagerShowEvenWhenSilent) {
  std::string junk = Downloads.Folder() + "/junk.kvd";
  WriteFile(junk, "not a library");
  EXPECT_EQ(Run({"/install_plugin", junk, "/s"}), 1);  // Plugins/ is made on the way
  std::string throwing = Download("bad.kvd", "bad.kvd", "name=Zły\nfault=0:throw\n");
  EXPECT_EQ(Run({"/install_plugin", throwing, "/s"}), 1);
  ASSERT_EQ(UI.Boxes.size(), 2u);
  EXPECT_EQ(UI.Boxes[0].Text, "Plik \"junk.kvd\" nie jest poprawnym modułem programu Ostrel.     ");
  EXPECT_EQ(UI.Boxes[1].Text, "probe failed");
  std::vector<std::string> names;
  Store.GetValueNames(PLUGINS_KEY, names);
  EXPECT_TRUE(names.empty());
}

// A running program keeps the module it loaded while a new version is installed.
TEST_F(InstallTest, LoadedModuleIsReplacedNotOverwritten) {
  std::string file = Download("live.kvd", "live.kvd", "name=Moduł\n");
  ASSERT_EQ(Run({"/install_plugin", file, "/s"}), 0);
  void* lib = dlopen((Plugins + "/live.kvd").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr);
  // The pointer leads into the mapped code of the first version and is called again after the
  // replacement.
  auto info = reinterpret_cast<TGetModuleInfo>(dlsym(lib, "GetModuleInfo"));

  std::filesystem::copy_file(kTestModules + "/noinfo.kvd", Dir / "downloads/other.kvd");
  fs::rename(Dir / "downloads/other.kvd", file);
  // The new file lacks GetModuleInfo, so the exit status is not the point here; the copy into
  // Plugins is made before the manager looks at the module.
  EXPECT_TRUE(Run({"/install_plugin", file, "/s"}).has_value());
  EXPECT_EQ(fs::file_size(Plugins + "/live.kvd"), fs::file_size(kTestModules + "/noinfo.kvd"));
  TModuleInfo mi;
  // Writing over the installed file in place would change the code mapped from it and could crash
  // this call. A new file under the old name leaves the mapping intact.
  info(&mi);
  EXPECT_EQ(mi.InterfaceVersion, INTERFACE_VERSION);
  dlclose(lib);
}

TEST_F(InstallTest, ProgramInstallsFromItsCommandLine) {
  fs::copy_file(std::string(OSTREL_DIR) + "/ostrel", Program + "/ostrel");
  fs::copy_file(std::string(OSTREL_DIR) + "/libostreltext.so", Program + "/libostreltext.so");
  std::string file = Download("mod[1].kvd", "mod.kvd", "name=Moduł\norder=4\n");
  // XDG_CONFIG_HOME leads the program to the registry file that Store names, so the fixture can
  // read the result and the real user's settings stay untouched. The quotes keep the shell from
  // taking "[1]" as a pattern.
  std::string cmd = "XDG_CONFIG_HOME='" + Dir.Path() + "/cfg' '" + Program + "/ostrel' /install_plugin '" +
                    file + "' /s 2>&1";
  // system returns a wait status, not the exit code, hence the macros below.
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(InstalledPath("[4] Moduł"), Plugins + "/mod.kvd");
  EXPECT_TRUE(fs::exists(Plugins + "/mod.kvd"));
}

// Without windows the damaged registry file is told on the standard error.
TEST_F(InstallTest, ProgramTellsOfADamagedRegistryFile) {
  fs::copy_file(std::string(OSTREL_DIR) + "/ostrel", Program + "/ostrel");
  fs::copy_file(std::string(OSTREL_DIR) + "/libostreltext.so", Program + "/libostreltext.so");
  std::string file = Download("mod.kvd", "mod.kvd", "name=Moduł\norder=4\n");
  fs::create_directories(Dir / "cfg/ostrel");
  WriteFile(Dir / "cfg/ostrel/user.reg", "damaged");
  // popen passes on standard output alone, so standard error is joined to it to catch the message.
  std::string cmd = "XDG_CONFIG_HOME='" + Dir.Path() + "/cfg' '" + Program + "/ostrel' /install_plugin '" +
                    file + "' /s 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  // The damage does not stop the installation: the program reports it, starts with empty settings
  // and still stores the module.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(out,
            "Ostrel: Plik ustawień jest uszkodzony. Zachowano go jako user.reg.damaged, "
            "ustawienia zaczynają się od nowa.\n");
  EXPECT_EQ(InstalledPath("[4] Moduł"), Plugins + "/mod.kvd");
}

// A module the user cannot write beside (a bundled module of an installed
// program) is copied into the user's folder with its dialog and help before it
// is installed, so its settings file there is the user's; a module in a folder
// of the user's is installed where it lies. Root may write anywhere, so as root
// the manager runs in a child process that has become the user nobody.
TEST(CopyFolder, ModulesTheUserCannotWriteBesideAreCopiedFirst) {
  TTempDir dir;
  const std::string bundled = dir / "bundled", user = dir / "user", own = dir / "own";
  TModuleFolder(own).Probe("own.kvd", "name=Własny\norder=3\n");
  TModuleFolder(bundled).Probe("mod.kvd", "name=Moduł\norder=4\n");
  WriteFile(bundled + "/mod.dialog.so", "dialog");
  fs::create_directories(bundled + "/mod.help");
  WriteFile(bundled + "/mod.help/index.htm", "help");
  fs::create_directories(user);
  const uid_t nobody = 65534;
  // As root the folders would belong to root, so the two that the user may write in are handed
  // over; bundled stays root's.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(user.c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown(own.c_str(), nobody, nobody), 0);
  }
  // The user nobody needs the search permission on the temporary folder to reach anything inside
  // it. For a run that is not root, taking the owner's write permission from bundled has the same
  // effect as the foreign owner.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(bundled, fs::perms::owner_write, fs::perm_options::remove);

  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. _exit ends
    // the child without running the destructors of the test, which would delete the parent's
    // temporary folder. Status 3 means the user change failed, 1 the copied module and 2 the
    // module left in place.
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
    // The store and the manager are created after the change of user, so the registry file is
    // written with that user's rights.
    TRegistryStore store(user + "/user.reg");
    TUIRecorder ui;
    TPluginMng manager(store, ui, nullptr);
    manager.CopyFolder = user + "/Plugins";
    bool stored = false;
    TPluginEntry copied = manager.Install(bundled + "/mod.kvd", false, &stored);
    if (!stored || GetShort(copied.ModulePath) != user + "/Plugins/mod.kvd") _exit(1);
    TPluginEntry inPlace = manager.Install(own + "/own.kvd", false, &stored);
    _exit(stored && GetShort(inPlace.ModulePath) == own + "/own.kvd" && ui.Boxes.empty() ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(user + "/Plugins/mod.kvd"));
  EXPECT_EQ(ReadFile(user + "/Plugins/mod.dialog.so"), "dialog");
  EXPECT_EQ(ReadFile(user + "/Plugins/mod.help/index.htm"), "help");
  EXPECT_FALSE(fs::exists(user + "/Plugins/own.kvd"));
  // Without the write permission the files in bundled could not be deleted with the temporary
  // folder.
  fs::permissions(bundled, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
