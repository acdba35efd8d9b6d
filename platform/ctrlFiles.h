// File and folder services the platform units share.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Bytes that arrive in parts: in memory while they stay within InMemory, else
// all of them in such a nameless file, so that a large upload or program
// output costs disk, not memory.
class TSpillBuffer {
 public:
  explicit TSpillBuffer(size_t InMemory) : FInMemory(InMemory) {}
  TSpillBuffer(TSpillBuffer&& Other) noexcept;
  TSpillBuffer& operator=(TSpillBuffer&& Other) noexcept;
  ~TSpillBuffer() { Clear(); }

  uint64_t Size() const { return FSize; }
  bool InFile() const { return FFd >= 0; }
  // Whether Count more bytes would still be kept in memory.
  bool Fits(size_t Count) const { return FFd < 0 && FBytes.size() + Count <= FInMemory; }
  // The bytes while they are in memory; empty once they are in the file.
  std::string_view Bytes() const { return FBytes; }
  // The file, which holds the Size() bytes from its start, for the caller to
  // own; the buffer is empty afterwards.
  int TakeFile();
  // False, with errno set, when the file could not be made or written.
  bool Append(std::string_view Data);
  void Clear();

 private:
  size_t FInMemory;
  std::string FBytes;
  int FFd = -1;
  uint64_t FSize = 0;
};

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
