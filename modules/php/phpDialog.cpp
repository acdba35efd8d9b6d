#include "modules/php/phpDialog.h"

const TInterpreterDialogTexts PhpDialogTexts = {
    "Moduł PHP - Konfiguracja",
    "Ścieżka do pliku php-cgi:",
    "php-cgi",
    "Plik wykonywalny PHP (php-cgi)",
    "Rozszerzenia plików PHP: (oddzielone średnikami)",
    "Do poprawnego działania moduł wymaga zainstalowania interpretatora języka PHP, dostępnego na stronie",
    "www.php.net/downloads",
    "https://www.php.net/downloads",
};
