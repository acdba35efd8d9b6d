#include "panel/ctrlProgram.h"

#include "core/tools/ctrlTools.h"
#include "panel/ctrlPlatformText.h"
#include "panel/ctrlReg.h"

TProgram::TProgram(TReactor& Reactor, TUserInterface& UI, TFrontEnd& FrontEnd)
    : Store(TRegistryStore::DefaultPath()),
      Log(GetProgramDir(), EventLogPassphrase(Store)),
      Reporter(Log, Notices),
      Modules(Store, UI, &Reporter),
      Panel({Reactor, Store, UI, FrontEnd, Notices, Log, Reporter, Modules, Autostart, Machine,
             GetProgramPath()}) {
  Store.SetReporter(LogRegistryEvents(Reporter));
}
