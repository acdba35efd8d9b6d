// The program-wide objects, built the same way whatever the front end: the
// settings store, the event log and its reporter, the module manager and the
// panel over them. The reactor, the user interface and the front end are the
// running mode's own and must outlive these.
#pragma once

#include "eventlog/Events.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlRegistry.h"

class TReactor;
class TUserInterface;

struct TProgram {
  TProgram(TReactor& Reactor, TUserInterface& UI, TFrontEnd& FrontEnd);
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  TRegistryStore Store;
  TNotices Notices;
  TEventLog Log;
  TPanelReporter Reporter;
  TPluginMng Modules;
  TAutostart Autostart;
  TLocalMachine Machine;
  TPanel Panel;
};
