/*
 * Writes to descriptors in full, holds growing data in memory or in a nameless file, and finds or
 * makes the user's folders. TSpillBuffer::Append starts in FBytes and changes to a file from
 * OpenUnlinkedTempFile the first time Fits refuses; it then stays with the file until the buffer
 * is cleared, moved from or its file taken. Failures are told through errno, so it must be read
 * before another call changes it.
 */
#include "platform/ctrlFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    ssize_t n = write(Fd, Data.data(), Data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A zero return sets no errno and would repeat forever, so it is made an error here.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    Data.remove_prefix(size_t(n));
  }
  return true;
}

namespace {

int UnlinkedFileIn(const std::string& Dir) {
  int fd = open(Dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These three errors mean that O_TMPFILE itself is not supported; another one, such as EACCES,
  // sends the caller on to its next folder.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without nameless files: a named one, unlinked at once.
  std::string name = Dir + "/ostrel-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

int OpenUnlinkedTempFile() {
  std::vector<std::string> dirs;
  const char* env = std::getenv("TMPDIR");
  if (env && *env == '/') dirs.emplace_back(env);
  dirs.emplace_back("/var/tmp");
  dirs.emplace_back("/tmp");
  int error = ENOENT;
  for (const std::string& dir : dirs) {
    int fd = UnlinkedFileIn(dir);
    if (fd >= 0) return fd;
    error = errno;
  }
  errno = error;
  return -1;
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
TSpillBuffer::TSpillBuffer(TSpillBuffer&& Other) noexcept
    : FInMemory(Other.FInMemory),
      FBytes(std::move(Other.FBytes)),
      FFd(std::exchange(Other.FFd, -1)),
      FSize(std::exchange(Other.FSize, 0)) {}

TSpillBuffer& TSpillBuffer::operator=(TSpillBuffer&& Other) noexcept {
  if (this == &Other) return *this;
  Clear();
  FInMemory = Other.FInMemory;
  FBytes = std::move(Other.FBytes);
  FFd = std::exchange(Other.FFd, -1);
  FSize = std::exchange(Other.FSize, 0);
  return *this;
}

// The file offset stands behind the last byte appended: read from the start with a seek or pread.
int TSpillBuffer::TakeFile() {
  FSize = 0;
  return std::exchange(FFd, -1);
}

// With FInMemory 10, 6 bytes stay in memory; 5 more make 11, so the file gets the 6 first, then
// the 5, and FSize is 11.
bool TSpillBuffer::Append(std::string_view Data) {
  if (Fits(Data.size())) {
    FBytes.append(Data);
    FSize += Data.size();
    return true;
  }
  if (FFd < 0) {
    FFd = OpenUnlinkedTempFile();
    if (FFd < 0 || !WriteAll(FFd, FBytes)) return false;
    // The swap gives the memory back, where clear() could keep the capacity.
    std::string().swap(FBytes);
  }
  if (!WriteAll(FFd, Data)) return false;
  FSize += Data.size();
  return true;
}

void TSpillBuffer::Clear() {
  std::string().swap(FBytes);
  if (FFd >= 0) close(FFd);
  FFd = -1;
  FSize = 0;
}

std::string DirOf(const std::string& Path) {
  size_t slash = Path.rfind('/');
  return slash == std::string::npos ? std::string(".") : Path.substr(0, slash);
}

bool MakeDirs(const std::string& Dir) {
  // DirOf("/name") is empty and stands for the root, which needs no making.
  if (Dir.empty()) return true;
  struct stat st;
  if (stat(Dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = Dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(Dir.substr(0, slash))) return false;
  // EEXIST is success: with a final "/" the recursion has just made this folder, or another
  // process was faster.
  return mkdir(Dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string XdgConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

std::string UserPublicFolder() {
  const char* env = std::getenv("HOME");
  std::string home = env ? env : "";
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  std::string folder = home + "/Public";
  std::ifstream dirs(XdgConfigHome() + "/user-dirs.dirs");
  const std::string key = "XDG_PUBLICSHARE_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    // The length check keeps the key's own opening quote from passing as the closing one.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // The file's two forms: "$HOME/relative" and an absolute path.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // Both sides have lost their final slashes, so "$HOME/" is recognised as the home folder too.
    // The last acceptable line wins.
    if (!value.empty() && value[0] == '/' && value != home) folder = value;
  }
  return folder + "/";
}
