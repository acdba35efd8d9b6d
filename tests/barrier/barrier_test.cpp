// The address blocking module, loaded from the program folder: its settings file,
// the request test and the dialog.
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <cstring>
#include <optional>
#include <vector>

#include "moduleapi/TText.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/KvdModule.h"

namespace {

// Loads the module library and calls its exports directly, with no server between. One fixture
// sends it start, request and stop messages and reads the verdict from the request record; the
// other opens its configuration dialog, works the widgets from a timer callback and compares the
// file left behind. Both give the module a path in a temporary folder, so the settings they write
// stay out of the program folder. The settings file has to be written before the start message or
// the dialog, since that is when it is read.
const std::string kModule = std::string(OSTREL_DIR) + "/Plugins/barrier.kvd";
const std::string kHeader = "Version=Blokada IP 1.1\r\n";
const char kReason[] = "Żądanie zostało zablokowane przez moduł Blokada IP.";

class Barrier : public testing::Test {
 protected:
  // The module reads barrier.cfg beside the path it is given.
  std::string ModulePath() const { return FDir / "barrier.kvd"; }
  std::string CfgPath() const { return FDir / "barrier.cfg"; }

  // The path is a temporary string that ends with this statement, so the pointer is good only
  // during the call.
  void Start() { FMod.ProccessMessage(pmStart, const_cast<char*>(ModulePath().c_str()), nullptr); }

  // Whether a request from Addr is refused; checks the refusal fields either way.
  bool Refused(const std::string& Addr) {
    TRequestInfo r;
    // Zeroed, so that a Status and Reason still 0 after an admitted request show that the module
    // left them alone.
    std::memset(&r, 0, sizeof r);
    SetText(r.RemoteAddr, Addr);
    FMod.ProccessMessage(pmRequest, &r, nullptr);
    bool refused = r.Action == raError;
    if (refused) {
      EXPECT_EQ(r.Status, 403);
      EXPECT_EQ(TextOf(r.Reason), kReason);
    } else {
      EXPECT_EQ(r.Action, raNone);
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(r.Reason, 0u);
    }
    // Both outcomes come through here: RemoteAddr was set by this function, Reason by the module
    // when it refused.
    ClearText(r.RemoteAddr);
    ClearText(r.Reason);
    return refused;
  }

