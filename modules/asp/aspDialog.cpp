/*
 * Binds the shared interpreter dialog to the asp module: the export passes on the host's two
 * arguments with the module's defaults and the texts below.
 */
#include "modules/asp/aspDialog.h"

#include "modules/asp/aspConfig.h"
#include "modules/cgi/ctrlInterpreterDialog.h"

namespace {

// Filled by position, so the order must follow the fields of TInterpreterDialogTexts.
const TInterpreterDialogTexts kTexts = {
    "Moduł ASP - Konfiguracja",
    "Ścieżka do pliku AHTML:",
    "AHTML",
    "Plik wykonywalny AHTML (AHTML)",
    "Rozszerzenia plików ASP: (oddzielone średnikami)",
    "Do poprawnego działania moduł wymaga zainstalowania interpretatora ASP firmy seliSoft:",
    "www.selisoft.com/activehtml",
    "http://www.selisoft.com/activehtml/",
};

}  // namespace

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  ShowInterpreterConfig(ModulePath, ParentWnd, AspDefaults, kTexts);
}
