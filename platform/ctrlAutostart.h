// Start with the desktop session: an XDG autostart entry whose Exec is the
// program's full path. It exists exactly while the option is on.
#pragma once

#include <string>

class TAutostart {
 public:
  explicit TAutostart(std::string EntryPath = DefaultPath()) : FPath(std::move(EntryPath)) {}

  // $XDG_CONFIG_HOME/autostart/ostrel.desktop (~/.config when unset).
  static std::string DefaultPath();
  const std::string& Path() const { return FPath; }

  // Writes the entry for Program, replacing it atomically; its folder is made
  // when missing. Throws std::system_error when it cannot be written.
  void Set(const std::string& Program);
  // Removes the entry; a missing entry is no error. False when it stays.
  bool Remove();
  bool Exists() const;

 private:
  std::string FPath;
};

// Program as one argument of a desktop entry's Exec key: quoted when it holds a
// blank or another reserved character, "%" doubled.
std::string DesktopExecArgument(const std::string& Program);