  // Members go in reverse order: the folder is removed first, then the library is closed.
  TKvdModule FMod{kModule};
  TTempDir FDir;
};

TEST_F(Barrier, ModuleInformation) {
  TModuleInfo mi;
  // Filled with a non-zero byte, so the zeros checked at the end can only have been written by the
  // module.
  std::memset(&mi, 0xAA, sizeof mi);
  FMod.GetModuleInfo(&mi);
  EXPECT_EQ(GetShort(mi.Name), "Blokada IP");
  EXPECT_EQ(mi.Version, 11);
  EXPECT_EQ(mi.InterfaceVersion, 14);
  EXPECT_EQ(GetShort(mi.Description), "Moduł blokuje żądania przychodzące od określonych adresów IP.");
  EXPECT_EQ(mi.MessageMask, 35);
  EXPECT_EQ(mi.Order, 1);
  // Cleared first: nothing of the caller's bytes is left after the texts.
  EXPECT_EQ(mi.Name.Chars[19], 0);
  EXPECT_EQ(mi.Description.Chars[99], 0);
}

struct TRequestCase {
  const char* Name;
  std::optional<std::string> Cfg;                      // nullopt: no file
  std::vector<std::pair<std::string, bool>> Requests;  // address, refused
};

TEST_F(Barrier, RequestTest) {
  const TRequestCase cases[] = {
      {"no file", std::nullopt, {{"10.0.0.1", false}}},
      {"empty list, block mode", kHeader + "Mode=0\r\n", {{"127.0.0.1", false}}},
      {"empty list, admit mode", kHeader + "Mode=1\r\n", {{"127.0.0.1", false}}},
      {"network with its dot",
       kHeader + "Mode=0\r\n192.168.1.\r\n",
       {{"192.168.1.77", true}, {"192.168.10.5", false}, {"10.0.0.1", false}}},
      {"prefix without the dot",
       kHeader + "Mode=0\r\n192.168.1\r\n",
       {{"192.168.1.77", true}, {"192.168.10.5", true}, {"10.0.0.1", false}}},
      {"admit one", kHeader + "Mode=1\r\n127.0.0.1\r\n", {{"127.0.0.1", false}, {"192.168.0.2", true}}},
      {"admit several: one matching entry admits",
       kHeader + "Mode=1\r\n10.\r\n192.168.1.\r\n",
       {{"10.0.0.1", false}, {"192.168.1.5", false}, {"172.16.0.1", true}, {"", true}}},
      {"empty line among the addresses matches nothing",
       kHeader + "Mode=0\r\n10.\r\n\r\n192.168.1.\r\n",
       {{"172.16.0.1", false}, {"10.1.1.1", true}, {"", false}}},
      {"foreign version ignored", "Version=Blokada IP 1.0\r\nMode=0\r\n10.\r\n", {{"10.0.0.1", false}}},
      {"version value is case-sensitive",
       "Version=blokada ip 1.1\r\nMode=0\r\n10.\r\n",
       {{"10.0.0.1", false}}},
      {"names ignore case; CR and LF end lines",
       "VERSION=Blokada IP 1.1\nmode=1\r10.\n",
       {{"10.0.0.1", false}, {"11.0.0.1", true}}},
      {"empty mode value blocks", kHeader + "Mode=\r\n10.\r\n", {{"10.0.0.1", true}, {"11.0.0.1", false}}},
      {"other mode characters block",
       kHeader + "Mode=x\r\n10.\r\n",
       {{"10.0.0.1", true}, {"11.0.0.1", false}}},
  };
  for (const TRequestCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the previous case's file, so that a case without one really has none; removing a
    // file that does not exist is no error.
    std::filesystem::remove(CfgPath());
    if (c.Cfg) WriteFile(CfgPath(), *c.Cfg);
    Start();
    for (const auto& [addr, refused] : c.Requests) EXPECT_EQ(Refused(addr), refused) << addr;
    // Ends each case with a stop, so the next start does not build on this case's list.
    FMod.ProccessMessage(pmStop, nullptr, nullptr);
  }
}

// The settings file is still on disk for the second request, so the changed answer shows that
// requests are decided from the list in memory.
TEST_F(Barrier, StopReleasesTheList) {
  WriteFile(CfgPath(), kHeader + "Mode=0\r\n127.\r\n");
  Start();
  EXPECT_TRUE(Refused("127.0.0.1"));
  FMod.ProccessMessage(pmStop, nullptr, nullptr);
  EXPECT_FALSE(Refused("127.0.0.1"));
}

TEST_F(Barrier, UnreadableFileFailsTheStart) {
  // A directory under the file's name exists but cannot be read as a file. Unlike a missing file,
  // which means an empty list, this makes the start throw, and the module then refuses nobody.
  std::filesystem::create_directory(CfgPath());
  EXPECT_THROW(Start(), std::exception);
  EXPECT_FALSE(Refused("127.0.0.1"));
}

TEST_F(Barrier, ShowInfoOpensTheHelpPageBesideTheModule) {
  // Must exist before ShowInfo, because it puts its own xdg-open first in PATH.
  TOpenRecorder opener;
  FMod.ShowInfo(kModule.c_str());
  std::string url = "file://" + std::string(OSTREL_DIR) + "/Plugins/barrier.help/index.htm";
  // The recorder writes one line per address, so equality also shows that the page was opened just
  // once.
  EXPECT_EQ(opener.Opened(), url + "\n");
  EXPECT_NE(ReadFile(url.substr(7)).find("Blokada IP"), std::string::npos);
}

// Without a QApplication (headless) there is no dialog, and the file stays.
TEST_F(Barrier, ShowConfigWithoutWindowsLeavesTheFile) {
  // The older version line tells whether anything was saved: a save would write the 1.1 header.
  const std::string foreign = "Version=Blokada IP 1.0\r\nMode=1\r\n10.\r\n";
  WriteFile(CfgPath(), foreign);
  EXPECT_EQ(FMod.ShowConfig(ModulePath().c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(CfgPath()), foreign);
}

class BarrierDialog : public TQtSuite {
 protected:
  // Shows the dialog and runs Drive on it; Drive must close it.
  void ShowConfig(std::function<void(QDialog*)> Drive) {
    // Posted before ShowConfig, which does not return until the dialog closes; the callback runs
    // inside the dialog's own event loop.
    WhenModal<QDialog>([Drive](QDialog* d) {
      EXPECT_EQ(d->objectName(), "frmConfig");
      Drive(d);
    });
    FMod.ShowConfig(ModulePath().c_str(), nullptr);
  }
  std::string ModulePath() const { return FDir / "barrier.kvd"; }
  std::string CfgPath() const { return FDir / "barrier.cfg"; }

  static QStringList Items(QListWidget* List) {
    QStringList out;
    for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
    return out;
  }
  // Answers the input box that "+" opens with Text.
  static void Add(QDialog* D, const QString& Text) {
    // Posted before the click, which returns only once the input box is closed. The configuration
    // dialog is modal too, but the cast to QInputDialog passes over it until the box is on top.
    WhenModal<QInputDialog>([Text](QInputDialog* in) {
      EXPECT_EQ(in->windowTitle(), "Blokada IP");
      EXPECT_EQ(in->labelText(), "Dodaj adres IP:");
      EXPECT_EQ(in->textValue(), "");
      in->setTextValue(Text);
      in->accept();
    });
    D->findChild<QPushButton*>("btAdd")->click();
  }

  TKvdModule FMod{kModule};
  TTempDir FDir;
};

TEST_F(BarrierDialog, OkSavesTheSortedListWithoutDuplicatesAndTheMode) {
  // A foreign file shows as an empty list; saving writes the current format.
  WriteFile(CfgPath(), "Version=Blokada IP 1.0\r\nMode=1\r\n10.\r\n");
  ShowConfig([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Blokada IP - Konfiguracja");
    auto* mode = d->findChild<QComboBox*>("cbFunction");
    auto* list = d->findChild<QListWidget*>("lbAddresses");
    ASSERT_TRUE(mode && list);
    EXPECT_EQ(mode->itemText(0), "Blokuj poniższe adresy IP");
    EXPECT_EQ(mode->itemText(1), "Zezwalaj tylko podanym adresom IP");
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_EQ(list->count(), 0);

    // Of these eight entries five remain: the second "10.", "abc" as a repeat of "Abc", and the
    // empty one are not added. The spelling entered first stays.
    for (QString a : {"192.168.1.", "Abc", "10.", "a2", "abc", "10.", "", "zz"}) Add(d, a);
    // Sorted without regard to case ("a2" before "Abc"), a repeat kept once.
    EXPECT_EQ(Items(list), QStringList({"10.", "192.168.1.", "a2", "Abc", "zz"}));

    auto* del = d->findChild<QPushButton*>("btDel");
    list->clearSelection();
    del->click();  // nothing selected: nothing deleted
    EXPECT_EQ(list->count(), 5);
    // Item 4 is "zz", the last of the five, so the saved file below has the other four.
    list->item(4)->setSelected(true);
    del->click();

    mode->setCurrentIndex(1);
    d->findChild<QPushButton*>("Button1")->click();
  });
  EXPECT_EQ(ReadFile(CfgPath()), kHeader + "Mode=1\r\n10.\r\n192.168.1.\r\na2\r\nAbc\r\n");
}

// The table gives the mode in the file, the combo box index it shows as and the mode written back:
// "x" shows as 0 and is saved as 0, while "7" selects no entry, index -1, and is saved as "-".
TEST_F(BarrierDialog, CloseBoxSavesLikeOk) {
  struct {
    const char* Mode;
    int Index;
    const char* Saved;
  } const cases[] = {{"1", 1, "1"}, {"0", 0, "0"}, {"x", 0, "0"}, {"7", -1, "-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    WriteFile(CfgPath(), kHeader + "Mode=" + c.Mode + "\r\nb\r\n\r\na\r\n");
    // Capturing by reference works because ShowConfig returns only after the dialog has closed,
    // while c is still in scope.
    ShowConfig([&](QDialog* d) {
      EXPECT_EQ(d->findChild<QComboBox*>("cbFunction")->currentIndex(), c.Index);
      // An empty line read from the file stays in the list, unlike an empty entry typed in, and
      // sorts first: b, empty, a becomes empty, a, b, and is saved so.
      EXPECT_EQ(Items(d->findChild<QListWidget*>("lbAddresses")), QStringList({"", "a", "b"}));
      d->close();
    });
    EXPECT_EQ(ReadFile(CfgPath()), kHeader + "Mode=" + c.Saved + "\r\n\r\na\r\nb\r\n");
  }
}

// The folder "missing" is never created, so there is nothing to read and the dialog still opens,
// but the save on closing fails and the exception leaves ShowConfig. The fixture's helper is not
// used, as it passes the path in the existing folder.
TEST_F(BarrierDialog, UnwritableFileFailsAfterTheDialogCloses) {
  std::string path = FDir / "missing/barrier.kvd";
  WhenModal<QDialog>([](QDialog* d) { d->close(); });
  EXPECT_THROW(FMod.ShowConfig(path.c_str(), nullptr), std::exception);
}

}  // namespace
