// The desktop program: the control panel window made hidden, the tray icon,
// the server's reactor on Qt's loop, commands on the command socket.
#pragma once

// Runs until the program is closed; the process's exit code.
int RunTrayProgram(int argc, char** argv);

// The installation mode with real message boxes when a display is there
// (standard error otherwise). False when the command line is another mode.
bool RunInstallModeWithDialogs(int argc, char** argv);
