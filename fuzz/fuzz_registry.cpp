// The registry file reader on any file content. A file it accepts must survive
// a write unchanged: after one more value is stored, a fresh reader accepts the
// file again and finds every value of the named keys as before.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ctrlRegistry.h"

namespace {

const std::string& Folder() {
  static const std::string dir = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ostrel-fuzz-reg-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return dir;
}

void EmptyFolder() {
  DIR* d = opendir(Folder().c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.'))
      unlink((Folder() + "/" + e->d_name).c_str());
  closedir(d);
}

// The key paths the file's sections name, as the reader would look them up.
std::vector<std::string> SectionKeys(std::string_view Text) {
  std::vector<std::string> keys = {OSTREL_KEY, PLUGINS_KEY};
  constexpr std::string_view root = "[HKEY_CURRENT_USER\\";
  for (size_t pos = 0; (pos = Text.find(root, pos)) != std::string_view::npos && keys.size() < 16;) {
    pos += root.size();
    std::string_view line = Text.substr(pos, Text.find('\n', pos) - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.ends_with(']')) keys.emplace_back(line.substr(0, line.size() - 1));
  }
  return keys;
}

using TSnapshot = std::map<std::string, std::vector<std::string>>;

TSnapshot Snapshot(TRegistryStore& Store, const std::vector<std::string>& Keys) {
  TSnapshot out;
  for (const std::string& key : Keys) {
    std::vector<std::string> names;
    // A key without values of its own may come into being with the added one.
    if (Store.GetValueNames(key, names) != TRegStatus::Ok || names.empty()) continue;
    std::vector<std::string>& entry = out[key];
    for (const std::string& name : names) {
      std::string value;
      std::vector<uint8_t> bytes(4096);
      size_t size = 0;
      switch (Store.GetDataType(key, name)) {
        case TRegDataType::String:
          FUZZ_CHECK(Store.ReadString(key, name, value) == TRegStatus::Ok);
          break;
        case TRegDataType::Integer: {
          int32_t x = 0;
          FUZZ_CHECK(Store.ReadInteger(key, name, x) == TRegStatus::Ok);
          value = std::to_string(x);
          break;
        }
        case TRegDataType::Binary: {
          const TRegStatus st = Store.ReadBinary(key, name, bytes.data(), bytes.size(), &size);
          FUZZ_CHECK(st == TRegStatus::Ok || st == TRegStatus::TooLong);
          value.assign(reinterpret_cast<const char*>(bytes.data()), st == TRegStatus::Ok ? size : 0);
          break;
        }
        case TRegDataType::None:
          FUZZ_CHECK(false);
      }
      entry.push_back(name + "=" + std::to_string(int(Store.GetDataType(key, name))) + ":" + value);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EmptyFolder();
  const std::string path = Folder() + "/user.reg";
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  {
    std::ofstream f(path, std::ios::binary);
    f.write(text.data(), std::streamsize(text.size()));
  }
  // A file set aside reads as empty; skipped lines are left out of what is read.
  bool damaged = false;
  TRegistryStore store(path, [&](const TRegistryEvent& Event) {
    damaged |= Event.Kind == TRegistryEvent::DamagedFileSetAside;
  });
  const std::vector<std::string> keys = SectionKeys(text);
  const TSnapshot before = Snapshot(store, keys);
  if (damaged) return 0;

  FUZZ_CHECK(store.WriteString("FuzzAdded\\Key", "Added", "value \"quoted\" \\ end\\"));
  // The written file holds no line to skip.
  bool damagedAfter = false;
  TRegistryStore again(path, [&](const TRegistryEvent&) { damagedAfter = true; });
  std::string added;
  FUZZ_CHECK(again.ReadString("FuzzAdded\\Key", "Added", added) == TRegStatus::Ok);
  FUZZ_CHECK(!damagedAfter);
  FUZZ_CHECK(added == "value \"quoted\" \\ end\\");
  FUZZ_CHECK(Snapshot(again, keys) == before);
  return 0;
}
