// What the directory listing costs: a live server on 127.0.0.1 lists a folder of
// 10001 files through the browser module installed by the module manager, and
// the same server without modules sends a static file holding the very same
// page. A small file is also fetched with and without the module, for what the
// module costs a request it does not answer. Rounds alternate the servers; the
// median of each counts.
//   listing_bench [requests per round [rounds]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/ctrlUserInterface.h"
#include "modulehost/ctrlPlugins.h"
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

// Milliseconds per request over Count sequential requests.
double Time(uint16_t Port, const std::string& Path, int Count, size_t& Bytes) {
  const std::string request = "GET " + Path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Count; ++i) {
    THttpResponse r = HttpRequest(Port, request);
    if (r.Status != 200) std::fprintf(stderr, "%s: status %d\n", Path.c_str(), r.Status);
    Bytes = r.Body.size();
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
  const int count = argc > 1 ? std::stoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
  std::string tmpl = (fs::temp_directory_path() / "ostrel-listing-XXXXXX").string();
  const fs::path work = mkdtemp(tmpl.data());
  const fs::path www = work / "www", big = www / "big";
  fs::create_directories(big);
  fs::create_directories(work / "Plugins");
  for (int i = 0; i < 10001; ++i) std::ofstream(big / ("file" + std::to_string(i) + ".txt")) << i;
  std::ofstream(www / "small.txt") << "small";
  fs::copy_file(std::string(OSTREL_DIR) + "/Plugins/browser.kvd", work / "Plugins/browser.kvd");

  TNoBoxes ui;
  TRecordingReporter log;
  TRegistryStore store((work / "user.reg").string());
  TPluginMng modules(store, ui, &log);
  modules.Install((work / "Plugins/browser.kvd").string(), true);
  modules.StartModules();
  TTestServer listing(www.string(), &modules, &log);
  listing.Start();
  {
    // The static twin: the page the module makes, as a file.
    THttpResponse page = HttpRequest(listing.Port(), "GET /big/ HTTP/1.0\r\nHost: localhost\r\n\r\n");
    std::ofstream(www / "big.html", std::ios::binary) << page.Body;
  }
  TTestServer plain(www.string(), nullptr, &log);
  plain.Start();

  std::vector<double> listed, sent, smallWith, smallWithout;
  size_t listedBytes = 0, sentBytes = 0, smallBytes = 0;
  for (int r = 0; r < rounds; ++r) {
    listed.push_back(Time(listing.Port(), "/big/", count, listedBytes));
    sent.push_back(Time(plain.Port(), "/big.html", count, sentBytes));
    smallWith.push_back(Time(listing.Port(), "/small.txt", count * 50, smallBytes));
    smallWithout.push_back(Time(plain.Port(), "/small.txt", count * 50, smallBytes));
  }
  listing.Stop();
  plain.Stop();
  modules.StopModules();
  fs::remove_all(work);

  const double a = Median(listed), b = Median(sent), c = Median(smallWith), d = Median(smallWithout);
  std::printf("Listing of 10001 files (%zu bytes), %d rounds of %d requests, median ms per request:\n",
              listedBytes, rounds, count);
  std::printf("  browser module, folder listed     %10.3f\n", a);
  std::printf("  no modules, same page as a file   %10.3f\n", b);
  std::printf("  cost of the listing               %10.3f\n", a - b);
  std::printf("A 5-byte file, %d requests per round:\n", count * 50);
  std::printf("  browser module installed          %10.3f\n", c);
  std::printf("  no modules                        %10.3f\n", d);
  std::printf("  cost of the module                %10.3f\n", c - d);
  return 0;
}
