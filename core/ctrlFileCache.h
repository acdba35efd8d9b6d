// The bytes of small files the server sends again and again (error page
// templates, small documents), kept while a stat shows the same file: a kept
// file costs the stat its request makes anyway instead of an open, a read and
// a close. The stats themselves are kept for one round of the loop.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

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

 private:
  struct TKept {
    struct stat St;
    std::string Bytes;
  };
  struct TSeen {
    bool Found;
    struct stat St;
  };
  void Drop(std::unordered_map<std::string, TKept>::iterator It);

  std::size_t FMaxBytes, FBytes = 0;  // counted with the keys and the map's share
  std::unordered_map<std::string, TKept> FFiles;
  uint64_t FSeenRound = UINT64_MAX;
  std::unordered_map<std::string, TSeen> FSeen;  // the stats of FSeenRound
};
