// The program's objects as the desktop program builds them, over a temporary
// folder (registry file, event log, autostart entry), for fixtures that drive
// the real windows on the test's thread. TMachine answers the host name and
// the addresses.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "eventlog/Events.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPanel.h"
#include "panel/ctrlReport.h"
#include "platform/ctrlAutostart.h"
#include "platform/ctrlReactor.h"
#include "platform/ctrlRegistry.h"
#include "tests/support/TempDir.h"
#include "ui/ctrlQtFrontEnd.h"
#include "ui/ctrlQtUserInterface.h"
#include "ui/ctrlReactorDriver.h"

template <class TMachine = TLocalMachine>
struct TQtPanelRig {
  TTempDir dir;
  TReactor reactor;
  TQtReactorDriver driver{reactor};
  TQtUserInterface ui{reactor};
  TRegistryStore store{dir.Path() + "/user.reg"};
  TEventLog log{dir.Path(), DEFAULT_EVENT_LOG_PASSPHRASE};
  TNotices notices;
  TQtFrontEnd frontEnd;
  TMachine machine;
  TPanelReporter reporter{log, notices};
  TPluginMng modules{store, ui, &reporter};
  TAutostart autostart{dir.Path() + "/autostart/ostrel.desktop"};
  TPanel panel{TPanelServices{reactor, store, ui, frontEnd, notices, log, reporter, modules, autostart,
                              machine, "ostrel", std::string(OSTREL_SOURCE_DIR) + "/Data",
                              dir.Path() + "/Public/", ""}};
};

// Sends one command line the way a script does.
inline void SendCommand(const std::string& Path, const std::string& Line) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, Path.c_str(), sizeof sa.sun_path - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(write(fd, Line.data(), Line.size()), ssize_t(Line.size()));
  close(fd);
}
