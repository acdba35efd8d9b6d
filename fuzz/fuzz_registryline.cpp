// The registry file's tolerant reading: one line of any content, in a key of
// its own, never costs the values of another key. They read back exactly, the
// file is never set aside, at most that line is reported, and after a write
// the file holds no line to report.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ctrlRegistry.h"

namespace {

const std::string& File() {
  static const std::string path = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ostrel-fuzz-regline-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern + "/user.reg";
  }();
  return path;
}

void CheckValues(TRegistryStore& Store) {
  uint8_t config[3] = {};
  size_t size = 0;
  FUZZ_CHECK(Store.ReadBinary(OSTREL_KEY, "Config", config, sizeof config, &size) == TRegStatus::Ok);
  FUZZ_CHECK(size == 3 && config[0] == 1 && config[1] == 0xAB && config[2] == 0xFF);
  int32_t preset = 0;
  FUZZ_CHECK(Store.ReadInteger(OSTREL_KEY, "Preset", preset) == TRegStatus::Ok && preset == 7);
  std::string name;
  FUZZ_CHECK(Store.ReadString(OSTREL_KEY, "Name", name) == TRegStatus::Ok && name == "tekst \"w\" \\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // One physical line that does not go on in the next one.
  std::string line;
  for (size_t i = 0; i < Size; ++i)
    if (Data[i] != '\n' && Data[i] != '\r') line += char(Data[i]);
  if (!line.empty() && line.back() == '\\') line += ' ';
  {
    std::ofstream f(File(), std::ios::binary | std::ios::trunc);
    f << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Fuzz]\n"
      << line << "\n\n[HKEY_CURRENT_USER\\" << OSTREL_KEY
      << "]\n\"Config\"=hex:01,ab,ff\n\"Preset\"=dword:00000007\n\"Name\"=\"tekst \\\"w\\\" \\\\\"\n";
  }
  std::vector<TRegistryEvent> events;
  TRegistryStore store(File(), [&](const TRegistryEvent& Event) { events.push_back(Event); });
  CheckValues(store);
  FUZZ_CHECK(events.size() <= 1);
  if (!events.empty())
    FUZZ_CHECK(events[0].Kind == TRegistryEvent::MalformedLineSkipped && events[0].Line == 4);

  FUZZ_CHECK(store.WriteInteger("Fuzz\\Added", "X", 1));
  std::vector<TRegistryEvent> after;
  TRegistryStore again(File(), [&](const TRegistryEvent& Event) { after.push_back(Event); });
  CheckValues(again);
  FUZZ_CHECK(after.empty());
  return 0;
}
