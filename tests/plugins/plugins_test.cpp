// The module manager over real module files: installation into the registry,
// the list order, message delivery by mask and rank, and faulty modules.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "modulehost/ctrlPlugins.h"
#include "platform/ctrlRegistry.h"
#include "tests/plugins/plugtest.h"

namespace {

// The boxes are compared character by character, so the blanks at the end of these texts count.
const std::string kNotAModule = "nie jest poprawnym modułem programu Ostrel.     ";
const std::string kIncompatible = "\" nie jest kompatybilna z      \r\naktualną wersją programu.    ";

// Joins a real manager to a registry file in a temporary folder and to recorders for events and
// message boxes. Mng is declared last because it refers to Store, UI and Log; it is therefore
// destroyed first, while they still exist.
class PluginsTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  TModuleFolder Mods{Dir / "mods"};
  TRegistryStore Store{Dir / "cfg/user.reg"};
  TEventRecorder Log;
  TUIRecorder UI;
  TPluginMng Mng{Store, UI, &Log};

  // Installs with the reload switched on, so the module is in the manager's list when this
  // returns.
  std::string Install(const std::string& File, const std::string& Settings) {
    std::string path = Mods.Probe(File, Settings);
    bool stored = false;
    Mng.Install(path, true, &stored);
    EXPECT_TRUE(stored) << File;
    return path;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < Mng.Count(); ++i) names.push_back(GetShort(Mng.Entry(i)->Name));
    return names;
  }
  // Reading empties the log, so each call returns what was logged since the one before. Every
  // event must have level 3 and an empty source.
  std::vector<std::string> Events() {
    std::vector<std::string> texts;
    for (const TLoggedEvent& e : Log.Events) {
      EXPECT_EQ(e.Level, 3);
      EXPECT_EQ(e.Source, "");
      texts.push_back(e.Text);
    }
    Log.Events.clear();
    return texts;
  }
  // The request is zeroed first, so an action or an answer found in it afterwards was put there by
  // a module.
  int32_t Request(TRequestInfo& req) {
    std::memset(&req, 0, sizeof req);
    return Mng.Dispatch(pmRequest, &req, &req);
  }
  // Whether the module file is loaded in this process now.
  static bool Loaded(const std::string& Path) {
    // With RTLD_NOLOAD dlopen gives a handle just for a library that is already loaded. That
    // handle counts as one more use, so it has to be closed again or the check itself would keep
    // the module in memory.
    void* lib = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib) dlclose(lib);
    return lib != nullptr;
  }
};

TEST_F(PluginsTest, InstallStoresTheExactEntry) {
  std::string path = Mods.Probe("a_rather_long_module_name.kvd", "name=Blokada IP\norder=1\nmask=35\n");
  bool stored = false;
  TPluginEntry e = Mng.Install(path, false, &stored);
  EXPECT_TRUE(stored);
  EXPECT_EQ(Mng.Count(), 0);  // no reload asked
  EXPECT_TRUE(UI.Boxes.empty());

  // The buffer is larger than an entry, so an entry that has grown shows in the size.
  uint8_t raw[600];
  size_t size = 0;
  ASSERT_EQ(Store.ReadBinary(PLUGINS_KEY, "[1] Blokada IP", raw, sizeof raw, &size), TRegStatus::Ok);
  ASSERT_EQ(size, 538u);
  // The numbers lie at offsets such as 298 and 509 that are not aligned, so they are copied out
  // instead of read through a pointer.
  auto i32 = [&](size_t off) {
    int32_t v;
    std::memcpy(&v, raw + off, 4);
    return v;
  };
  // A text is stored as a length byte and a field of fixed size. The path takes bytes 0 to 255 and
  // the next two texts 21 bytes each, 256 to 276 and 277 to 297, so the first number starts at
  // 298. These offsets are the stored format; moving one would misread the entries already in a
  // registry.
  EXPECT_EQ(std::string((char*)raw + 1, raw[0]), path);
  EXPECT_EQ(std::string((char*)raw + 257, raw[256]), "a_rather_long_module");  // cut to 20
  EXPECT_EQ(std::string((char*)raw + 278, raw[277]), "Blokada IP");
  EXPECT_EQ(raw[278 + 10], 0);  // bytes after a text are 0
  EXPECT_EQ(i32(298), 12);
  EXPECT_EQ(i32(302), 14);
  EXPECT_EQ(std::string((char*)raw + 307, raw[306]), "(c) test");
  EXPECT_EQ(std::string((char*)raw + 358, raw[357]), "http://localhost/");
  EXPECT_EQ(std::string((char*)raw + 409, raw[408]), "probe Blokada IP");
  EXPECT_EQ(i32(509), 35);
  EXPECT_EQ(i32(513), 1);
  for (size_t off = 517; off < 537; ++off) EXPECT_EQ(raw[off], 0) << off;
  EXPECT_EQ(raw[537], 1);
  // The returned entry and the stored bytes are identical, unused bytes included.
  EXPECT_EQ(std::memcmp(raw, &e, 538), 0);
}

