// The desktop program: the control panel window made hidden, the tray icon,
// the server's reactor on Qt's loop, commands on the command socket. Built into
// a library of its own beside the program (ctrlDesktopLibrary.h), so that
// headless mode and the installation mode without a display map no Qt.
#pragma once

// Runs until the program is closed; the process's exit code.
int RunTrayProgram(int argc, char** argv);

// The installation mode with real message boxes (a display is there); the
// exit status. Only for a command line of the installation mode.
int RunInstallModeWithDialogs(int argc, char** argv);
