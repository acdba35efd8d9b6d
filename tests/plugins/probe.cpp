// A test module whose behaviour comes from the settings file beside it
// ("<module>.cfg", read at every call), so one build serves as many modules as
// a test copies it to. Lines:
//   name=Alfa  order=5  mask=256  iface=14       what GetModuleInfo reports
//   act=3  answer=text                            what it does with message 32
//   answerfile=/f  mapped=1                       the answer is that file's bytes,
//                                                 copied, or (mapped=1) the file itself
//   fault=32:segv | fault=1:throw | fault=0:fpe   fails on that code (0: GetModuleInfo);
//   fault=32:abort | fault=32:terminate           also abort() and std::terminate();
//   fault=32:hang                                 never returns
//   showfault=throw | showfault=segv               fails in ShowConfig and ShowInfo
//   sleep=50                                      message 32 takes that many ms
//   extra=1                                       the log line ends with Extra
//   Blocking=1 | Workers=N                        read by the host: worker threads
//   Extensions=.x | CGI Path=/f                   read by the host: what may block
//   tid=1                                         the log line ends with the thread's id
// Every call is appended to the file named by OSTREL_PROBE_LOG as one line:
// "<name> <code>" (message 1 adds the path it was given; "config"/"info" for
// the dialogs, with their path).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"

namespace {

std::map<std::string, std::string> Settings() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&Settings), &info);
  std::string path = info.dli_fname ? info.dli_fname : "";
  std::map<std::string, std::string> s;
  std::ifstream in(path.substr(0, path.rfind('.')) + ".cfg");
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) s[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return s;
}

int Number(const std::map<std::string, std::string>& s, const char* key, int def) {
  auto it = s.find(key);
  return it == s.end() ? def : std::atoi(it->second.c_str());
}

void Note(const std::string& line) {
  if (const char* log = std::getenv("OSTREL_PROBE_LOG")) std::ofstream(log, std::ios::app) << line << "\n";
}

void SetAnswer(TRequestInfo& Req, std::map<std::string, std::string>& s) {
  const std::string& file = s["answerfile"];
  if (file.empty()) return SetText(Req.Answer, s["answer"]);
  if (Number(s, "mapped", 0) == 0) {
    std::ifstream in(file, std::ios::binary);
    return SetText(Req.Answer, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0) fstat(fd, &st);
  ClearText(Req.Answer);
  Req.Answer = ostr_from_file(fd, uint32_t(st.st_size));
}

int* volatile gNull = nullptr;
volatile int gZero = 0, gOne = 1;

// Called when no object of the module is alive: a fault skips destructors.
__attribute__((no_sanitize("address", "undefined"))) void Fail(const char* kind) {
  if (!kind) return;
  if (!std::strcmp(kind, "segv")) *gNull = 1;
  if (!std::strcmp(kind, "fpe")) gZero = gOne / gZero;
  if (!std::strcmp(kind, "throw")) throw std::runtime_error("probe failed");
  if (!std::strcmp(kind, "abort")) std::abort();
  if (!std::strcmp(kind, "terminate")) std::terminate();
  if (!std::strcmp(kind, "hang"))
    for (;;) sleep(1);
}

const char* Kind(const std::string& text) {
  for (const char* kind : {"segv", "fpe", "throw", "abort", "terminate", "hang"})
    if (text == kind) return kind;
  return nullptr;
}

// The failure the settings ask for at this code (0: GetModuleInfo, -1: dialogs).
const char* FaultAt(int code) {
  auto s = Settings();
  if (code < 0) return Kind(s["showfault"]);
  std::string fault = s["fault"];
  size_t colon = fault.find(':');
  if (colon == std::string::npos || std::atoi(fault.c_str()) != code) return nullptr;
  return Kind(fault.substr(colon + 1));
}

void Dialog(const char* what, const char* path, bool parent) {
  Note(Settings()["name"] + " " + what + " " + path + (parent ? " parent" : ""));
}

}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  Fail(FaultAt(0));
  auto s = Settings();
  std::memset(Info, 0, sizeof *Info);
  SetShort(Info->Name, s["name"]);
  Info->Version = 12;
  Info->InterfaceVersion = Number(s, "iface", INTERFACE_VERSION);
  SetShort(Info->Copyright, "(c) test");
  SetShort(Info->Contact, "http://localhost/");
  SetShort(Info->Description, "probe " + s["name"]);
  Info->MessageMask = Number(s, "mask", pmAll);
  Info->Order = Number(s, "order", 5);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* Extra) {
  {
    auto s = Settings();
    // Noted once the call's work is done, so the line shows when it ended.
    if (Msg == pmRequest && Number(s, "sleep", 0) > 0) usleep(useconds_t(Number(s, "sleep", 0)) * 1000);
    std::string line = s["name"] + " " + std::to_string(Msg) +
                       (Msg == pmStart ? std::string(" ") + static_cast<char*>(Data) : "");
    if (Number(s, "extra", 0)) line += " " + std::to_string(reinterpret_cast<uintptr_t>(Extra));
    if (Number(s, "tid", 0)) line += " " + std::to_string(gettid());
    Note(line);
    if (Msg == pmRequest && Number(s, "act", 0) != 0) {
      auto* req = static_cast<TRequestInfo*>(Data);
      req->Action = Number(s, "act", 0);
      SetAnswer(*req, s);
    }
  }
  Fail(FaultAt(Msg));
  return Msg;
}

OSTREL_MODULE_EXPORT int32_t ShowConfig(const char* ModulePath, void* ParentWnd) {
  Dialog("config", ModulePath, ParentWnd != nullptr);
  Fail(FaultAt(-1));
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowInfo(const char* ModulePath) {
  Dialog("info", ModulePath, false);
  Fail(FaultAt(-1));
  return 0;
}
