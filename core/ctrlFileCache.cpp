#include "core/ctrlFileCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace {

constexpr std::size_t kSeenPerRound = 64;
// Files kept open at most: a site's few large files under load, not a
// descriptor per file a crawler walks through.
constexpr std::size_t kOpenFiles = 16;

// What an entry takes from the budget: its bytes, its key and the map's own share.
std::size_t Cost(const std::string& Path, const std::string& Bytes) {
  return Path.size() + Bytes.size() + 256;
}

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino && A.st_size == B.st_size &&
         A.st_mtim.tv_sec == B.st_mtim.tv_sec && A.st_mtim.tv_nsec == B.st_mtim.tv_nsec &&
         A.st_ctim.tv_sec == B.st_ctim.tv_sec && A.st_ctim.tv_nsec == B.st_ctim.tv_nsec;
}

}  // namespace

bool TFileCache::Stat(const std::string& Path, struct stat& St, uint64_t Round) {
  if (Round != FSeenRound) {
    FSeen.clear();
    FSeenRound = Round;
  }
  if (auto it = FSeen.find(Path); it != FSeen.end()) {
    St = it->second.St;
    return it->second.Found;
  }
  bool found = stat(Path.c_str(), &St) == 0;
  // A round of many names (a client asking for files that are not there)
  // keeps its first ones only.
  if (FSeen.size() < kSeenPerRound) FSeen.emplace(Path, TSeen{found, St});
  return found;
}

const std::string* TFileCache::Find(const std::string& Path, const struct stat& St) {
  auto it = FFiles.find(Path);
  if (it == FFiles.end()) return nullptr;
  if (!SameFile(it->second.St, St)) {
    Drop(it);
    return nullptr;
  }
  return &it->second.Bytes;
}

void TFileCache::Keep(const std::string& Path, const struct stat& St, std::string Bytes) {
  const std::size_t cost = Cost(Path, Bytes);
  // The change time, not the modification time: only the system sets it.
  if (cost > FMaxBytes || St.st_ctim.tv_sec >= std::time(nullptr) - 1) return;
  if (auto old = FFiles.find(Path); old != FFiles.end()) Drop(old);
  while (FBytes + cost > FMaxBytes) Drop(FFiles.begin());
  FBytes += cost;
  FFiles.emplace(Path, TKept{St, std::move(Bytes)});
}

void TFileCache::Drop(std::unordered_map<std::string, TKept>::iterator It) {
  FBytes -= Cost(It->first, It->second.Bytes);
  FFiles.erase(It);
}

TOpenFile::~TOpenFile() { close(FFd); }

TSharedFile OpenShared(const std::string& Path) {
  int fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<const TOpenFile>(fd);
}

TSharedFile TFileCache::Open(const std::string& Path, const struct stat& St) {
  if (auto it = FOpen.find(Path); it != FOpen.end()) {
    if (SameFile(it->second.St, St)) {
      it->second.Asked = true;
      return it->second.File;
    }
    FOpen.erase(it);
  }
  TSharedFile file = OpenShared(Path);
  if (!file) return nullptr;
  // Kept only when it is the file the stat showed: one replaced between the
  // two is sent as opened, once.
  struct stat opened;
  if (fstat(file->Fd(), &opened) == 0 && SameFile(opened, St)) {
    if (FOpen.size() >= kOpenFiles) FOpen.erase(FOpen.begin());
    FOpen.emplace(Path, TOpen{St, file, true});
  }
  return file;
}

bool TFileCache::CloseIdle() {
  for (auto it = FOpen.begin(); it != FOpen.end();) {
    if (it->second.Asked) {
      it->second.Asked = false;
      ++it;
    } else {
      it = FOpen.erase(it);
    }
  }
  return !FOpen.empty();
}
