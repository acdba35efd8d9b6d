// The virtual hosts module, loaded from the program folder: its alias file, the
// mapping of document roots and the dialog.
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstring>

#include "moduleapi/TText.h"
#include "tests/sites/AliasFile.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/KvdModule.h"

namespace {

// Loads the built module and calls it through TKvdModule as a host would: by messages for serving,
// and through ShowConfig for its dialog. The path handed to the module decides where sites.cfg is
// looked for, so each test works on a file in its own temporary folder. Serving tests write that
// file, send the start message, pass requests and stop. Dialog tests write it, act on the modal
// dialog from a callback and parse what was saved. The records are laid out by the helpers of
// AliasFile.h.
const std::string kModule = std::string(OSTREL_DIR) + "/Plugins/sites.kvd";

// Covers the module without its dialog. FMod is the library loaded from the program folder, while
// FDir holds the files the module is pointed at.
class Sites : public testing::Test {
 protected:
  // No such file is created. The path tells the module which folder is its own, and the library in
  // use is the one from kModule.
  std::string ModulePath() const { return FDir / "sites.kvd"; }
  std::string CfgPath() const { return FDir / "sites.cfg"; }

  void Start() { FMod.ProccessMessage(pmStart, const_cast<char*>(ModulePath().c_str()), nullptr); }
  void Stop() { FMod.ProccessMessage(pmStop, nullptr, nullptr); }

  // The document root the host takes back for a request: what it passed when
  // the module leaves it.
  std::string RootFor(const std::string& Host, const std::string& Root) {
    // Stands in for the host's request record. It is zeroed before the texts are set, so no field
    // starts with a stray value, and its texts are released again by ClearBeforeRequestInfo.
    TBeforeRequestInfo r;
    std::memset(&r, 0, sizeof r);
    SetText(r.Host, Host);
    SetText(r.DocumentRoot, Root);
    SetText(r.RemoteAddr, "127.0.0.1");
    FMod.ProccessMessage(pmBeforeRequest, &r, nullptr);
    // Copied into a string of its own, because the next line releases the record's texts.
    std::string root(TextOf(r.DocumentRoot));
    ClearBeforeRequestInfo(r);
    return root;
  }

