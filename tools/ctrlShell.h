// The desktop's "open" action and the help pages it opens.
#pragma once

#include <functional>
#include <string>

// The shell's "open" action. Replaceable so tests see the address; each binary
// (the program, every module) has its own opener.
void ShellOpen(const std::string& Url);
void SetShellOpener(std::function<void(const std::string&)> Opener);

// The help address of a binary: its path without extension + ".help/" + topic
// (index.htm when empty), as a file URL.
std::string HelpUrl(const std::string& BinaryPath, const std::string& Topic);
// Opens the program's HTML help at a topic ("panel.htm#_moduly").
void ShowHelp(void* Window, const std::string& Topic);
