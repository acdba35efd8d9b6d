// Prints the event viewer's rows of an event log, newest first, one a line:
// level, source and text, separated by tabs. The install test reads with it
// the log an installed program wrote. The argument is the log's folder; the
// passphrase is the user's (the settings file of XDG_CONFIG_HOME).
#include <cstdio>

#include "app/ctrlHeadless.h"
#include "eventlog/Events.h"
#include "panel/ctrlEventList.h"
#include "panel/ctrlReg.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Użycie: %s FOLDER_DZIENNIKA\n", argv[0]);
    return 2;
  }
  TRegistryStore store(TRegistryStore::DefaultPath());
  TEventLog log(argv[1], EventLogPassphrase(store));
  TReactor reactor;
  THeadlessUI ui;
  THeadlessFrontEnd frontEnd(reactor, "");
  TEventList list(log, ui, frontEnd, reactor);
  if (!list.ShowEventLog()) return 1;
  for (int i = 0; i < list.RowCount(); ++i) {
    TEventRow row = list.Row(i);
    std::printf("%d\t%s\t%s\n", row.Level, row.Source.c_str(), row.Text.c_str());
  }
  return 0;
}
