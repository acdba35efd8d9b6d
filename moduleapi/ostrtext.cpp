// Text blocks below 4 GiB. Small blocks come from size-class free lists carved
// out of low chunks (freed blocks are reused, so repeated rounds do not grow);
// big blocks get a low mapping of their own that is returned when freed; a
// file's text is the file mapped read-only after a page that holds its header.
#include "moduleapi/ostrtext.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

constexpr uint64_t kLimit = uint64_t(1) << 32;
constexpr size_t kHeader = 16;  // allocator word (8), count (4), length (4)
constexpr int kMinShift = 5;    // 32-byte smallest block
constexpr int kMaxShift = 16;   // 64 KiB largest pooled block
constexpr size_t kChunk = size_t(4) << 20;
// The allocator word of a file's text: its mapping's length with this bit. The
// descriptor sits just below the header.
constexpr uint64_t kFileBit = uint64_t(1) << 63;
constexpr size_t kFdAt = 8;

struct FreeBlock {
  FreeBlock* Next;
};

std::mutex gLock;
FreeBlock* gFree[kMaxShift + 1] = {};
char* gChunkPos = nullptr;
char* gChunkEnd = nullptr;
size_t gMapped = 0;
thread_local int gLastFailed = 0;

// Maps len bytes wholly below 4 GiB, or returns null.
void* MapLow(size_t len) {
#if defined(__x86_64__) && defined(MAP_32BIT)
  void* p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p != MAP_FAILED && uint64_t(uintptr_t(p)) + len <= kLimit) return p;
  if (p != MAP_FAILED) munmap(p, len);
#endif
  // Elsewhere (or when the low 2 GiB are full): walk hints up to 4 GiB.
  for (uint64_t hint = uint64_t(1) << 28; hint + len <= kLimit; hint += uint64_t(1) << 28) {
    void* q = mmap(reinterpret_cast<void*>(uintptr_t(hint)), len, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q == MAP_FAILED) return nullptr;
    if (uint64_t(uintptr_t(q)) + len <= kLimit) return q;
    munmap(q, len);
  }
  return nullptr;
}

int ClassOf(size_t total) {
  int shift = kMinShift;
  while ((size_t(1) << shift) < total) ++shift;
  return shift;
}

char* AllocSmall(int shift) {
  if (FreeBlock* b = gFree[shift]) {
    gFree[shift] = b->Next;
    return reinterpret_cast<char*>(b);
  }
  size_t size = size_t(1) << shift;
  if (gChunkPos == nullptr || size_t(gChunkEnd - gChunkPos) < size) {
    // The rest of the old chunk is handed to the smaller classes, not lost.
    while (gChunkPos && gChunkEnd - gChunkPos >= (1 << kMinShift)) {
      int s = kMaxShift;
      while ((1L << s) > gChunkEnd - gChunkPos) --s;
      auto* f = reinterpret_cast<FreeBlock*>(gChunkPos);
      f->Next = gFree[s];
      gFree[s] = f;
      gChunkPos += size_t(1) << s;
    }
    void* c = MapLow(kChunk);
    if (!c) return nullptr;
    gMapped += kChunk;
    gChunkPos = static_cast<char*>(c);
    gChunkEnd = gChunkPos + kChunk;
  }
  char* p = gChunkPos;
  gChunkPos += size;
  return p;
}

char* Block(ostr_ref text) { return reinterpret_cast<char*>(uintptr_t(text)) - kHeader; }

int32_t* CountOf(ostr_ref text) { return reinterpret_cast<int32_t*>(Block(text) + 8); }

}  // namespace

