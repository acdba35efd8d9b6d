// The listing module installed through the module manager in a live server,
// alone and behind the virtual hosts module.
#include <QLocale>

#include "modules/sites/sitesConfig.h"
#include "tests/browser/ListingPage.h"
#include "tests/support/ServedModules.h"

namespace {

// Runs the listing module in a started server and reads its pages back over HTTP. A test builds
// its own TServedModules, installs modules, fills the folder under Root() and then calls Start().
// Page() fetches a path, checks status and content type, and returns the HTML with its parsed rows
// for the test to compare. The Polish locale set in SetUp() decides the decimal comma in the
// expected sizes.
class BrowserOverServer : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

  TPage Page(TServedModules& Srv, const std::string& Path, const std::string& Host = "localhost") {
    THttpResponse r = Srv.Get(Path, "Host: " + Host + "\r\n");
    EXPECT_EQ(r.Status, 200) << Path;
    EXPECT_EQ(r.Header("Content-Type"), "text/html");
    TPage page;
    page.Html = r.Body;
    page.Rows = ParseRows(r.Body);
    return page;
  }
  void Put(const std::string& Path, size_t Size = 0) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    WriteFile(Path, std::string(Size, 'x'));
  }
};

}  // namespace

TEST_F(BrowserOverServer, Listings) {
  TServedModules srv;
  srv.Install("browser");
  const std::string www = srv.Root();
  for (const char* d : {"/sub/!first", "/sub/inner", "/empty", "/one", "/blank"})
    std::filesystem::create_directories(www + d);
  // The sizes lie on the unit limits: 1023 stays "1023 B", 1024 becomes "1,00 KB" and 1048576
  // (1024 * 1024) becomes "1,00 MB".
  Put(www + "/sub/f1023", 1023);
  Put(www + "/sub/f1024", 1024);
  Put(www + "/sub/f1048576", 1048576);
  // A name that looks like a template placeholder must come out as text and not be filled in.
  Put(www + "/sub/{ITEM_NAME}.txt", 1);
  WriteFile(www + "/one/folder.info", "Jeden wiersz\n");
  WriteFile(www + "/blank/folder.info", "");
  srv.Start();

  TPage root = Page(srv, "/");
  EXPECT_EQ(root.Names(), (V{"blank", "empty", "one", "sub"})) << "no way up from the server's root";

  TPage sub = Page(srv, "/sub/");
  // Folders come first, and "!" (0x21) sorts before "." (0x2E), so "!first" precedes "..". An
  // assertion, because Rows[6] is read below.
  ASSERT_EQ(sub.Names(), (V{"!first", "..", "inner", "f1023", "f1024", "f1048576", "&#123;ITEM_NAME}.txt"}));
  V styles, sizes;
  for (const TRow& r : sub.Rows) styles.push_back(r.Style), sizes.push_back(r.Size);
  // The letter after "t" tells folder from file, while the digit alternates over the whole list:
  // three folders end on 1, so the first file has 2.
  EXPECT_EQ(styles, (V{"td1", "td2", "td1", "tf2", "tf1", "tf2", "tf1"}));
  EXPECT_EQ(sizes, (V{"", "", "", "1023 B", "1,00 KB", "1,00 MB", "1 B"}));
  EXPECT_EQ(sub.Rows[6].Addr, "%7BITEM_NAME%7D.txt");
  EXPECT_TRUE(sub.Has("Folderów: 2, plików: 4"));

  TPage empty = Page(srv, "/empty/");
  EXPECT_EQ(empty.Names(), (V{".."}));
  EXPECT_TRUE(empty.Has("Folderów: 0, plików: 0"));
  EXPECT_TRUE(empty.Has("<td class=\"ths\" align=\"right\">0 B</td>"));
  EXPECT_TRUE(empty.Has("<title>Przeglądanie zawartości serwera</title>"));
  EXPECT_FALSE(empty.Has("<p>Opis:</p>"));

  TPage one = Page(srv, "/one/");
  EXPECT_TRUE(one.Has("<title>Jeden wiersz</title>"));
  EXPECT_TRUE(one.Has("<p>Opis:</p>"));
  EXPECT_TRUE(one.Has("<tr><td></td></tr>"));
  TPage blank = Page(srv, "/blank/");
  EXPECT_TRUE(blank.Has("<title></title>"));
  EXPECT_TRUE(blank.Has("<tr><td></td></tr>"));

  // A file is still the server's own to send.
  THttpResponse file = srv.Get("/sub/f1023");
  EXPECT_EQ(file.Status, 200);
  EXPECT_EQ(file.Body.size(), 1023u);
}

TEST_F(BrowserOverServer, HeadOfAListingHasNoBody) {
  TServedModules srv;
  srv.Install("browser");
  Put(srv.Root() + "/sub/a.txt", 3);
  srv.Start();
  THttpResponse get = srv.Get("/sub/");
  THttpResponse head = srv.RequestFrom("127.0.0.1", "HEAD /sub/ HTTP/1.0\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Header("Content-Type"), "text/html");
  EXPECT_NE(get.Body.find("a.txt"), std::string::npos);
  // HEAD must announce the length that GET really sends, although its own body is empty.
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(get.Body.size()));
  EXPECT_EQ(head.Body, "") << head.Raw;
}

TEST_F(BrowserOverServer, AHugeFolderListsAtMost10001Entries) {
  TServedModules srv;
  srv.Install("browser");
  const std::string big = srv.Root() + "/big/";
  std::filesystem::create_directories(big);
  for (int i = 0; i < 10100; ++i) WriteFile(big + std::to_string(i), "");
  srv.Start();
  THttpResponse r = srv.Get("/big/");
  ASSERT_EQ(r.Status, 200);
  // The 10100 files exceed the limit: 10000 of them are listed, and ".." makes 10001 rows. The
  // footer counts the listed files, not those on disk.
  EXPECT_EQ(CountRows(r.Body), 10001u);
  EXPECT_NE(r.Body.find("Folderów: 0, plików: 10000"), std::string::npos);
}

TEST_F(BrowserOverServer, AVirtualHostsRootHasAWayUp) {
  TServedModules srv;
  srv.Install("sites");
  srv.Install("browser");
  std::filesystem::create_directories(srv.Root() + "/site1/docs");
  THostAlias alias;
  // The record is written to the settings file byte for byte, so unset fields and the tails of
  // short texts must be zero.
  std::memset(&alias, 0, sizeof alias);
  SetShort(alias.HostName, "localhost");
  SetShort(alias.Folder, "/site1/");
  alias.State = 1;
  WriteFile(srv.Settings("sites"), std::string(reinterpret_cast<const char*>(&alias), sizeof alias));
  srv.Start();
  // The listing compares with the configured root, not the host's own.
  EXPECT_EQ(Page(srv, "/", "localhost").Names(), (V{"..", "docs"}));
  // No alias names this host, so it gets the server's own root, which has no "..".
  EXPECT_EQ(Page(srv, "/", "127.0.0.1").Names(), (V{"site1"}));
}
