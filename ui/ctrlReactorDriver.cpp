#include "ui/ctrlReactorDriver.h"

#include <QPointer>

#include "platform/ctrlReactor.h"

TQtReactorDriver::TQtReactorDriver(TReactor& Reactor, QObject* Parent)
    : QObject(Parent), FReactor(Reactor), FNotifier(Reactor.Fd(), QSocketNotifier::Read) {
  FTimer.setSingleShot(true);
  // The reactor's timers count in milliseconds; a coarse timer may fire early
  // and only cost an empty call.
  FTimer.setTimerType(Qt::PreciseTimer);
  connect(&FNotifier, &QSocketNotifier::activated, this, &TQtReactorDriver::Serve);
  connect(&FTimer, &QTimer::timeout, this, &TQtReactorDriver::Serve);
  Rearm();
}

void TQtReactorDriver::Serve() {
  // What the call runs may end the window that owns this driver.
  QPointer<TQtReactorDriver> alive(this);
  FReactor.RunReady();
  if (alive) Rearm();
}

void TQtReactorDriver::Rearm() {
  int next = FReactor.NextTimeout();
  if (next < 0)
    FTimer.stop();
  else
    FTimer.start(next);
}
