/*
 * Turns a program path into a desktop entry and keeps that entry on disk. Set builds the whole
 * text, writes and syncs it under a temporary name, then renames it onto FPath, so a reader finds
 * the old entry or the new one, never a part. Nothing but the path is remembered: Remove and
 * Exists ask the file system each time.
 */
#include "platform/ctrlAutostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/ctrlFiles.h"

namespace {
[[noreturn]] void Fail(const std::string& What) {
  throw std::system_error(errno, std::generic_category(), What);
}

}  // namespace

std::string TAutostart::DefaultPath() { return XdgConfigHome() + "/autostart/ostrel.desktop"; }

// Two layers of escaping, the argument's first: /a$b becomes "/a\$b" with its quotes, then
// "/a\\$b" as the key's value.
std::string DesktopExecArgument(const std::string& Program) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  bool quote = Program.find_first_of(kReserved) != std::string::npos;
  for (char c : Program) {
    if (c == '%') {
      arg += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      arg += '\\';
      arg += c;
    } else {
      arg += c;
    }
  }
  if (quote) arg = '"' + arg + '"';
  // The key's value is itself an escaped string: a backslash is written twice
  // and a line break as \n.
  std::string value;
  for (char c : arg) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else
      value += c;
  }
  return value;
}

void TAutostart::Set(const std::string& Program) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Ostrel\n"
      "Exec=" +
      DesktopExecArgument(Program) +
      "\n"
      "Terminal=false\n";
  if (!MakeDirs(DirOf(FPath))) Fail(DirOf(FPath));
  std::string temp = FPath + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail(temp);
  try {
    if (!WriteAll(fd, text)) Fail(temp);
    // Synced before the rename, so that the final name does not reach the disk ahead of the data.
    if (fsync(fd) != 0) Fail(temp);
  } catch (...) {
    close(fd);
    unlink(temp.c_str());
    throw;
  }
  close(fd);
  if (rename(temp.c_str(), FPath.c_str()) != 0) {
    // unlink may change errno, which Fail reads.
    int e = errno;
    unlink(temp.c_str());
    errno = e;
    Fail(FPath);
  }
}

bool TAutostart::Remove() { return unlink(FPath.c_str()) == 0 || errno == ENOENT; }

bool TAutostart::Exists() const {
  struct stat st;
  return lstat(FPath.c_str(), &st) == 0;
}