  TKvdModule FMod{kModule};
  TTempDir FDir;
};

TEST_F(Sites, ModuleInformation) {
  TModuleInfo mi;
  // Filled with a pattern instead of zeros, so a field the module leaves unset shows up as a wrong
  // value.
  std::memset(&mi, 0xAA, sizeof mi);
  FMod.GetModuleInfo(&mi);
  EXPECT_EQ(GetShort(mi.Name), "Hosty wirtualne");
  EXPECT_EQ(mi.Version, 10);
  EXPECT_EQ(mi.InterfaceVersion, 14);
  EXPECT_EQ(GetShort(mi.Description), "Moduł umożliwia obsługę wielu wirtualnych hostów na jednym serwerze.");
  EXPECT_EQ(mi.MessageMask, 19);
  EXPECT_EQ(mi.Order, 0);
  // The name has 15 characters, so this byte lies behind it. Zero here means that the module
  // cleared the rest of the field too.
  EXPECT_EQ(mi.Name.Chars[19], 0);
}

TEST_F(Sites, MapsTheFirstActiveAliasOfTheExactHostName) {
  std::vector<THostAlias> aliases = {
      Alias("localhost", "/site1/", 1),  Alias("Example.com", "file:///srv/one/", 1),
      Alias("blocked.test", "/b1/", 0),  Alias("blocked.test", "/b2/", 1),
      Alias("twice.test", "/first/", 1), Alias("twice.test", "/second/", 1),
      Alias("", "/nohost/", 1),          Alias("nofolder.test", "", 1),
  };
  // What follows a text in its field is not significant, but must survive.
  aliases[0].HostName.Chars[25] = 'x';
  const std::string file = Records(aliases);
  // The tail is shorter than one record. It must not disturb loading, and the comparison after
  // Stop shows that it is not written back.
  WriteFile(CfgPath(), file + std::string(100, 'p'));  // a trailing partial record
  Start();
  const struct {
    const char* Host;
    const char* Root;
    const char* Mapped;
  } cases[] = {
      {"localhost", "/srv/www", "/srv/www/site1/"}, {"localhost", "/srv/www/", "/srv/www/site1/"},
      {"localhost:8080", "/srv/www", "/srv/www"},   {"LOCALHOST", "/srv/www", "/srv/www"},
      {"Example.com", "/srv/www", "/srv/one/"},     {"example.com", "/srv/www", "/srv/www"},
      {"blocked.test", "/srv/www", "/srv/www/b2/"}, {"twice.test", "/srv/www", "/srv/www/first/"},
      {"", "/srv/www", "/srv/www/nohost/"},         {"nofolder.test", "/srv/www", "/srv/www"},
      {"other.test", "/srv/www", "/srv/www"},
  };
  for (const auto& c : cases) {
    // The same host twice maps the same way.
    EXPECT_EQ(RootFor(c.Host, c.Root), c.Mapped) << c.Host << " under " << c.Root;
    EXPECT_EQ(RootFor(c.Host, c.Root), c.Mapped) << c.Host << " again";
  }
  Stop();
  // Stopping writes the whole records back unchanged, including the stray byte behind the first
  // host name.
  EXPECT_EQ(ReadFile(CfgPath()), file);
  // Stopped: the list is gone.
  EXPECT_EQ(RootFor("localhost", "/srv/www"), "/srv/www");
}

// A missing file is no error: the start succeeds with an empty list, and a request without a host
// name keeps its root as well.
TEST_F(Sites, MissingFileMapsNothing) {
  Start();
  EXPECT_EQ(RootFor("localhost", "/srv/www"), "/srv/www");
  EXPECT_EQ(RootFor("", "/srv/www"), "/srv/www");
}

TEST_F(Sites, UnreadableFileFailsTheStartAndIsNotWrittenAtStop) {
  // A folder in the file's place cannot be read as a file, whatever rights the user running the
  // tests has.
  std::filesystem::create_directory(CfgPath());
  EXPECT_THROW(Start(), std::exception);
  // The host may send the stop message after a failed start. The module must then not write the
  // list it never loaded over what is there.
  EXPECT_NO_THROW(Stop());
  EXPECT_TRUE(std::filesystem::is_directory(CfgPath()));
}

TEST_F(Sites, ShowInfoOpensTheHelpPageBesideTheModule) {
  TOpenRecorder opener;
  // Gets the real module path, because the help page is read from the program folder below.
  FMod.ShowInfo(kModule.c_str());
  std::string url = "file://" + std::string(OSTREL_DIR) + "/Plugins/sites.help/index.htm";
  EXPECT_EQ(opener.Opened(), url + "\n");
  EXPECT_NE(ReadFile(url.substr(7)).find("Hosty wirtualne"), std::string::npos);
}

TEST_F(Sites, ShowConfigWithoutWindowsLeavesTheFile) {
  const std::string file = Records({Alias("a", "/a/", 1)});
  WriteFile(CfgPath(), file + "partial");
  // Without a dialog nothing is saved: even the partial record stays, which a stop would have
  // dropped.
  EXPECT_EQ(FMod.ShowConfig(ModulePath().c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(CfgPath()), file + "partial");
}

// Covers the dialog, with the same split between the loaded library and the temporary folder. The
// helpers find widgets by object name, so renaming one in the module breaks these tests.
class SitesDialog : public TQtSuite {
 protected:
  std::string ModulePath() const { return FDir / "sites.kvd"; }
  std::string CfgPath() const { return FDir / "sites.cfg"; }

  // Shows the dialog over Aliases, runs Drive on it (which must close it) and
  // returns the aliases saved.
  std::vector<THostAlias> Edit(const std::vector<THostAlias>& Aliases, std::function<void(QDialog*)> Drive) {
    WriteFile(CfgPath(), Records(Aliases));
    // Must be set up before ShowConfig, which does not return until the dialog closes. The
    // callback runs while the dialog is open.
    WhenModal<QDialog>([Drive](QDialog* d) {
      EXPECT_EQ(d->objectName(), "frmConfig");
      d->activateWindow();
      // Focus changes and typed keys work reliably in an active window, and several tests depend
      // on a field losing the focus.
      EXPECT_TRUE(QTest::qWaitForWindowActive(d));
      Drive(d);
    });
    FMod.ShowConfig(ModulePath().c_str(), nullptr);
    // Read after ShowConfig has returned, when the dialog has closed and its list is saved.
    return ParseRecords(ReadFile(CfgPath()));
  }

  // A missing widget is recorded as a failure, but null is still returned and the caller goes on
  // to use it.
  template <typename T>
  static T* Child(QDialog* D, const char* Name) {
    T* w = D->findChild<T*>(Name);
    EXPECT_TRUE(w) << Name;
    return w;
  }
  static QStringList Names(QDialog* D) {
    QStringList out;
    auto* list = Child<QListWidget>(D, "lbUser");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  static void Select(QDialog* D, int Row) { Child<QListWidget>(D, "lbUser")->item(Row)->setSelected(true); }
  // Compares with the exact shade, so changing the colour in the module means changing it here
  // too.
  static bool IsRed(QLineEdit* Edit) {
    return Edit->palette().color(QPalette::Base) == QColor(255, 187, 187);
  }

  TKvdModule FMod{kModule};
  TTempDir FDir;
};

TEST_F(SitesDialog, ToolButtonsEditTheList) {
  auto saved = Edit({Alias("a", "/a/", 1), Alias("b", "file:///srv/b/", 0)}, [](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Wirtualne hosty - Konfiguracja");
    auto* edHost = Child<QLineEdit>(d, "edHost");
    auto* edPath = Child<QLineEdit>(d, "edPath");
    auto* cbState = Child<QComboBox>(d, "cbState");
    auto button = [d](const char* name) { return Child<QToolButton>(d, name); };
    const std::pair<const char*, const char*> hints[] = {
        {"btNew", "Dodaj alias"},
        {"btDel", "Usuń zaznaczony alias"},
        {"btUp", "Przesuń zaznaczony alias do góry"},
        {"btDown", "Przesuń zaznaczony alias w dół"},
        {"btHelp", "Pomoc"},
        {"sbBrowse", "Przeglądaj..."},
    };
    for (auto [name, hint] : hints) EXPECT_EQ(button(name)->toolTip(), hint);
    EXPECT_EQ(cbState->itemText(0), "Alias zablokowany");
    EXPECT_EQ(cbState->itemText(1), "Alias aktywny");

    // Nothing selected: empty, disabled fields and no delete or move.
    EXPECT_EQ(Names(d), QStringList({"a", "b"}));
    // The buttons for new, help and down are not part of this check.
    for (QWidget* w :
         std::initializer_list<QWidget*>{edHost, edPath, cbState, button("btDel"), button("btUp")})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(edHost->text(), "");

    Select(d, 1);
    EXPECT_TRUE(edHost->isEnabled());
    EXPECT_EQ(edHost->text(), "b");
    EXPECT_EQ(edPath->text(), "file:///srv/b/");
    EXPECT_EQ(cbState->currentIndex(), 0);

    button("btUp")->click();  // the selection moves with the alias
    EXPECT_EQ(Names(d), QStringList({"b", "a"}));
    EXPECT_EQ(edHost->text(), "b");
    button("btUp")->click();  // already first
    EXPECT_EQ(Names(d), QStringList({"b", "a"}));

    button("btNew")->click();  // appended; the selection stays
    EXPECT_EQ(Names(d), QStringList({"b", "a", "localhost"}));
    EXPECT_EQ(edHost->text(), "b");

    button("btDown")->click();
    EXPECT_EQ(Names(d), QStringList({"a", "b", "localhost"}));

    // Row 0 is "a" by now, since the move down put "b" second.
    Select(d, 0);
    button("btDel")->click();  // removed; nothing selected
    EXPECT_EQ(Names(d), QStringList({"b", "localhost"}));
    EXPECT_FALSE(edHost->isEnabled());

    Child<QPushButton>(d, "btOK")->click();
  });
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(GetShort(saved[0].HostName), "b");
  EXPECT_EQ(GetShort(saved[0].Folder), "file:///srv/b/");
  EXPECT_EQ(saved[0].State, 0);
  // The new alias was saved untouched, so these are its starting values: "localhost", the folder
  // "/" and the active state.
  EXPECT_EQ(GetShort(saved[1].HostName), "localhost");
  EXPECT_EQ(GetShort(saved[1].Folder), "/");
  EXPECT_EQ(saved[1].State, 1);
}

TEST_F(SitesDialog, FieldsAreStoredOnEnterOnLeavingAndOnTheCloseBox) {
  auto saved = Edit({Alias("a", "/a/", 1), Alias("b", "/b/", 1)}, [](QDialog* d) {
    auto* edHost = Child<QLineEdit>(d, "edHost");
    auto* edPath = Child<QLineEdit>(d, "edPath");
    Select(d, 0);
    edHost->setFocus();
    edHost->selectAll();
    QTest::keyClicks(edHost, "site.test");
    QTest::keyClick(edHost, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());  // Enter stores; it does not close the dialog
    EXPECT_EQ(Names(d), QStringList({"site.test", "b"}));

    edPath->setFocus();
    edPath->selectAll();
    QTest::keyClicks(edPath, "/s1");
    // Moves the focus within the dialog, so the folder is stored without Enter.
    edHost->setFocus();  // leaving the field stores it
    // Going to the other alias and back reloads the fields from the list. The slash added to "/s1"
    // shows that the stored text came back, not the typed one.
    Select(d, 1);
    Select(d, 0);
    EXPECT_EQ(edPath->text(), "/s1/");
    // The choice needs no Enter or change of focus; the saved state of 0 shows that it was taken
    // over at once or on the way out.
    Child<QComboBox>(d, "cbState")->setCurrentIndex(0);

    // Typed into the second alias and closed without leaving the field.
    Select(d, 1);
    edHost->setFocus();
    edHost->selectAll();
    QTest::keyClicks(edHost, "typed.test");
    // Closing this way must still store the text being typed and save the list; it is not a
    // cancel.
    d->close();
  });
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(GetShort(saved[0].HostName), "site.test");
  EXPECT_EQ(GetShort(saved[0].Folder), "/s1/");
  EXPECT_EQ(saved[0].State, 0);
  EXPECT_EQ(GetShort(saved[1].HostName), "typed.test");
  EXPECT_EQ(GetShort(saved[1].Folder), "/b/");
}

TEST_F(SitesDialog, StoringRules) {
  // 301 characters, more than the folder field holds. The expected result has 254 of them and the
  // closing slash, 255 in all.
  const std::string longFolder = "/" + std::string(300, 'f');
  // A folder gets a closing slash if it lacks one, unless it is empty. A host name is cut to 30
  // bytes, but not within a character: 29 letters and the two bytes of "ą" make 31, so the whole
  // "ą" goes and 29 bytes remain.
  const struct {
    std::string Host, Folder, SavedHost, SavedFolder;
  } cases[] = {
      {"h", "/s1", "h", "/s1/"},
      {"h", "/s1/", "h", "/s1/"},
      {"h", "file:///srv/one", "h", "file:///srv/one/"},
      {"h", "", "h", ""},  // an emptied folder stays empty: the configured root
      {std::string(40, 'n'), "/", std::string(30, 'n'), "/"},
      {"h", longFolder, "h", longFolder.substr(0, 254) + "/"},
      {std::string(29, 'n') + "ą", "/", std::string(29, 'n'), "/"},  // not cut inside a letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    auto saved = Edit({Alias("a", "/a/", 1)}, [&](QDialog* d) {
      Select(d, 0);
      Child<QLineEdit>(d, "edHost")->setText(QString::fromStdString(c.Host));
      Child<QLineEdit>(d, "edPath")->setText(QString::fromStdString(c.Folder));
      // Setting a text from code does not finish an edit as typing does. Enter goes to the host
      // field alone, yet the folder must be saved with it.
      QTest::keyClick(Child<QLineEdit>(d, "edHost"), Qt::Key_Return);
      Child<QPushButton>(d, "btOK")->click();
    });
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(GetShort(saved[0].HostName), c.SavedHost);
    EXPECT_EQ(GetShort(saved[0].Folder), c.SavedFolder);
  }
}

TEST_F(SitesDialog, UnusableFieldsAreLightRed) {
  const std::string existing = FDir.Path();
  const struct {
    std::string Host, Folder;
    bool HostRed, FolderRed;
  } cases[] = {
      {"", "/x/", true, false},
      {"http://a", "/x/", true, false},
      {"a.http://", "/x/", true, false},
      {"a:8080", "", false, true},
      {"a", "file://" + existing, false, false},
      {"a", "file://" + existing + "/missing/", false, true},
      {"a", existing, false, false},  // a path below the root need not exist
      {"a", "relative/", false, true},
  };
  Edit({Alias("a", "/a/", 1)}, [&](QDialog* d) {
    auto* edHost = Child<QLineEdit>(d, "edHost");
    auto* edPath = Child<QLineEdit>(d, "edPath");
    // The empty host field would count as unusable, but the mark must not show while the field is
    // disabled.
    EXPECT_FALSE(IsRed(edHost));  // disabled without a selection: grey
    Select(d, 0);
    for (const auto& c : cases) {
      // The colour follows the text at once; neither Enter nor leaving the field is needed.
      edHost->setText(QString::fromStdString(c.Host));
      edPath->setText(QString::fromStdString(c.Folder));
      EXPECT_EQ(IsRed(edHost), c.HostRed) << c.Host;
      EXPECT_EQ(IsRed(edPath), c.FolderRed) << c.Folder;
    }
    d->close();
  });
}

TEST_F(SitesDialog, BrowseWritesTheFolderAsAFileUrl) {
  const std::string chosen = FDir / "one";
  std::filesystem::create_directory(chosen);
  auto saved = Edit({Alias("a", "/a/", 1), Alias("b.test", "/b/", 1)}, [&](QDialog* d) {
    Select(d, 1);
    // Set up before the click, because the click opens a second modal dialog and does not return
    // until that one closes.
    WhenModal<QFileDialog>([&](QFileDialog* f) {
      EXPECT_EQ(f->windowTitle(), "Wybierz folder dla hosta \"b.test\"");
      f->setDirectory(QString::fromStdString(chosen));
      // QFileDialog makes accept protected, while QDialog has it public, so the call goes through
      // the base class.
      static_cast<QDialog*>(f)->accept();
    });
    Child<QToolButton>(d, "sbBrowse")->click();
    // The field shows the chosen folder without a closing slash; storing it on close adds the one
    // expected in the saved record.
    EXPECT_EQ(Child<QLineEdit>(d, "edPath")->text().toStdString(), "file://" + chosen);
    d->close();
  });
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(GetShort(saved[1].Folder), "file://" + chosen + "/");
}

TEST_F(SitesDialog, HelpButtonOpensTheHelpPage) {
  TOpenRecorder opener;
  Edit({}, [](QDialog* d) {
    Child<QToolButton>(d, "btHelp")->click();
    d->close();
  });
  // The address comes from the path given to ShowConfig, not from where the library was loaded.
  // The page does not exist there, and the recorder just notes what would be opened.
  EXPECT_EQ(opener.Opened(), "file://" + (FDir / "sites.help/index.htm") + "\n");
}

TEST_F(SitesDialog, UnwritableFileFailsAfterTheDialogCloses) {
  // The folder is missing, so the dialog can open with an empty list, but the save after it has
  // nowhere to write.
  std::string path = FDir / "missing/sites.kvd";
  WhenModal<QDialog>([](QDialog* d) { d->close(); });
  // The failure must reach the caller as an exception instead of being lost when the dialog
  // closes.
  EXPECT_THROW(FMod.ShowConfig(path.c_str(), nullptr), std::exception);
}

}  // namespace
