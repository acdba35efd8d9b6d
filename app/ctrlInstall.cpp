#include "app/ctrlInstall.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "interfaces/ctrlReporting.h"
#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlModuleFiles.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlNotifier.h"
#include "panel/ctrlPlatformText.h"
#include "platform/ctrlRegistry.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

namespace fs = std::filesystem;

namespace {

const char* const kFailed =
    "Wystąpił błąd podczas instalacji modułu. Moduł \"%s\" nie został poprawnie zainstalowany.";
const char* const kInstalled =
    "Moduł \"%s\" został pomyślnie zainstalowany.\r\nJeżeli program Ostrel jest uruchomiony, zamknij go i "
    "uruchom "
    "ponownie.";

// Message boxes and events of a program without windows: one line each.
class TConsole : public TConsoleUI, public TEventReporter {
 public:
  void ReportEvent(uint8_t Level, const std::string& Source, const std::string& Text) override {
    LogEvent(Level, Source, Text);
  }
  int LogEvent(uint8_t, const std::string&, const std::string& Text) override {
    WriteConsoleLine(NoticeLine("Ostrel", Text));
    return 0;
  }
};

// The exit status: 0 when the module was installed.
int Install(const std::string& File, bool Silent, TRegistryStore& Store, TUserInterface& UI,
            const std::string& Dir) {
  std::string name = File.substr(File.rfind('/') + 1);
  struct stat st;
  if (stat(File.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!Silent) UI.MessageBox(FillPattern(kFailed, name), "Ostrel", TMsgIcon::Error);
    return 1;
  }
  TPluginMng manager(Store, UI, nullptr);
  std::string plugins = Dir + "/Plugins";
  mkdir(plugins.c_str(), 0755);
  // A browser stores a second download of name.kvd as name[1].kvd.
  if (size_t pos = name.find("[1]"); pos != std::string::npos) name.erase(pos, 3);
  std::string target = plugins + "/" + name;

  // Copying a file onto itself would empty it: one already in place is
  // installed as it is, also when named by another path.
  std::error_code ec;
  bool inPlace = File == target || fs::equivalent(File, target, ec);
  if (!inPlace && !CopyModuleFiles(File, target)) return 1;

  bool stored = false;
  TPluginEntry e = manager.Install(target, false, &stored);
  if (!e.Valid || e.InterfaceVersion != INTERFACE_VERSION) return 1;
  // A module that could not be written to the list is not reported installed.
  if (!stored) {
    if (!Silent) UI.MessageBox(FillPattern(kFailed, name), "Ostrel", TMsgIcon::Error);
    return 1;
  }
  if (!Silent) UI.MessageBox(FillPattern(kInstalled, GetShort(e.Name)), "Ostrel", TMsgIcon::Information);
  return 0;
}

}  // namespace

bool IsInstallMode(int argc, char** argv) {
  return argc >= 2 && std::strcmp(argv[1], "/install_plugin") == 0;
}

std::optional<int> RunInstallMode(int argc, char** argv, TRegistryStore& Store, TUserInterface& UI,
                                  const std::string& Dir) {
  if (!IsInstallMode(argc, argv)) return std::nullopt;
  std::string file = argc > 2 ? argv[2] : "";
  bool silent = argc > 3 && std::strcmp(argv[3], "/s") == 0;
  try {
    return Install(file, silent, Store, UI, Dir);
  } catch (const std::exception& e) {
    // A module that fails while it is checked: shown as the program's own
    // unexpected errors are, whatever the silence.
    UI.MessageBox(e.what(), "Ostrel", TMsgIcon::Error);
    return 1;
  }
}

std::optional<int> RunInstallMode(int argc, char** argv, TUserInterface* UI, TEventReporter* Reporter) {
  if (!IsInstallMode(argc, argv)) return std::nullopt;
  TConsole console;
  TRegistryStore store(TRegistryStore::DefaultPath(), LogRegistryEvents(Reporter ? *Reporter : console));
  return RunInstallMode(argc, argv, store, UI ? *UI : console, GetUserDir());
}