TEST_F(PluginsTest, WhatIsNoModuleIsRefusedAndNothingStored) {
  std::string junk = Mods.Folder() + "/junk.kvd";
  WriteFile(junk, "MZ this is not a library");
  std::string old = Mods.Probe("old.kvd", "name=Stary\niface=13\n");
  std::string noinfo = Mods.Folder() + "/noinfo.kvd";
  std::filesystem::copy_file(kTestModules + "/noinfo.kvd", noinfo);
  // The text shows how far the check came: a missing file gives an empty name, an old interface
  // still gives the module's name, and without GetModuleInfo there is no name to give.
  struct {
    std::string File, Text;
  } cases[] = {
      {junk, "Plik \"junk.kvd\" " + kNotAModule},
      {Mods.Folder() + "/missing.kvd", "Plik \"\" " + kNotAModule},
      {old, "Ta wersja modułu \"Stary" + kIncompatible},
      {noinfo, "Ta wersja modułu \"" + kIncompatible},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    UI.Boxes.clear();
    // Starts as true to prove that a refusal sets it to false.
    bool stored = true;
    Mng.Install(c.File, true, &stored);
    EXPECT_FALSE(stored);
    ASSERT_EQ(UI.Boxes.size(), 1u);
    EXPECT_EQ(UI.Boxes[0].Text, c.Text);
    EXPECT_EQ(UI.Boxes[0].Title, "Ostrel");
    EXPECT_EQ(UI.Boxes[0].Icon, TMsgIcon::Error);
  }
  std::vector<std::string> names;
  Store.GetValueNames(PLUGINS_KEY, names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(GetShort(Mng.ReadModuleInfo(junk).Name), "Nieznany");
}

TEST_F(PluginsTest, ListIsSortedByKeyTextWithoutRegardToCase) {
  Install("two.kvd", "name=Two\norder=2\n");
  Install("beta.kvd", "name=Beta\norder=5\n");
  std::string ten = Install("ten.kvd", "name=Ten\norder=10\n");
  Install("alpha.kvd", "name=alpha\norder=5\n");
  Install("one.kvd", "name=One\norder=1\n");
  // The keys are compared as text, with the bracket before any digit: "[1] One", "[10] Ten", "[2]
  // Two". Rank 10 therefore comes before rank 2, and plain byte order would even put it before
  // rank 1. Within rank 5 alpha precedes Beta because case is ignored; by bytes the capital would
  // come first.
  EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Ten", "Two", "alpha", "Beta"}));

  // The same rank and name replace the entry.
  std::string two = Install("two-new.kvd", "name=Two\norder=2\nmask=32\n");
  ASSERT_EQ(Mng.Count(), 5);
  EXPECT_EQ(GetShort(Mng.Entry(2)->ModulePath), two);
  EXPECT_EQ(Mng.Entry(2)->MessageMask, 32);

  // A deleted file leaves the list silently but stays in the registry.
  std::filesystem::remove(ten);
  Mng.LoadList();
  EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Two", "alpha", "Beta"}));
  EXPECT_EQ(Store.GetDataType(PLUGINS_KEY, "[10] Ten"), TRegDataType::Binary);
  EXPECT_TRUE(UI.Boxes.empty());

  // Removing deletes the value, not the file.
  int notified = 0;
  Mng.OnListLoaded = [&] { ++notified; };
  // The list is loaded again after the removal, which calls OnListLoaded once and moves the later
  // entries up by one.
  EXPECT_TRUE(Mng.Uninstall(0));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Two", "alpha", "Beta"}));
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(std::filesystem::exists(Mods.Folder() + "/one.kvd"));
  EXPECT_EQ(Store.GetDataType(PLUGINS_KEY, "[1] One"), TRegDataType::None);
  // Three entries are left, so index 3 is just past the end; it is refused like a negative one.
  EXPECT_FALSE(Mng.Uninstall(3));
  EXPECT_FALSE(Mng.Uninstall(-1));
  EXPECT_EQ(Mng.Entry(3), nullptr);
}

TEST_F(PluginsTest, MessagesFollowTheStoredMasksInListOrder) {
  // M asks for requests only; it reports 256 at start, but its stored mask counts.
  std::string m = Install("m.kvd", "name=M\norder=0\nmask=32\n");
  // The settings change after the installation, so from here on the module and its registry entry
  // disagree about the mask.
  TModuleFolder::Configure(m, "name=M\norder=0\nmask=256\n");
  std::string a = Install("a.kvd", "name=A\norder=1\nmask=256\n");
  // A mask is a sum of message numbers: 35 is 1 + 2 + 32, so B hears the start, the stop and the
  // requests but not 4, 8 or 16. The modules with 256 get all the messages sent here.
  std::string b = Install("b.kvd", "name=B\norder=5\nmask=35\nact=3\nanswer=from B\n");
  Install("c.kvd", "name=C\norder=7\nmask=256\nact=3\nanswer=from C\n");
  Install("z.kvd", "name=Z\norder=8\nmask=0\n");
  Mng.StartModules();
  EXPECT_EQ(Mods.Calls(),
            (std::vector<std::string>{"A 1 " + a, "B 1 " + b, "C 1 " + Mods.Folder() + "/c.kvd"}));
  EXPECT_TRUE(Mng.IsActive(4));  // Z: loaded, yet asked for nothing

  int client = 0;
  // When no module acts, the result is the number of the message itself.
  EXPECT_EQ(Mng.Dispatch(pmClientConnect, &client, &client), pmClientConnect);
  Mng.Dispatch(pmBeforeRequest, &client, &client);
  TRequestInfo req;
  Request(req);
  EXPECT_EQ(req.Action, raHtml);
  EXPECT_EQ(TextOf(req.Answer), "from B");  // the first that acts ends the message
  ClearText(req.Answer);
  Mng.Dispatch(pmClientDisconnect, &client, &client);
  Mng.StopModules();
  // C has the mask for everything, but its 32 is missing because B answered the request before C's
  // turn. M appears with 32 alone and not even with the start and the stop.
  EXPECT_EQ(Mods.Calls(), (std::vector<std::string>{"A 4", "C 4", "A 16", "C 16", "M 32", "A 32", "B 32",
                                                    "A 8", "C 8", "A 2", "B 2", "C 2"}));
  EXPECT_FALSE(Mng.IsActive(4));
  // After the stop nothing reaches a module.
  EXPECT_EQ(Mng.Dispatch(pmClientDisconnect, &client, &client), 0);
  EXPECT_TRUE(Mods.Calls().empty());
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(UI.Boxes.empty());
}

TEST_F(PluginsTest, FaultyModuleIsBlockedUntilTheNextStart) {
  for (const char* kind : {"segv", "throw", "fpe"}) {
    SCOPED_TRACE(kind);
    // The setting names the message to fail on and the kind of failure, here a request. F and G
    // keep their ranks and names, so each round replaces their entries.
    Install("f.kvd", std::string("name=F\norder=1\nfault=32:") + kind + "\n");
    Install("g.kvd", "name=G\norder=2\n");
    Mng.StartModules();
    // Drops the start messages from the record, so the list checked below begins with the first
    // request.
    Mods.Calls();

    TRequestInfo req;
    EXPECT_EQ(Request(req), pmRequest);  // the next module still answers
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "Moduł F wykonał niedozwoloną operację w czasie pracy i zostanie zablokowany."}));
    EXPECT_FALSE(Mng.IsActive(0));
    Request(req);
    int client = 0;
    Mng.Dispatch(pmClientDisconnect, &client, &client);
    Mng.StopModules();
    // F is there once, for the request that failed. The second request, the disconnect and even
    // the stop pass it by, while G gets all of them.
    EXPECT_EQ(Mods.Calls(), (std::vector<std::string>{"F 32", "G 32", "G 32", "G 8", "G 2"}));

    // The block lasts for one run: the next start loads F again and sends it message 1.
    Mng.StartModules();
    EXPECT_TRUE(Mng.IsActive(0));
    EXPECT_EQ(Mods.Calls().at(0), "F 1 " + Mods.Folder() + "/f.kvd");
    Mng.StopModules();
    Mods.Calls();
    EXPECT_TRUE(UI.Boxes.empty());
  }
}

