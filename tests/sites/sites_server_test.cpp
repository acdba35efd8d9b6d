// The virtual hosts module in a real server, installed through the module
// manager, and the place of the delivered modules in the manager's list.
#include <set>

#include "tests/sites/AliasFile.h"
#include "tests/support/ServedModules.h"

namespace {

void Page(const std::string& Folder, const std::string& Text) {
  std::filesystem::create_directories(Folder);
  WriteFile(Folder + "/index.htm", Text);
}

TEST(SitesServed, HostNamesServedFromTheirFolders) {
  TServedModules s;
  const std::string outside = s.FDir / "outside";
  Page(s.Root(), "root");
  Page(s.Root() + "/site1", "site1");
  Page(s.Root() + "/b2", "b2");
  Page(s.Root() + "/nohost", "nohost");
  Page(outside, "outside");
  const std::vector<THostAlias> aliases = {
      Alias("localhost", "/site1/", 1),
      Alias("blocked.test", "/b1/", 0),
      Alias("blocked.test", "/b2/", 1),
      Alias("", "/nohost/", 1),
      Alias("full.test", "file://" + outside + "/", 1),
  };
  const std::string file = Records(aliases);
  s.Install("sites");
  WriteFile(s.Settings("sites"), file);
  s.Start();

  const std::pair<const char*, const char*> cases[] = {
      {"Host: localhost\r\n", "site1"},
      {"Host: localhost:8080\r\n", "root"},
      {"Host: LOCALHOST\r\n", "root"},
      {"Host: blocked.test\r\n", "b2"},
      {"", "nohost"},
      {"Host: full.test\r\n", "outside"},
      {"Host: localhost\r\n", "site1"},  // the same host again
  };
  for (const auto& [host, body] : cases) {
    THttpResponse r = s.Get("/", host);
    EXPECT_EQ(r.Status, 200) << host;
    EXPECT_EQ(r.Body, body) << host;
  }
  // Below the alias folder, as below the root: the path is mapped under it.
  EXPECT_EQ(s.Get("/index.htm", "Host: full.test\r\n").Body, "outside");
  s.Stop();
  EXPECT_EQ(ReadFile(s.Settings("sites")), file);
}

// Virtual hosts first, then address blocking and users, the script modules,
// and the directory listing last.
TEST(DeliveredModules, ListOrder) {
  TServedModules s;
  for (const char* name : {"browser", "php", "users", "spawner", "barrier", "asp", "sites"}) s.Install(name);
  std::vector<std::string> files;
  for (int i = 0; i < s.FMng.Count(); ++i) files.push_back(GetShort(s.FMng.Entry(i)->ModuleFile));
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(files[0], "sites.kvd");
  EXPECT_EQ(files[1], "barrier.kvd");
  EXPECT_EQ(files[2], "users.kvd");
  EXPECT_EQ(std::set<std::string>(files.begin() + 3, files.begin() + 6),
            (std::set<std::string>{"php.kvd", "asp.kvd", "spawner.kvd"}));
  EXPECT_EQ(files[6], "browser.kvd");
}

}  // namespace
