/*
 * Reads and replaces whole files, queries their date and size, and works out the folders the
 * program uses. Reading and saving throw on failure, while the date and size queries answer 0. The
 * program's folders derive from the running executable's own path, and the writable one moves to
 * the user's data directory when the program folder refuses writes.
 */
#include "tools/ctrlFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

std::optional<std::string> LoadFileBytes(const std::string& Path) {
  struct stat st;
  // Only a missing file gives nullopt; after any other stat error fopen is still tried, and its
  // errno explains the failure.
  if (stat(Path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) throw std::runtime_error("Nie można odczytać pliku " + Path + ": " + std::strerror(errno));
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  // The error is saved before fclose, which may change errno.
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) throw std::runtime_error("Nie można odczytać pliku " + Path + ": " + std::strerror(err));
  return data;
}

void SaveFileBytes(const std::string& Path, std::string_view Data) {
  // The new content goes to a file of its own that replaces the old one in one
  // rename, so a crash leaves the old settings or the new ones, never a cut
  // file. Module settings hold passwords, addresses and paths: the file is the
  // owner's alone.
  const std::string tmp = Path + ".tmp";
  // Err is passed by value, so the unlink cannot change the code that the message reports.
  auto fail = [&](int Err) {
    unlink(tmp.c_str());
    throw std::runtime_error("Nie można zapisać pliku " + Path + ": " + std::strerror(Err));
  };
  unlink(tmp.c_str());  // a crash's leftover would keep its own mode
  // O_EXCL insists on a newly created file, so the 0600 mode really applies to it.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Nie można zapisać pliku " + Path + ": " + std::strerror(errno));
  int err = 0;
  while (!Data.empty() && !err) {
    ssize_t n = write(fd, Data.data(), Data.size());
    if (n > 0)
      Data.remove_prefix(size_t(n));
    else if (!(n < 0 && errno == EINTR))
      err = n < 0 ? errno : EIO;
  }
  // The data must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (err) fail(err);
  if (rename(tmp.c_str(), Path.c_str()) != 0) fail(errno);
  // The rename itself must reach the disk too.
  const size_t slash = Path.rfind('/');
  int dir = open(slash == std::string::npos ? "." : Path.substr(0, slash + 1).c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported: the new file is already in place under its name.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

TDateTime GetFileDate(const std::string& Path) {
  // An empty path or one ending in a slash names no file, so a directory given that way has no
  // date.
  if (Path.empty() || Path.back() == '/') return 0;
  struct stat st;
  if (stat(Path.c_str(), &st) != 0) return 0;
  return UnixToLocal(int64_t(st.st_mtime));
}

TDateTime GetFileDateUTC(const std::string& Path) {
  if (Path.empty() || Path.back() == '/') return 0;
  struct stat st;
  if (stat(Path.c_str(), &st) != 0) return 0;
  return UnixToUTC(int64_t(st.st_mtime));
}

int64_t GetFileSize(const std::string& Path) {
  int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  int64_t size = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = int64_t(st.st_size);
  close(fd);
  return size;
}

std::string ChangeFileExt(const std::string& Path, const std::string& Ext) {
  size_t slash = Path.rfind('/');
  size_t dot = Path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/c" with ".ini" gives "/a.b/c.ini".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Path + Ext;
  return Path.substr(0, dot) + Ext;
}

std::string IncludeBackslash(const std::string& Text) {
  if (Text.empty() || Text.back() == '/') return Text;
  return Text + '/';
}

std::string GetProgramPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

std::string GetProgramDir() {
  std::string path = GetProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string GetPluginsDir() { return GetProgramDir() + "/Plugins"; }

std::string GetDataDir() { return GetProgramDir() + "/Data"; }

// Creating an entry takes both write and search permission on the directory.
bool IsWritableDir(const std::string& Dir) { return access(Dir.c_str(), W_OK | X_OK) == 0; }

std::string GetUserDir(const std::string& ProgramDir) {
  if (IsWritableDir(ProgramDir)) return ProgramDir;
  std::string base;
  // A relative XDG_DATA_HOME is ignored, as if it were unset.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  // Each missing level is made private, as the base directory rules ask.
  for (size_t slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1))
    mkdir(base.substr(0, slash).c_str(), 0700);
  // An existing directory makes mkdir fail with EEXIST and keeps its mode, so the result is not
  // checked.
  mkdir(base.c_str(), 0700);
  std::string dir = base + "/ostrel";
  mkdir(dir.c_str(), 0700);
  return dir;
}

std::string GetUserDir() { return GetUserDir(GetProgramDir()); }
