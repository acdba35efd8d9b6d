#include "panel/ctrlProgram.h"

#include "panel/ctrlReg.h"
#include "platform/ctrlFiles.h"
#include "platform/ctrlGathered.h"
#include "tools/ctrlFileSystem.h"

TProgram::TProgram(TReactor& Reactor, TUserInterface& UI, TFrontEnd& FrontEnd)
    : Store(TRegistryStore::DefaultPath()),
      Log(GetUserDir(), EventLogPassphrase(Store)),
      Reporter(Log, Notices),
      Modules(Store, UI, &Reporter),
      Panel({Reactor, Store, UI, FrontEnd, Notices, Log, Reporter, Modules, Autostart, Machine,
             GetProgramPath(), GetDataDir(), UserPublicFolder(), GetPluginsDir()}) {
  // The events of one round (a burst of error answers) go out in one write
  // after it; outside a round nothing says when the next one ends.
  Log.Later = AfterRoundOf(Reactor);
  if (const std::string user = GetUserDir(); user != GetProgramDir()) Modules.CopyFolder = user + "/Plugins";
}
