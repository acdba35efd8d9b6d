#include "modules/asp/aspDialog.h"

const TInterpreterDialogTexts AspDialogTexts = {
    "Moduł ASP - Konfiguracja",
    "Ścieżka do pliku AHTML:",
    "AHTML",
    "Plik wykonywalny AHTML (AHTML)",
    "Rozszerzenia plików ASP: (oddzielone średnikami)",
    "Do poprawnego działania moduł wymaga zainstalowania interpretatora ASP firmy seliSoft:",
    "www.selisoft.com/activehtml",
    "http://www.selisoft.com/activehtml/",
};