TEST_F(PluginsTest, StartFailuresBlockTheModuleForThisRun) {
  const std::string loadFailed = "Błąd podczas ładowania modułu S.\r\nSpróbuj przeinstalować moduł.";
  const std::string startFault = "Moduł S wykonał niedozwoloną operację i nie został uruchomiony.";
  // Each case installs a good S first and spoils it afterwards, so the failure shows up at the
  // start and not at the installation. An empty Box means that no box may appear; a wrong
  // interface version gives both a box and an event, a file that is no library just the box.
  struct {
    const char* Name;
    std::string After;  // the settings the file has at start; "" = no library any more
    std::string Box;
    bool Logged;
  } cases[] = {
      {"fault in message 1", "name=S\nfault=1:segv\n", "", true},
      {"exception in GetModuleInfo", "name=S\nfault=0:throw\n", "", true},
      {"interface version 13", "name=S\niface=13\n", loadFailed + "\r\n\r\n(Nieprawidłowa wersja modułu.)",
       true},
      {"no library", "", loadFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string s = Install("s.kvd", "name=S\norder=1\n");
    Install("t.kvd", "name=T\norder=2\n");
    if (c.After.empty()) {
      std::filesystem::remove(s);
      WriteFile(s, "no longer a library");
    } else {
      TModuleFolder::Configure(s, c.After);
    }
    UI.Boxes.clear();
    Mng.StartModules();
    if (c.Box.empty()) {
      EXPECT_TRUE(UI.Boxes.empty());
    } else {
      ASSERT_EQ(UI.Boxes.size(), 1u);
      EXPECT_EQ(UI.Boxes[0].Text, c.Box);
      EXPECT_EQ(UI.Boxes[0].Title, "Ostrel - Błąd");
      EXPECT_EQ(UI.Boxes[0].Icon, TMsgIcon::Error);
    }
    EXPECT_EQ(Events(), c.Logged ? std::vector<std::string>{startFault} : std::vector<std::string>{});
    EXPECT_FALSE(Mng.IsActive(0));
    // The failed module keeps its place at index 0, so T is still found at index 1.
    EXPECT_TRUE(Mng.IsActive(1));  // the others start all the same

    TRequestInfo req;
    Request(req);
    Mng.StopModules();
    std::vector<std::string> calls = Mods.Calls();
    // Keeps the last three calls. S may have recorded its message 1 before failing in it, but it
    // must get neither the request nor the stop.
    calls.erase(calls.begin(), calls.end() - 3);  // S's message 1, if any, came first
    EXPECT_EQ(calls, (std::vector<std::string>{"T 1 " + Mods.Folder() + "/t.kvd", "T 32", "T 2"}));
  }
}

TEST_F(PluginsTest, FaultInStopIsLoggedAndTheModuleUnloadedAnyway) {
  Install("q.kvd", "name=Q\nfault=2:throw\n");
  Mng.StartModules();
  Mng.StopModules();
  EXPECT_EQ(Events(),
            (std::vector<std::string>{"Moduł Q wykonał niedozwoloną operację w czasie zamykania."}));
  EXPECT_FALSE(Mng.IsActive(0));
  int client = 0;
  // Q failed in its stop message but counts as stopped, so this message must not reach it; the
  // record ends with "Q 2".
  Mng.Dispatch(pmClientDisconnect, &client, &client);
  EXPECT_EQ(Mods.Calls(), (std::vector<std::string>{"Q 1 " + Mods.Folder() + "/q.kvd", "Q 2"}));
}

TEST_F(PluginsTest, DialogsLoadTheModuleForOneCall) {
  std::string d = Install("d.kvd", "name=D\n");
  // The address of this variable serves as a window handle that is not null. The record shows that
  // the configuration call gets it as its parent, while the information call has no such mark.
  int window = 0;
  Mng.SetParentWindow(&window);
  EXPECT_TRUE(Mng.ShowModuleConfig(0));
  EXPECT_TRUE(Mng.ShowModuleInfo(0));
  EXPECT_FALSE(Mng.ShowModuleInfo(1));
  EXPECT_EQ(Mods.Calls(), (std::vector<std::string>{"D config " + d + " parent", "D info " + d}));

  // These calls are not the server's: a failure goes to the caller.
  TModuleFolder::Configure(d, "name=D\nshowfault=throw\n");
  // A failure in a dialog neither blocks the module nor goes to the event log. A thrown exception
  // reaches the caller, and a processor fault arrives there as a runtime_error.
  EXPECT_THROW(Mng.ShowModuleConfig(0), std::runtime_error);
  TModuleFolder::Configure(d, "name=D\nshowfault=segv\n");
  EXPECT_THROW(Mng.ShowModuleInfo(0), std::runtime_error);
  TModuleFolder::Configure(d, "name=D\nfault=0:segv\n");
  EXPECT_THROW(Mng.ReadModuleInfo(d), std::runtime_error);
  EXPECT_FALSE(Mng.IsActive(0));

  std::filesystem::remove(d);
  // The file exists again but cannot be loaded. That is reported in a box and by the result, not
  // by an exception.
  WriteFile(d, "gone");
  EXPECT_FALSE(Mng.ShowModuleConfig(0));
  ASSERT_EQ(UI.Boxes.size(), 1u);
  EXPECT_EQ(UI.Boxes[0].Title, "Ostrel - Błąd");
}

// Every load of a module ends with its use, also when the module threw.
TEST_F(PluginsTest, EveryLoadEndsWithItsUse) {
  std::string a = Install("a.kvd", "name=A\n");
  // The installation itself loads the module to read its information, so this also checks that it
  // lets go of it.
  EXPECT_FALSE(Loaded(a));
  EXPECT_TRUE(Mng.ShowModuleConfig(0));
  EXPECT_FALSE(Loaded(a));
  TModuleFolder::Configure(a, "name=A\nshowfault=throw\n");
  EXPECT_THROW(Mng.ShowModuleInfo(0), std::runtime_error);
  EXPECT_FALSE(Loaded(a));
  TModuleFolder::Configure(a, "name=A\n");
  Mng.StartModules();
  EXPECT_TRUE(Loaded(a));
  Mng.StopModules();
  EXPECT_FALSE(Loaded(a));

  // A list reloaded while a module runs keeps its code loaded (it never heard
  // the stop) until the manager goes.
  {
    // A second manager with its own scope, so that its destructor runs before the last check. It
    // reads the entry of A from the shared registry.
    TPluginMng other(Store, UI, &Log);
    other.LoadList();
    other.StartModules();
    other.LoadList();
    EXPECT_FALSE(other.IsActive(0));
    // After the reload the new list has no active module, so this stop sends A nothing and does
    // not unload it either.
    other.StopModules();
    EXPECT_TRUE(Loaded(a));
  }
  EXPECT_FALSE(Loaded(a));
}

}  // namespace
