// The records and texts across a real library boundary: a module built apart,
// loaded with dlopen, reading the host's texts and answering with its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"

namespace {
const std::string kModule = std::string(OSTREL_TEST_MODULES) + "/textmod.kvd";

// Returns the command's standard output. The exit status is dropped, so a command that failed
// silently looks like one that printed nothing.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}
}  // namespace

TEST(ModuleBoundary, ModuleReadsHostTextsAndAnswersWithItsOwn) {
  void* lib = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto info = reinterpret_cast<TGetModuleInfo>(dlsym(lib, "GetModuleInfo"));
  auto proc = reinterpret_cast<TProccessMessage>(dlsym(lib, "ProccessMessage"));
  ASSERT_TRUE(info && proc);

  TModuleInfo mi;
  // A field the module leaves unset keeps this pattern, where zeros could pass for a real value.
  std::memset(&mi, 0xAA, sizeof mi);
  info(&mi);
  EXPECT_EQ(GetShort(mi.Name), "Tekst");
  EXPECT_EQ(mi.InterfaceVersion, 14);
  EXPECT_EQ(mi.Order, 3);

  TRequestInfo req;
  // Zero stands for an empty text here, so the fields not set below start out empty.
  std::memset(&req, 0, sizeof req);
  SetText(req.Method, "GET");
  SetText(req.Path, "/a b");
  SetText(req.RemoteAddr, "127.0.0.1");
  SetText(req.Reason, "host text the module frees");
  int dummy = 0;
  proc(pmRequest, &req, &dummy);
  EXPECT_EQ(req.Action, raHtml);
  // The module released a text the host had allocated and left the field at zero.
  EXPECT_EQ(req.Reason, 0u);
  ASSERT_NE(req.Answer, 0u);
  EXPECT_EQ(TextOf(req.Answer), "GET /a b from 127.0.0.1");
  // One reference means the host is the sole owner, so clearing the field below releases the text.
  EXPECT_EQ(ostr_refcount(req.Answer), 1);
  // The host frees what the module allocated.
  for (TTextField* f : {&req.Method, &req.Path, &req.RemoteAddr, &req.Answer}) ClearText(*f);
  dlclose(lib);
}

TEST(ModuleBoundary, ExportsExactlyTheFourFunctions) {
  std::string out = Capture("nm -D --defined-only " + kModule);
  std::set<std::string> names;
  char type;
  char name[512];
  const char* p = out.c_str();
  int used;
  unsigned long long addr;
  // %n stores the characters consumed and is not counted in the 3. The next %llx skips the newline
  // left over, and 511 leaves room in name for the terminator.
  while (std::sscanf(p, "%llx %c %511s%n", &addr, &type, name, &used) == 3) {
    names.insert(name);
    p += used;
  }
  EXPECT_EQ(names, (std::set<std::string>{"GetModuleInfo", "ProccessMessage", "ShowConfig", "ShowInfo"}))
      << out;
}
