// Prepares the demo's settings: registers the listing, users and php modules
// (copies of the program's, in the demo's own folder) in the demo's settings
// file, and gives the users module one account for the protected folder. The
// user's own settings and program folder stay untouched.
//
//   ostrel_demo_setup <settings file> <module folder> <user> <password> <folder>
#include <cstdio>
#include <exception>
#include <string>

#include "modulehost/ctrlPlugins.h"
#include "modules/users/usersConfig.h"
#include "panel/ctrlNotifier.h"
#include "platform/ctrlRegistry.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "Użycie: %s PLIK_USTAWIEŃ FOLDER_MODUŁÓW UŻYTKOWNIK HASŁO FOLDER\n", argv[0]);
    return 2;
  }
  const std::string modules = argv[2];
  try {
    TRegistryStore store(argv[1]);
    // Messages go to standard error; nothing here asks a question.
    TConsoleUI ui;
    TPluginMng manager(store, ui, nullptr);
    for (const char* name : {"browser", "users", "php"}) {
      bool stored = false;
      manager.Install(modules + "/" + name + ".kvd", false, &stored);
      if (!stored) return 1;
    }
    TUsersConfig accounts;
    accounts.SetModulePath(modules + "/users.kvd");
    TUserAccount account = NewAccount();
    SetShort(account.UserName, argv[3]);
    SetShort(account.Password, argv[4]);
    SetShort(account.Folder, argv[5]);
    SetShort(account.Realm, "Demo Ostrel");
    accounts.Append(account);
    accounts.Save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
