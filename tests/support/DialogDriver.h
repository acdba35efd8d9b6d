// Driving a module's modal dialogs under the offscreen platform: one
// QApplication per test suite, and a hook that runs once a dialog shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// One QApplication for a test suite that drives dialogs.
class TQtSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "module_tests";
    static char* argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete FApp;
    FApp = nullptr;
  }
  static inline QApplication* FApp = nullptr;
};

// Runs Fn on the modal dialog of class T that shows next (inside its exec), so a
// test can drive it and close it.
template <typename T>
void WhenModal(std::function<void(T*)> Fn, int Tries = 500) {
  QTimer::singleShot(Tries == 500 ? 0 : 10, [Fn, Tries] {
    if (T* w = qobject_cast<T*>(QApplication::activeModalWidget()))
      Fn(w);
    else if (Tries > 0)
      WhenModal<T>(Fn, Tries - 1);
    else {
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " showed";
      // Whatever is showing must not hang the test.
      if (QWidget* m = QApplication::activeModalWidget()) m->close();
    }
  });
}