extern "C" {

ostr_ref ostr_new(const void* data, uint32_t len) {
  gLastFailed = 0;
  if (len == 0) return 0;
  size_t total = kHeader + size_t(len) + 1;
  char* block = nullptr;
  uint64_t word;
  if (total <= (size_t(1) << kMaxShift)) {
    int shift = ClassOf(total);
    std::lock_guard<std::mutex> guard(gLock);
    block = AllocSmall(shift);
    word = uint64_t(shift);
  } else {
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t mapLen = (total + page - 1) / page * page;
    block = static_cast<char*>(MapLow(mapLen));
    word = mapLen;
    if (block) {
      std::lock_guard<std::mutex> guard(gLock);
      gMapped += mapLen;
    }
  }
  if (!block) {
    gLastFailed = 1;
    return 0;
  }
  std::memcpy(block, &word, 8);
  int32_t count = 1;
  std::memcpy(block + 8, &count, 4);
  std::memcpy(block + 12, &len, 4);
  char* chars = block + kHeader;
  if (data)
    std::memcpy(chars, data, len);
  else
    std::memset(chars, 0, len);
  chars[len] = 0;
  return ostr_ref(uintptr_t(chars));
}

ostr_ref ostr_from_file(int fd, uint32_t len) {
  gLastFailed = 0;
  if (len == 0) {
    close(fd);
    return 0;
  }
  // [header page][whole pages of the file, shared][the last part page, copied
  // with its zero byte]: a byte past the length is never read from the file.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t whole = size_t(len) / page * page;
  const size_t mapLen = page + (size_t(len) + 1 + page - 1) / page * page;
  char* region = static_cast<char*>(MapLow(mapLen));
  bool ok = region != nullptr;
  if (ok && whole > 0)
    ok = mmap(region + page, whole, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
  for (size_t at = whole; ok && at < len;) {
    ssize_t n = pread(fd, region + page + at, len - at, off_t(at));
    if (n > 0) {
      at += size_t(n);
    } else if (n == 0 || errno != EINTR) {
      ok = false;
    }
  }
  if (!ok) {
    if (region) munmap(region, mapLen);
    close(fd);
    gLastFailed = 1;
    return 0;
  }
  char* block = region + page - kHeader;
  uint64_t word = uint64_t(mapLen) | kFileBit;
  int32_t count = 1;
  int32_t descriptor = fd;
  std::memcpy(block - kFdAt, &descriptor, 4);
  std::memcpy(block, &word, 8);
  std::memcpy(block + 8, &count, 4);
  std::memcpy(block + 12, &len, 4);
  std::lock_guard<std::mutex> guard(gLock);
  gMapped += mapLen;
  return ostr_ref(uintptr_t(block + kHeader));
}

int ostr_file(ostr_ref text) {
  if (text == 0) return -1;
  uint64_t word;
  std::memcpy(&word, Block(text), 8);
  if (!(word & kFileBit)) return -1;
  int32_t fd;
  std::memcpy(&fd, Block(text) - kFdAt, 4);
  return fd;
}

int ostr_last_failed(void) { return gLastFailed; }

void ostr_addref(ostr_ref text) {
  if (text == 0) return;
  int32_t* count = CountOf(text);
  if (__atomic_load_n(count, __ATOMIC_RELAXED) < 0) return;
  __atomic_add_fetch(count, 1, __ATOMIC_RELAXED);
}

void ostr_release(ostr_ref text) {
  if (text == 0) return;
  int32_t* count = CountOf(text);
  if (__atomic_load_n(count, __ATOMIC_RELAXED) < 0) return;
  if (__atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL) != 0) return;
  char* block = Block(text);
  uint64_t word;
  std::memcpy(&word, block, 8);
  if (word <= uint64_t(kMaxShift)) {
    std::lock_guard<std::mutex> guard(gLock);
    auto* f = reinterpret_cast<FreeBlock*>(block);
    f->Next = gFree[word];
    gFree[word] = f;
  } else if (word & kFileBit) {
    const size_t mapLen = size_t(word & ~kFileBit);
    int32_t fd;
    std::memcpy(&fd, block - kFdAt, 4);
    close(fd);
    munmap(block + kHeader - size_t(sysconf(_SC_PAGESIZE)), mapLen);
    std::lock_guard<std::mutex> guard(gLock);
    gMapped -= mapLen;
  } else {
    munmap(block, size_t(word));
    std::lock_guard<std::mutex> guard(gLock);
    gMapped -= size_t(word);
  }
}

uint32_t ostr_length(ostr_ref text) {
  if (text == 0) return 0;
  uint32_t len;
  std::memcpy(&len, Block(text) + 12, 4);
  return len;
}

int32_t ostr_refcount(ostr_ref text) { return text ? *CountOf(text) : 0; }

const char* ostr_chars(ostr_ref text) { return text ? reinterpret_cast<const char*>(uintptr_t(text)) : ""; }

size_t ostr_mapped_bytes(void) {
  std::lock_guard<std::mutex> guard(gLock);
  return gMapped;
}

}  // extern "C"
