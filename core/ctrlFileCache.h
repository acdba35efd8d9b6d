// The bytes of small files the server sends again and again (error page
// templates, small documents), kept while a stat shows the same file: a kept
// file costs the stat its request makes anyway instead of an open, a read and
// a close. Larger files stay open for the answers that follow while they are
// asked for. The stats themselves are kept for one round of the loop.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// A descriptor that answers sending the same file share; closed with the last.
class TOpenFile {
 public:
  explicit TOpenFile(int Fd) : FFd(Fd) {}
  ~TOpenFile();
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd;
};
using TSharedFile = std::shared_ptr<const TOpenFile>;
// Path opened for reading, non-blocking (a FIFO in the folder cannot stall the
// server); null with errno set when it cannot be opened.
TSharedFile OpenShared(const std::string& Path);

class TFileCache {
 public:
  // MaxBytes bounds the memory, the entries' keys and bookkeeping counted.
  explicit TFileCache(std::size_t MaxBytes) : FMaxBytes(MaxBytes) {}

  // stat(Path) into St, asked of the system once in Round: the requests of
  // one round see the file system of one moment, and under load most of them
  // ask for the same few files.
  bool Stat(const std::string& Path, struct stat& St, uint64_t Round);
  // The kept bytes of Path when St, a stat of Path, shows the file they were
  // read from; null otherwise.
  const std::string* Find(const std::string& Path, const struct stat& St);
  // Keeps Bytes, read from the file that St shows at Path, when the file is
  // older than a second and fits (other entries make room). A file changed
  // within the clock tick of its last change has the same stat; one settled
  // before it was read cannot be changed unseen.
  void Keep(const std::string& Path, const struct stat& St, std::string Bytes);

  // The file at Path, opened for reading, when St (a stat of Path) shows it;
  // null with errno set when it cannot be opened. Kept open for the next
  // answers while their stats show the same file: a file changed, replaced
  // or given other rights is opened anew.
  TSharedFile Open(const std::string& Path, const struct stat& St);
  // Lets go of the files not asked for since the last call, so a file deleted
  // from the folder frees its space soon; true while some are still open.
  bool CloseIdle();
  void CloseAll() { FOpen.clear(); }

 private:
  struct TKept {
    struct stat St;
    std::string Bytes;
  };
  struct TSeen {
    bool Found;
    struct stat St;
  };
  struct TOpen {
    struct stat St;
    TSharedFile File;
    bool Asked;  // since the last CloseIdle
  };
  void Drop(std::unordered_map<std::string, TKept>::iterator It);

  std::size_t FMaxBytes, FBytes = 0;  // counted with the keys and the map's share
  std::unordered_map<std::string, TKept> FFiles;
  uint64_t FSeenRound = UINT64_MAX;
  std::unordered_map<std::string, TSeen> FSeen;  // the stats of FSeenRound
  std::unordered_map<std::string, TOpen> FOpen;
};
