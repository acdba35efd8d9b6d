// The users dialog, opened through the module's ShowConfig and driven like a
// user would: what it shows and what it leaves in users.cfg.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "tests/support/DialogDriver.h"
#include "tests/users/UsersTestKit.h"
#include "tools/ctrlDateTime.h"

using namespace users_test;

namespace {

// Converts to UTF-8, so the Polish texts compare with the literals in this source.
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// ModulePath is handed to the module as its own location, though the library is loaded from
// kModule. That puts users.cfg into the temporary folder, where CfgPath reads it back. Dir must
// stay the first member, because both paths are built from it.
class UsersDialog : public TQtSuite {
 protected:
  // The statistics are expected with a decimal comma, so the tests must not depend on the locale
  // of the machine.
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

  // Runs ShowConfig and lets Drive work the dialog while it is open. A dialog
  // that Drive leaves open is closed with OK, so a failing check cannot hang.
  void RunDialog(const std::function<void(QDialog&)>& Drive) {
    bool driven = false;
    // Has to be set up before ShowConfig, which does not return until the dialog is closed. The
    // flag driven then tells whether a dialog appeared at all; without it a test whose checks
    // never ran would pass.
    WhenModal<QDialog>([&](QDialog* d) {
      driven = true;
      Drive(*d);
      if (d->isVisible()) d->accept();
    });
    Module.ShowConfig(ModulePath.c_str(), nullptr);
    EXPECT_TRUE(driven);
  }

  // Names a missing control in the failure, which a bare null pointer would not do.
  template <typename T>
  static T* Child(QDialog& D, const char* Name) {
    T* w = D.findChild<T*>(Name);
    if (!w) ADD_FAILURE() << "no control " << Name;
    return w;
  }

  static void ClickRow(QListWidget* List, int Row) {
    // Rows just added may not have been laid out yet, and visualItemRect would then give no usable
    // place to click. The click goes to the viewport because that is the widget which receives the
    // mouse in a list.
    List->doItemsLayout();
    QRect r = List->visualItemRect(List->item(Row));
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, r.center());
  }

  // Selecting first makes the typed text replace the old one. With Enter false the edit is left
  // unfinished, as when a user closes the dialog in the middle of a field.
  static void TypeInto(QLineEdit* Edit, const QString& Text, bool Enter = true) {
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
    if (Enter) QTest::keyClick(Edit, Qt::Key_Return);
  }

  static std::vector<std::string> Lines(QListWidget* List) {
    std::vector<std::string> out;
    for (int i = 0; i < List->count(); ++i) out.push_back(S(List->item(i)->text()));
    return out;
  }

  TTempDir Dir;
  TKvdModule Module{kModule};
  std::string ModulePath = Dir / "users.kvd";
  std::string CfgPath = Dir / "users.cfg";
};

}  // namespace

