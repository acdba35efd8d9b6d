// File and folder services the platform units share.
#pragma once

#include <string>
#include <string_view>

// Writes all of Data, resuming after interruptions and short writes; false with
// errno set when the descriptor refuses.
bool WriteAll(int Fd, std::string_view Data);
// A new empty file that has no name, open for reading and writing and closed on
// exec: it vanishes with its last descriptor, also after a crash. In $TMPDIR
// when that is an absolute path, else /var/tmp (on disk where /tmp is memory),
// else /tmp. -1 with errno set when none of them takes one.
int OpenUnlinkedTempFile();
// Path up to its last "/" ("." when it has none).
std::string DirOf(const std::string& Path);
// Creates Dir and every missing folder above it (mode 0700); true when Dir is a
// folder afterwards, false with errno set otherwise.
bool MakeDirs(const std::string& Dir);
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config.
std::string XdgConfigHome();
// The user's public folder, with a final "/": XDG_PUBLICSHARE_DIR of
// user-dirs.dirs in the configuration folder (what xdg-user-dir PUBLICSHARE
// says), else $HOME/Public. An entry naming the home folder itself counts as
// none: that would share the whole home.
std::string UserPublicFolder();
