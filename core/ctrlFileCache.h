// The bytes of small files the server sends again and again (error page
// templates, small documents), kept while a stat shows the same file: a kept
// file costs the stat its request makes anyway instead of an open, a read and
// a close.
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

  // The kept bytes of Path when St, a stat of Path taken now, shows the file
  // they were read from; null otherwise. A hit counts as looked at in Round.
  const std::string* Find(const std::string& Path, const struct stat& St, uint64_t Round);
  // The kept bytes of Path when a Find in Round has already seen them.
  const std::string* FindSeen(const std::string& Path, uint64_t Round);
  // Keeps Bytes, read from the file that St shows at Path, looked at in Round,
  // when the file is older than a second and fits (other entries make
  // room). A file changed within the clock tick of its last change has
  // the same stat; one settled before it was read cannot be changed unseen.
  void Keep(const std::string& Path, const struct stat& St, std::string Bytes, uint64_t Round);

 private:
  struct TKept {
    struct stat St;
    std::string Bytes;
    uint64_t Round;
  };
  void Drop(std::unordered_map<std::string, TKept>::iterator It);

  std::size_t FMaxBytes, FBytes = 0;  // counted with the keys and the map's share
  std::unordered_map<std::string, TKept> FFiles;
};
