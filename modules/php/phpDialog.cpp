/*
 * Binds the shared interpreter dialog to the PHP texts and defaults.
 */
#include "modules/php/phpDialog.h"

#include "modules/cgi/ctrlInterpreterDialog.h"
#include "modules/php/phpConfig.h"

namespace {

// The texts are matched to the fields of TInterpreterDialogTexts by position, so their order
// matters. The third is compared with the file name exactly: "/usr/bin/php" gets the hint colour.
const TInterpreterDialogTexts kTexts = {
    "Moduł PHP - Konfiguracja",
    "Ścieżka do pliku php-cgi:",
    "php-cgi",
    "Plik wykonywalny PHP (php-cgi)",
    "Rozszerzenia plików PHP: (oddzielone średnikami)",
    "Do poprawnego działania moduł wymaga zainstalowania interpretatora języka PHP, dostępnego na stronie",
    "www.php.net/downloads",
    "https://www.php.net/downloads",
};

}  // namespace

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  ShowInterpreterConfig(ModulePath, ParentWnd, PhpDefaults, kTexts);
}
