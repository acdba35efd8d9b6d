#include "tools/ctrlShell.h"

#include <spawn.h>
#include <sys/wait.h>

#include "tools/ctrlFileSystem.h"

extern char** environ;

namespace {

std::function<void(const std::string&)>& Opener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

}  // namespace

void SetShellOpener(std::function<void(const std::string&)> Fn) { Opener() = std::move(Fn); }

void ShellOpen(const std::string& Url) {
  if (Opener()) {
    Opener()(Url);
    return;
  }
  // No shell: the address is one argument of xdg-open, whatever it holds.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(Url.c_str()), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
    // xdg-open hands over to the browser and ends quickly.
    waitpid(pid, nullptr, 0);
  }
}

std::string HelpUrl(const std::string& BinaryPath, const std::string& Topic) {
  return "file://" + ChangeFileExt(BinaryPath, ".help/") + (Topic.empty() ? std::string("index.htm") : Topic);
}

void ShowHelp(void* /*Window*/, const std::string& Topic) { ShellOpen(HelpUrl(GetProgramPath(), Topic)); }
