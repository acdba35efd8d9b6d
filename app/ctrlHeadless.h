// Headless mode: the panel's logic without a display.
//
//   ostrel --headless [--root DIR] [--port N] [--address A] [--max-clients N] [--listen ADDR]
//
// The settings come from the registry file; the options replace them for this
// run only and are never saved. Notices and message boxes go to standard error,
// and a question that needs a person is answered No. SIGINT and SIGTERM close
// the program in order (server stopped, settings and statistics saved); a
// second one before the program has ended ends it at once. A
// refused setting or a failed start ends the program with a non-zero code.
#pragma once

#include <string>
#include <utility>

#include "app/ctrlCommandLine.h"
#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlNotifier.h"

class TPanel;
class TReactor;

// Message boxes on standard error; a question is answered No, except while the
// operator's own command runs: its question is answered Yes.
class THeadlessUI : public TConsoleUI {
 public:
  void SetOperatorRequest(bool On) { SetAnswer(On ? TMsgResult::Yes : TMsgResult::No); }
};

// No window to pump, show or check for updates from: the orderly end quits the
// reactor, command code 1 ends the process after removing the command socket.
class THeadlessFrontEnd : public TFrontEnd {
 public:
  // CommandSocket is the command socket's path (empty: none).
  THeadlessFrontEnd(TReactor& Reactor, std::string CommandSocket)
      : FReactor(Reactor), FCommandSocket(std::move(CommandSocket)) {}
  void Quit() override;
  void Terminate() override;
  const std::string& CommandSocket() const { return FCommandSocket; }

 private:
  TReactor& FReactor;
  std::string FCommandSocket;
};

// Runs the panel until it closes; the process's exit code. Notices go to
// standard error; commands come on the front end's command socket. UI is the
// panel's.
int RunHeadless(const THeadlessOptions& Options, TPanel& Panel, TReactor& Reactor,
                const THeadlessFrontEnd& FrontEnd, THeadlessUI& UI);
