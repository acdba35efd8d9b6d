// The program's own pictures, painted rather than shipped: the program icon, the
// tray icons for a stopped and a running server, and the tray menu's banner.
// The icon files of the program folder are painted by the same code at build
// time (ostrel_painticons), so the launcher and the windows show one picture.
#pragma once

#include <QIcon>
#include <QImage>

// The program icon at Size × Size pixels (transparent around it).
QImage PaintProgramImage(int Size);
// The tray icon: the program's globe, grey while the server is stopped, with a
// green light while it runs.
QImage PaintTrayImage(int Size, bool Running);

// The same as icons with the usual sizes.
QIcon ProgramIcon();
QIcon TrayIcon(bool Running);