TEST_F(UsersDialog, NewAccountIsEditedAndSavedWithOk) {
  RunDialog([&](QDialog& d) {
    EXPECT_EQ(S(d.windowTitle()), "Użytkownicy - Konfiguracja");
    auto* list = Child<QListWidget>(d, "lbUser");
    auto* edName = Child<QLineEdit>(d, "edName");
    auto* edPath = Child<QLineEdit>(d, "edPath");
    auto* btDel = Child<QToolButton>(d, "btDel");
    EXPECT_FALSE(edName->isEnabled());
    EXPECT_FALSE(btDel->isEnabled());
    EXPECT_EQ(S(Child<QToolButton>(d, "btNew")->toolTip()), "Dodaj użytkownika");

    QTest::mouseClick(Child<QToolButton>(d, "btNew"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(d, "btNew"), Qt::LeftButton);
    ASSERT_EQ(list->count(), 2);
    EXPECT_FALSE(edName->isEnabled()) << "adding does not select";

    ClickRow(list, 1);
    ASSERT_TRUE(edName->isEnabled());
    EXPECT_EQ(S(edName->text()), "nowy");
    EXPECT_EQ(S(edPath->text()), "/");
    EXPECT_EQ(Child<QComboBox>(d, "cbState")->currentIndex(), 1);

    TypeInto(edName, "abcdefghijklmnopqrstuvwxyz");
    // The 26 letters typed are cut to the first 20, and the list must show what was stored, not
    // what was typed.
    EXPECT_EQ(S(list->item(1)->text()), "abcdefghijklmnopqrst") << "the list shows the stored, cut name";
    TypeInto(Child<QLineEdit>(d, "edPass"), "p:w");
    // This climbs above the root, so the field turns red. The next entry, "priv", is accepted,
    // gains its leading slash and clears the colour.
    TypeInto(edPath, "/..");
    EXPECT_EQ(edPath->palette().color(QPalette::Base), QColor(255, 187, 187));
    TypeInto(edPath, "priv");
    EXPECT_EQ(S(edPath->text()), "/priv");
    EXPECT_NE(edPath->palette().color(QPalette::Base), QColor(255, 187, 187));
    TypeInto(Child<QLineEdit>(d, "edRealm"), "Strefa");
    auto* state = Child<QComboBox>(d, "cbState");
    // A new account starts at index 1, so one step up gives state 0, the value looked for in the
    // saved file.
    QTest::keyClick(state, Qt::Key_Up);
    EXPECT_EQ(state->currentIndex(), 0);
    QTest::mouseClick(Child<QPushButton>(d, "btOK"), Qt::LeftButton);
  });

  std::vector<TUserAccount> saved = ReadAccounts(CfgPath);
  ASSERT_EQ(saved.size(), 2u);
  // The first account was added but never selected, so it must keep its defaults, untouched by the
  // edits made to the second.
  EXPECT_EQ(GetShort(saved[0].UserName), "nowy");
  EXPECT_EQ(saved[0].State, 1);
  EXPECT_EQ(GetShort(saved[1].UserName), "abcdefghijklmnopqrst");
  EXPECT_EQ(GetShort(saved[1].Password), "p:w");
  EXPECT_EQ(GetShort(saved[1].Folder), "/priv");
  EXPECT_EQ(GetShort(saved[1].Realm), "Strefa");
  EXPECT_EQ(saved[1].State, 0);
}

// A folder is stored as the module compares it, so typed or percent-encoded
// it protects the same place; one that no request can reach is refused with a
// message, and the folder stored before stays. A stored folder is decoded once.
TEST_F(UsersDialog, AFolderIsStoredInTheFormTheModuleCompares) {
  WriteAccounts(CfgPath, {Account("ala", "kot", "/a/"), Account("bob", "pw", "/b/")});
  RunDialog([&](QDialog& d) {
    auto* list = Child<QListWidget>(d, "lbUser");
    auto* edPath = Child<QLineEdit>(d, "edPath");
    auto* lbPathError = Child<QLabel>(d, "lbPathError");
    ClickRow(list, 0);
    // The first climbs straight above the root; in the second, x is cancelled by one ".." and the
    // other one climbs out; the third decodes to a name with a zero byte in it.
    for (const char* never : {"/../etc/", "/x/../../a/", "/a%00b/"}) {
      TypeInto(edPath, never);
      EXPECT_EQ(edPath->palette().color(QPalette::Base), QColor(255, 187, 187)) << never;
      EXPECT_EQ(S(lbPathError->text()),
                "Nie zapisano folderu: żadne żądanie do niego nie prowadzi. Podaj ścieżkę w folderze "
                "głównym serwera, np. /prywatne/.")
          << never;
    }
    // The message fits the fixed-size dialog whole.
    QTest::qWait(50);
    EXPECT_GE(lbPathError->height(), lbPathError->heightForWidth(lbPathError->width()));
    EXPECT_TRUE(lbPathError->isVisible());
    // The %20 becomes a space, "." is dropped, "x/.." cancels itself out and a leading slash is
    // added, which leaves "/my docs/".
    TypeInto(edPath, "my%20docs/./x/../");
    EXPECT_EQ(S(edPath->text()), "/my docs/");
    EXPECT_TRUE(lbPathError->text().isEmpty());
    ClickRow(list, 1);
    // One decoding turns %25 into a percent sign and gives "/b%41/". A second would turn %41 into
    // A and protect "/bA/", a different folder.
    TypeInto(edPath, "/b%2541/");
    EXPECT_EQ(S(edPath->text()), "/b%41/");
  });
  // Opens the saved file again and changes just the description. The stored "/b%41/" must come
  // through this second save as it is and not be decoded once more.
  RunDialog([&](QDialog& d) {
    ClickRow(Child<QListWidget>(d, "lbUser"), 1);
    TypeInto(Child<QLineEdit>(d, "edRealm"), "Opis");
  });
  std::vector<TUserAccount> saved = ReadAccounts(CfgPath);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(GetShort(saved[0].Folder), "/my docs/");
  EXPECT_EQ(GetShort(saved[1].Folder), "/b%41/");
  // The module protects the folder in every spelling a request may use.
  EXPECT_TRUE(FolderCovers(GetShort(saved[0].Folder), "/my%20docs/x.txt"));
  EXPECT_TRUE(FolderCovers(GetShort(saved[0].Folder), "/my docs/x.txt"));
  // A request is decoded once too, so "/b%2541/x.txt" leads into the stored "/b%41/".
  EXPECT_TRUE(FolderCovers(GetShort(saved[1].Folder), "/b%2541/x.txt"));
}

TEST_F(UsersDialog, CloseBoxSavesAndKeepsTheFieldBeingEdited) {
  WriteAccounts(CfgPath, {Account("ala", "kot", "/a/")});
  RunDialog([&](QDialog& d) {
    ClickRow(Child<QListWidget>(d, "lbUser"), 0);
    // No Enter follows, so the new text exists only in the field when the dialog closes; saving
    // must pick it up from there.
    TypeInto(Child<QLineEdit>(d, "edRealm"), "Nowy opis", false);
    d.close();
  });
  std::vector<TUserAccount> saved = ReadAccounts(CfgPath);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(GetShort(saved[0].UserName), "ala");
  EXPECT_EQ(GetShort(saved[0].Realm), "Nowy opis");
}

// The name field shows which account is selected, so it is checked along with the order: the
// selection has to move with the account and not stay on the row number.
TEST_F(UsersDialog, MovingAndDeletingCarryTheSelection) {
  WriteAccounts(CfgPath, {Account("a", "", "/"), Account("b", "", "/"), Account("c", "", "/")});
  RunDialog([&](QDialog& d) {
    auto* list = Child<QListWidget>(d, "lbUser");
    auto* edName = Child<QLineEdit>(d, "edName");
    auto click = [&](const char* Button) {
      QTest::mouseClick(Child<QToolButton>(d, Button), Qt::LeftButton);
    };
    auto names = [&] { return Lines(list); };
    using V = std::vector<std::string>;

    ClickRow(list, 1);
    click("btUp");
    EXPECT_EQ(names(), (V{"b", "a", "c"}));
    EXPECT_EQ(S(edName->text()), "b");
    click("btUp");  // already first
    EXPECT_EQ(names(), (V{"b", "a", "c"}));
    // From the first row, two steps take "b" past "a" and then past "c".
    click("btDown");
    click("btDown");
    EXPECT_EQ(names(), (V{"a", "c", "b"}));
    EXPECT_EQ(S(edName->text()), "b");
    click("btDown");  // already last
    EXPECT_EQ(names(), (V{"a", "c", "b"}));

    // Deleting selects no neighbour: the fields are emptied and disabled, so further typing cannot
    // land in another account.
    click("btDel");
    EXPECT_EQ(names(), (V{"a", "c"}));
    EXPECT_FALSE(edName->isEnabled());
    EXPECT_TRUE(edName->text().isEmpty());
    EXPECT_FALSE(Child<QToolButton>(d, "btDel")->isEnabled());
  });
  std::vector<TUserAccount> saved = ReadAccounts(CfgPath);
  ASSERT_EQ(saved.size(), 2u);
  // The file keeps the order of the list, so "c" is second once "b" is gone.
  EXPECT_EQ(GetShort(saved[1].UserName), "c");
}

// The percentage is an account's share of all visits in the list: 3 of 3 + 1 is 75,00% and 1 of 4
// is 25,00%.
TEST_F(UsersDialog, StatisticsLines) {
  TUserAccount seen = Account("b", "", "/");
  seen.Visits = 3;
  seen.LastVisit = EncodeDateTime(2004, 3, 15, 14, 5, 9);
  SetShort(seen.LastAddress, "10.0.0.7");
  TUserAccount once = Account("a", "", "/");
  // Has a visit but neither date nor address, so those two lines must read Brak while the activity
  // line still shows a number.
  once.Visits = 1;
  WriteAccounts(CfgPath, {once, seen});

  RunDialog([&](QDialog& d) {
    auto* list = Child<QListWidget>(d, "lbUser");
    auto* info = Child<QListWidget>(d, "lbInfo");
    using V = std::vector<std::string>;
    ClickRow(list, 1);
    EXPECT_EQ(Lines(info), (V{"Aktywność:", "  75,00% [3]", "Ostatnie wejście:", "  15.03.2004 14:05:09",
                              "Ostatni adres IP:", "  10.0.0.7"}));
    ClickRow(list, 0);
    EXPECT_EQ(Lines(info), (V{"Aktywność:", "  25,00% [1]", "Ostatnie wejście:", "  Brak",
                              "Ostatni adres IP:", "  Brak"}));
  });
}

// With no visits in the whole list there is no total to take a share of, so the activity line
// reads Brak instead of a percentage.
TEST_F(UsersDialog, StatisticsOfANewListReadBrak) {
  RunDialog([&](QDialog& d) {
    QTest::mouseClick(Child<QToolButton>(d, "btNew"), Qt::LeftButton);
    // Adding an account does not select it, so the row must be clicked before the statistics are
    // filled in.
    ClickRow(Child<QListWidget>(d, "lbUser"), 0);
    EXPECT_EQ(Lines(Child<QListWidget>(d, "lbInfo")),
              (std::vector<std::string>{"Aktywność:", "  Brak", "Ostatnie wejście:", "  Brak",
                                        "Ostatni adres IP:", "  Brak"}));
  });
}

TEST_F(UsersDialog, HelpButtonOpensTheHelpPage) {
  TOpenRecorder shell;
  RunDialog([&](QDialog& d) { QTest::mouseClick(Child<QToolButton>(d, "btHelp"), Qt::LeftButton); });
  // The record is compared whole, so a second opening would fail the test as well. The page is
  // looked for beside the module path given to ShowConfig, in users.help.
  EXPECT_EQ(shell.Opened(), "file://" + (Dir / "users.help/index.htm") + "\n");
}
