// What the four extension modules cost a request they all let through: a live
// server on 127.0.0.1 with sites, barrier, users and browser installed by the
// module manager serves a 1 KiB file (sites maps the host, barrier walks its
// list, users checks the credentials sent, browser sees a file), against the
// same server without modules serving the same file. Rounds alternate the
// servers; the median of each counts.
//   modules_request_bench [requests per round [rounds]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlPlugins.h"
#include "modules/sites/sitesConfig.h"
#include "modules/users/usersConfig.h"
#include "platform/ctrlRegistry.h"
#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;

namespace {

class TNoBoxes : public TUserInterface {
 public:
  TMsgResult MessageBox(const std::string& Text, const std::string&, TMsgIcon, TMsgButtons) override {
    std::fprintf(stderr, "%s\n", Text.c_str());
    return TMsgResult::Ok;
  }
};

// Settings that make every module do its whole work and answer nothing: the
// matching alias, the account and the blocked networks come last.
void WriteSettings(const fs::path& Plugins, const std::string& Root) {
  std::vector<THostAlias> aliases(8);
  for (size_t i = 0; i < aliases.size(); ++i) {
    bool last = i + 1 == aliases.size();
    aliases[i] = MakeAlias(last ? "localhost" : "host" + std::to_string(i) + ".test",
                           last ? "file://" + Root : "/site" + std::to_string(i), 1);
  }
  std::ofstream(Plugins / "sites.cfg", std::ios::binary)
      .write(reinterpret_cast<const char*>(aliases.data()),
             std::streamsize(aliases.size() * sizeof(THostAlias)));

  std::ofstream barrier(Plugins / "barrier.cfg", std::ios::binary);
  barrier << "Version=Blokada IP 1.1\r\nMode=0\r\n";
  for (int i = 0; i < 16; ++i) barrier << "10." << i << ".\r\n";

  TUsersConfig users;
  users.SetModulePath((Plugins / "users.kvd").string());
  for (int i = 0; i < 8; ++i) {
    TUserAccount a = NewAccount();
    bool last = i == 7;
    SetShort(a.UserName, last ? "bench" : "user" + std::to_string(i));
    SetShort(a.Password, "secret");
    SetShort(a.Folder, last ? "/" : "/private" + std::to_string(i) + "/");
    users.Append(a);
  }
  users.Save();
}

// Milliseconds per request over Count sequential requests.
double Time(uint16_t Port, const std::string& Request, int Count) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Count; ++i) {
    THttpResponse r = HttpRequest(Port, Request);
    if (r.Status != 200 || r.Body.size() != 1024) std::fprintf(stderr, "status %d\n", r.Status);
  }
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / Count;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  std::string tmpl = (fs::temp_directory_path() / "ostrel-modules-XXXXXX").string();
  const fs::path work = mkdtemp(tmpl.data());
  const fs::path www = work / "www", plugins = work / "Plugins";
  fs::create_directories(www);
  fs::create_directories(plugins);
  std::ofstream(www / "1k.bin", std::ios::binary) << std::string(1024, 'x');
  WriteSettings(plugins, www.string() + "/");

  TNoBoxes ui;
  TRecordingReporter log;
  TRegistryStore store((work / "user.reg").string());
  TPluginMng modules(store, ui, &log);
  for (const char* name : {"sites", "barrier", "users", "browser"}) {
    fs::copy_file(std::string(OSTREL_DIR) + "/Plugins/" + name + ".kvd",
                  plugins / (std::string(name) + ".kvd"));
    modules.Install((plugins / (std::string(name) + ".kvd")).string(), true);
  }
  if (modules.Count() != 4) {
    std::fprintf(stderr, "%d modules installed\n", modules.Count());
    return 1;
  }
  modules.StartModules();
  TTestServer with(www.string(), &modules, &log);
  with.Start();
  TTestServer without(www.string(), nullptr, &log);
  without.Start();

  // "bench:secret" for users; the Host header for sites.
  const std::string request =
      "GET /1k.bin HTTP/1.0\r\nHost: localhost\r\nAuthorization: Basic YmVuY2g6c2VjcmV0\r\n\r\n";
  std::vector<double> withModules, withoutModules;
  for (int r = 0; r < rounds; ++r) {
    withModules.push_back(Time(with.Port(), request, count));
    withoutModules.push_back(Time(without.Port(), request, count));
  }
  with.Stop();
  without.Stop();
  modules.StopModules();
  fs::remove_all(work);

  const double a = Median(withModules), b = Median(withoutModules);
  std::printf("A 1 KiB file, %d rounds of %d requests (one connection each), median ms per request:\n",
              rounds, count);
  std::printf("  sites, barrier, users, browser    %10.4f\n", a);
  std::printf("  no modules                        %10.4f\n", b);
  std::printf("  cost of the four modules          %10.4f  (%.1f us)\n", a - b, (a - b) * 1000);
  return 0;
}
