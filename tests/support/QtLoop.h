// Running Qt's loop in tests that drive the reactor through it.
#pragma once

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs Qt's loop (a nested one when called inside a dialog) until Done holds;
// false when TimeoutMs passed first.
inline bool SpinUntil(const std::function<bool()>& Done, int TimeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!Done()) {
    if (clock.elapsed() > TimeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Whether the loop runs on the glib dispatcher (the default) rather than
// Qt's own (QT_NO_GLIB=1); ctest runs the suite under both.
inline bool GlibDispatcher() {
  return QByteArray(QAbstractEventDispatcher::instance()->metaObject()->className()).contains("Glib");
}
