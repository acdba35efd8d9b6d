#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ostrelTestServer.h"

namespace fs = std::filesystem;

TEST(Smoke, ServesIndex) {
  fs::path root = fs::temp_directory_path() / "ostrel-smoke";
  fs::create_directories(root);
  std::ofstream(root / "index.htm") << "hello";
  TRecordingReporter rep;
  TTestServer srv(root.string(), nullptr, &rep);
  srv.Start();
  THttpResponse r = HttpRequest(srv.Port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(r.Status, 200) << r.Raw;
  EXPECT_EQ(r.Body, "hello");
  r = HttpRequest(srv.Port(), "GET /nope HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(r.Status, 404) << r.Raw;
  srv.Stop();
}
