// Runs the reactor on Qt's event loop, so the server and the windows share one
// thread: a notifier on the reactor's descriptor and one single-shot timer that
// follows its next deadline.
//
// A deferred task may show a modal window; its loop calls in here again while
// the earlier call is still on the stack. That is fine: the earlier call ran its
// round already, and every call re-arms the timer from the reactor's own state.
// Both of Qt's Unix dispatchers (glib's and Qt's own, QT_NO_GLIB=1) deliver the
// notifier again inside its own call, so deferred tasks may run right there.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

class TReactor;

class TQtReactorDriver : public QObject {
 public:
  explicit TQtReactorDriver(TReactor& Reactor, QObject* Parent = nullptr);
  TQtReactorDriver(const TQtReactorDriver&) = delete;
  TQtReactorDriver& operator=(const TQtReactorDriver&) = delete;

 private:
  void Serve();
  void Rearm();

  TReactor& FReactor;
  QSocketNotifier FNotifier;
  QTimer FTimer;
};
