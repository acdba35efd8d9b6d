// The desktop program's message and input boxes: what they show, what they
// answer, and what happens when one is asked for inside a reactor round.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <string>

#include "platform/ctrlReactor.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/QtLoop.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"

namespace {

// Checks the Qt message and input boxes over a real reactor driven by Qt's loop. Outside a reactor
// round a box blocks its caller until it is answered, so each test first arms a handler with
// WhenModal and then makes the call. Inside a round, which the tests enter through a timer with no
// delay, an OK box is put off until the round has ended, while a question or an input box aborts
// the program. The reactor is declared first because driver and ui are both built on it.
struct QtUserInterface : TQtSuite {
  TReactor reactor;
  TQtReactorDriver driver{reactor};
  QWidget window;
  TQtUserInterface ui{reactor};
};

}  // namespace

TEST_F(QtUserInterface, MessageBoxesShowWhatTheyAreGivenAndAnswerWhatWasClicked) {
  enum TClick { clickOk, clickYes, clickNo, pressEscape };
  struct TCase {
    std::string Text, Title;
    TMsgIcon Icon;
    TMsgButtons Buttons;
    bool WithParent;
    TClick Click;
    TMsgResult Expected;
    // Text with each \r\n turned into \n, so "a\r\n\r\nb" is shown as "a\n\nb"; all else, trailing
    // spaces and markup included, stays as given.
    QString ShownText;
    QMessageBox::Icon ShownIcon;
  };
  const TCase cases[] = {
      {"Pamięć profili zapełniona\r\nUsuń zbędne profile.", "Uwaga", TMsgIcon::Warning, TMsgButtons::Ok, true,
       clickOk, TMsgResult::Ok, "Pamięć profili zapełniona\nUsuń zbędne profile.", QMessageBox::Warning},
      {"Czy na pewno chcesz wyłączyć serwer?    ", "Ostrel - Ostrzeżenie", TMsgIcon::Warning,
       TMsgButtons::YesNo, false, clickYes, TMsgResult::Yes, "Czy na pewno chcesz wyłączyć serwer?    ",
       QMessageBox::Warning},
      {"a\r\n\r\nb", "Ostrel", TMsgIcon::Question, TMsgButtons::YesNo, true, clickNo, TMsgResult::No,
       "a\n\nb", QMessageBox::Question},
      // Escape (and the window's close button) answers No.
      {"x", "Ostrel", TMsgIcon::Information, TMsgButtons::YesNo, false, pressEscape, TMsgResult::No, "x",
       QMessageBox::Information},
      // Markup in a text is shown as it is.
      {"<b>GET /a<b> HTTP/1.0</b>", "Ostrel - Błąd", TMsgIcon::Error, TMsgButtons::Ok, false, clickOk,
       TMsgResult::Ok, "<b>GET /a<b> HTTP/1.0</b>", QMessageBox::Critical},
      {"-", "Ostrel", TMsgIcon::None, TMsgButtons::Ok, false, clickOk, TMsgResult::Ok, "-",
       QMessageBox::NoIcon},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Set anew for each case, to null as well, because one ui serves them all and would otherwise
    // keep the parent of the case before.
    ui.SetParent(c.WithParent ? &window : nullptr);
    bool seen = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      EXPECT_EQ(box->text(), c.ShownText);
      EXPECT_EQ(box->windowTitle(), QString::fromStdString(c.Title));
      EXPECT_EQ(box->icon(), c.ShownIcon);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->parentWidget(), c.WithParent ? &window : nullptr);
      if (c.Buttons == TMsgButtons::YesNo) {
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        // No is the default, so pressing Enter by habit does not agree to anything.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
      } else {
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      }
      switch (c.Click) {
        case clickOk:
          box->button(QMessageBox::Ok)->click();
          break;
        case clickYes:
          box->button(QMessageBox::Yes)->click();
          break;
        case clickNo:
          box->button(QMessageBox::No)->click();
          break;
        case pressEscape: {
          // sendEvent delivers before it returns, so the event may live on the stack, and it
          // reaches the box whatever has the focus.
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(box, &escape);
          break;
        }
      }
    });
    EXPECT_EQ(ui.MessageBox(c.Text, c.Title, c.Icon, c.Buttons), c.Expected);
    // The checks on the box sit in the handler; if no box had opened they would not have run, and
    // this catches it.
    EXPECT_TRUE(seen);
  }
}

TEST_F(QtUserInterface, InputBoxAnswersTheTextOnOkAndNothingOnCancel) {
  for (bool ok : {true, false}) {
    // Goes in as the text offered and comes back changed only on OK.
    std::string value = "Domyślny";
    WhenModal<QInputDialog>([&](QInputDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "PYV Serwer - Zapis profilu");
      EXPECT_EQ(dialog->labelText(), "Zapisz aktualny profil ustawień jako:");
      EXPECT_EQ(dialog->textValue(), "Domyślny");
      // Typed in both passes, so the old value after Cancel shows that the new text was dropped.
      dialog->setTextValue("Mój profil");
      ok ? dialog->accept() : dialog->reject();
    });
    EXPECT_EQ(ui.InputQuery("PYV Serwer - Zapis profilu", "Zapisz aktualny profil ustawień jako:", value),
              ok);
    EXPECT_EQ(value, ok ? "Mój profil" : "Domyślny");
  }
}

// Nothing waits for an OK box's answer: asked for inside a round, it is shown
// once the round has ended, and the caller goes on at once.
TEST_F(QtUserInterface, AnOkBoxAskedForInsideARoundShowsAfterTheRound) {
  bool returned = false, shown = false;
  reactor.AddTimer(std::chrono::milliseconds(0), [&] {
    // Ok comes back before anyone has clicked, so inside a round it does not mean that the user
    // has seen the text.
    EXPECT_EQ(ui.MessageBox("Serwer został zatrzymany.", "Ostrel", TMsgIcon::Information), TMsgResult::Ok);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    returned = true;
  });
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    shown = true;
    EXPECT_TRUE(returned);
    EXPECT_FALSE(reactor.InRound());
    EXPECT_EQ(box->text(), "Serwer został zatrzymany.");
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_TRUE(SpinUntil([&] { return shown; }, 6000));
}

// A question inside a round cannot be answered without running the loop inside
// the round: the program stops at the call, naming the cure.
TEST_F(QtUserInterface, AQuestionOrInputInsideARoundAborts) {
  // This style runs the test binary again for each death test, rather than carrying on in a bare
  // fork of a process that already has Qt running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto askInRound = [&](bool Input) {
    reactor.AddTimer(std::chrono::milliseconds(0), [&, Input] {
      std::string value;
      if (Input)
        ui.InputQuery("Ostrel", "?", value);
      else
        ui.MessageBox("Czy na pewno chcesz wyłączyć serwer?    ", "Ostrel - Ostrzeżenie", TMsgIcon::Warning,
                      TMsgButtons::YesNo);
    });
    // Runs the round by hand, without Qt's loop; the timer is due at once, so its callback asks
    // from inside the round.
    reactor.RunOnce(100);
  };
  // The statement runs only in the child process, whose error output is searched for the pattern.
  // The message must therefore keep the box's title and the name TReactor::Defer.
  EXPECT_DEATH(askInRound(false),
               "the question \"Ostrel - Ostrzeżenie\" was asked for inside a reactor round.*"
               "TReactor::Defer");
  EXPECT_DEATH(askInRound(true),
               "the input box \"Ostrel\" was asked for inside a reactor round.*TReactor::Defer");
}
