// Qt's own texts in Polish: the standard buttons, the file and folder dialogs,
// the edit fields' context menus, in the program's windows and the modules'.
#pragma once

class QCoreApplication;

// Installs Qt's Polish translation (qtbase_pl) from Qt's translations folder
// into App; false when it is not installed on this system (Qt's texts then
// stay English; the program's own buttons are Polish anyway).
bool InstallQtTranslation(QCoreApplication& App);
