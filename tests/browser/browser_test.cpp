// The directory listing module through its exports, over real folders: what a
// page lists, in which order, and how it shows names, sizes, dates and types.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "tests/browser/ListingPage.h"
#include "tests/support/KvdModule.h"
#include "tests/support/RequestRecord.h"

namespace {

// Calls the listing module directly, with no server between. List() fills a request record, sends
// it as pmRequest and returns the module's action, its HTML and the rows parsed from it. Folder()
// and File() build the tree to be listed inside a temporary folder that belongs to the one test.
// Paths of folders carry a final "/", because the module tells the root from other folders by
// comparing texts.
class BrowserModule : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

  std::string Root() const { return Dir.Path() + "/"; }
  std::string Folder(const std::string& Rel) const {
    std::filesystem::create_directories(std::filesystem::path(Dir.Path()) / Rel);
    return Root() + Rel + "/";
  }
  // An existing file is cut and rewritten, which the kept-page test uses to change sizes. The
  // parent folder must exist already; a failure to open the file is not reported here.
  void File(const std::string& Path, size_t Size = 0) const {
    std::ofstream(Path, std::ios::binary) << std::string(Size, 'x');
  }

  // An empty DocumentRoot stands for Root(), so a listing with a truly empty root can't be asked
  // for through this helper. Document stays unset; the test that depends on it fills its own
  // record.
  TPage List(const std::string& FileName, const std::string& Path = "/sub/",
             const std::string& Host = "localhost", const std::string& DocumentRoot = "") {
    TRequestRecord req;
    SetText(req.R.FileName, FileName);
    SetText(req.R.DocumentRoot, DocumentRoot.empty() ? Root() : DocumentRoot);
    SetText(req.R.Path, Path);
    SetText(req.R.ServerSoftware, "Ostrel/2.0");
    SetText(req.R.Host, Host);
    SetText(req.R.ServerPort, "8080");
    Module.ProccessMessage(pmRequest, &req.R, nullptr);
    TPage page;
    page.Action = req.R.Action;
    page.Html = TextOf(req.R.Answer);
    page.Rows = ParseRows(page.Html);
    return page;
  }

  TTempDir Dir;
  // Declared after Dir, so it is destroyed first, while the folder still exists.
  TKvdModule Module{std::string(OSTREL_DIR) + "/Plugins/browser.kvd"};
};

}  // namespace

TEST_F(BrowserModule, ModuleInformation) {
  TModuleInfo info;
  // Filled with a non-zero pattern so that a field the module forgets to set doesn't pass as zero.
  std::memset(&info, 0xAA, sizeof info);
  Module.GetModuleInfo(&info);
  EXPECT_EQ(GetShort(info.Name), "Przeglądarka");
  EXPECT_EQ(info.Version, 13);
  EXPECT_EQ(info.InterfaceVersion, 14);
  EXPECT_EQ(info.MessageMask, 32);
  EXPECT_EQ(info.Order, 7);
  EXPECT_EQ(GetShort(info.Description), "Moduł umożliwia indeksowanie i przeglądanie zawartości katalogów.");
}

TEST_F(BrowserModule, OnlyAnExistingFolderIsAnswered) {
  File(Root() + "a.txt", 3);
  EXPECT_EQ(List(Root() + "a.txt").Action, raNone);
  EXPECT_EQ(List(Root() + "missing/").Action, raNone);
  EXPECT_EQ(List("").Action, raNone);
  TRequestRecord req;
  SetText(req.R.FileName, Root());
  // The folder exists and would be listed for pmRequest; under this message the record must stay
  // untouched.
  Module.ProccessMessage(pmBeforeRequest, &req.R, nullptr);
  EXPECT_EQ(req.R.Action, raNone);
  EXPECT_EQ(req.R.Answer, 0u);

  TPage page = List(Root(), "/");
  EXPECT_EQ(page.Action, raHtml);
  EXPECT_TRUE(page.Has("charset=utf-8"));
}

// The host redirects a folder named without its final "/": a request whose
// document lacks it is left alone, whatever its FileName.
TEST_F(BrowserModule, ADocumentWithoutTheFinalSlashIsNoFolder) {
  const std::string sub = Folder("sub");
  // FileName names the folder with its slash in both rounds, so Document alone makes the
  // difference.
  for (const auto& [document, action] : {std::pair{Root() + "sub", raNone}, {Root() + "sub/", raHtml}}) {
    TRequestRecord req;
    SetText(req.R.FileName, sub);
    SetText(req.R.Document, document);
    SetText(req.R.DocumentRoot, Root());
    SetText(req.R.Path, "/sub/");
    Module.ProccessMessage(pmRequest, &req.R, nullptr);
    EXPECT_EQ(req.R.Action, action) << document;
  }
}

TEST_F(BrowserModule, ParentEntryBelowTheServerRootOnly) {
  const std::string sub = Folder("sub");
  Folder("sub/inner");
  EXPECT_EQ(List(Root(), "/").Names(), (V{"sub"})) << "the server's root has no way up";
  // The root is the configured DocumentRoot, here Root(), and "sub" lies below it.
  EXPECT_EQ(List(sub).Names(), (V{"..", "inner"}));
  // A virtual host's root is not the configured root, so it has a way up.
  EXPECT_EQ(List(sub, "/", "site1", Root()).Names(), (V{"..", "inner"}));
  // FileName without its final slash is the same folder, but not the root.
  EXPECT_EQ(List(Dir.Path(), "/").Names(), (V{"..", "sub"}));
}

TEST_F(BrowserModule, FoldersFirstSortedWithoutCaseRowsAlternate) {
  const std::string sub = Folder("sub");
  for (const char* f : {"B", "a", "!x", "-y"}) Folder(std::string("sub/") + f);
  for (const char* f : {"c.txt", "B.txt", "_u", "Zeta"}) File(sub + f);
  TPage page = List(sub);
  // "!" and "-" have lower codes than "."; "_" sorts after the letters.
  EXPECT_EQ(page.Names(), (V{"!x", "-y", "..", "a", "B", "B.txt", "c.txt", "Zeta", "_u"}));
  V styles;
  for (const TRow& r : page.Rows) styles.push_back(r.Style);
  // Five folder rows, ".." among them, run from td1 to td1; the files carry the alternation on
  // with tf2 instead of starting again.
  EXPECT_EQ(styles, (V{"td1", "td2", "td1", "td2", "td1", "tf2", "tf1", "tf2", "tf1"}));
  EXPECT_TRUE(page.Has("Folderów: 4, plików: 4")) << "\"..\" is listed, not counted";
}

TEST_F(BrowserModule, HiddenEntriesAndTheDescriptionFileAreLeftOut) {
  const std::string sub = Folder("sub");
  Folder("sub/.git");
  File(sub + ".htaccess");
  File(sub + "folder.info");
  File(sub + "Folder.info");
  // The description file is matched with its exact case: "folder.info" is hidden, while
  // "Folder.info" is an ordinary file. The test needs a file system that keeps the two apart.
  EXPECT_EQ(List(sub).Names(), (V{"..", "Folder.info"}));
}

TEST_F(BrowserModule, EmptyFolderListsItsParentAndZeroCounts) {
  TPage page = List(Folder("sub"));
  EXPECT_EQ(page.Names(), (V{".."}));
  EXPECT_TRUE(page.Has("Folderów: 0, plików: 0"));
  EXPECT_TRUE(page.Has("<td class=\"ths\" align=\"right\">0 B</td>"));
}

TEST_F(BrowserModule, FolderDescriptionFile) {
  const std::string sub = Folder("sub");
  struct Case {
    const char* Name;
    std::string Content;  // "-" for no file, "/" for a folder in its place
    std::string Title;
    // Whether the page shows the "Opis:" block. It depends on the file being readable, not on its
    // having a second line.
    bool Block;
    std::string Description;
  };
  // The first line becomes the title and the second the description; later lines are dropped, and
  // so is the "\r" before a line end. Markup in the file reaches the page unescaped. An empty file
  // differs from a missing one: it gives an empty title and an empty block, where a missing one
  // gives the default title and no block.
  const Case cases[] = {
      {"missing", "-", "Przeglądanie zawartości serwera", false, ""},
      {"two lines", "Mój <i>tytuł</i>\r\nOpis <b>folderu</b>\r\npominięte\r\n", "Mój <i>tytuł</i>", true,
       "Opis <b>folderu</b>"},
      {"one line", "Tylko tytuł", "Tylko tytuł", true, ""},
      {"empty", "", "", true, ""},
      {"unreadable", "/", "Przeglądanie zawartości serwera", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The round before may have left a file or a folder under this name; remove_all takes either,
    // and also accepts that nothing is there.
    std::filesystem::remove_all(sub + "folder.info");
    if (c.Content == "/")
      std::filesystem::create_directory(sub + "folder.info");
    else if (c.Content != "-")
      WriteFile(sub + "folder.info", c.Content);
    TPage page = List(sub);
    EXPECT_TRUE(page.Has("<title>" + c.Title + "</title>"));
    EXPECT_TRUE(page.Has("<h1>" + c.Title + "</h1>"));
    EXPECT_EQ(page.Has("<p>Opis:</p>"), c.Block);
    if (c.Block) {
      EXPECT_TRUE(page.Has("<tr><td>" + c.Description + "</td></tr>"));
    }
    // The name stays hidden even when it belongs to a folder.
    EXPECT_EQ(page.Names(), (V{".."}));
  }
}

TEST_F(BrowserModule, SizesInTheUsersLocale) {
  const std::string sub = Folder("sub");
  const std::pair<size_t, std::string> sizes[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1,00 KB"}, {1536, "1,50 KB"}, {1048576, "1,00 MB"}};
  // The names f0 to f4 sort in the order of the table, so the file of sizes[i] is in row i + 1,
  // after "..".
  for (size_t i = 0; i < std::size(sizes); ++i) File(sub + "f" + std::to_string(i), sizes[i].first);
  TPage page = List(sub);
  ASSERT_EQ(page.Rows.size(), std::size(sizes) + 1);
  EXPECT_EQ(page.Rows[0].Size, "") << "folders show no size";
  EXPECT_EQ(page.Rows[0].Date, "") << "nor a date";
  for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(page.Rows[i + 1].Size, sizes[i].second);
  // 0 + 1023 + 1024 + 1536 + 1048576 bytes.
  EXPECT_TRUE(page.Has("<td class=\"ths\" align=\"right\">1,00 MB</td>"));
}

TEST_F(BrowserModule, FilesBeyondFourGigabytesKeepTheirSize) {
  const std::string sub = Folder("sub");
  // Sparse: no disk space is used.
  File(sub + "big.iso");
  // 5 * 2^30 is 5368709120 bytes, more than 32 bits hold. The LL matters too, since 5 << 30 would
  // overflow an int. The row and the footer's total are both checked, as each could lose the upper
  // bits separately.
  ASSERT_EQ(truncate((sub + "big.iso").c_str(), 5LL << 30), 0);
  TPage page = List(sub);
  ASSERT_EQ(page.Rows.size(), 2u);
  EXPECT_EQ(page.Rows[1].Size, "5,00 GB");
  EXPECT_TRUE(page.Has("<td class=\"ths\" align=\"right\">5,00 GB</td>"));
}

TEST_F(BrowserModule, DatesAndTypeNames) {
  const std::string sub = Folder("sub");
  Folder("sub/dir");
  File(sub + "a.txt");
  File(sub + "b.html");
  struct tm t = {};
  // struct tm counts years from 1900 and months from 0, so month 2 is March. With tm_isdst at -1
  // mktime works out summer time itself, and the page must show the same local time, 14:05.
  t.tm_year = 2004 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 15;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_isdst = -1;
  // The first entry is the access time and the second the modification time; both are set alike.
  const struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (sub + "a.txt").c_str(), times, 0), 0);
  TPage page = List(sub);
  ASSERT_EQ(page.Names(), (V{"..", "dir", "a.txt", "b.html"}));
  EXPECT_EQ(page.Rows[2].Date, "2004.03.15 @ 14:05");
  EXPECT_EQ(page.Rows[1].Type, "Katalog");
  EXPECT_EQ(page.Rows[2].Type, "Zwykły dokument tekstowy");
  EXPECT_EQ(page.Rows[3].Type, "Dokument HTML");
}

TEST_F(BrowserModule, NamesAreEscapedInTheRowAndLinkToThemselves) {
  const std::string sub = Folder("sub");
  const std::string longName(70, 'n');
  for (const std::string& f : {std::string("{ITEM_NAME}{ITEM_TYPE}"), std::string("a b#?%<i>.txt"),
                               std::string("żółw.txt"), std::string("x:y"), longName})
    File(sub + f);
  TPage page = List(sub);
  ASSERT_EQ(page.Rows.size(), 6u);
  // In listing order, not in the order of creation. The shown name is escaped for HTML, with "{"
  // as "&#123;", and cut to 60 characters. The link is percent-encoded from the full name: "ż" is
  // the bytes C5 BC in UTF-8 and becomes "%C5%BC", and ":" becomes "%3A" so that "x:y" isn't read
  // as a scheme.
  const std::pair<std::string, std::string> expected[] = {
      {"a b#?%&lt;i&gt;.txt", "a%20b%23%3F%25%3Ci%3E.txt"},
      {std::string(60, 'n'), longName},
      {"x:y", "x%3Ay"},
      {"&#123;ITEM_NAME}&#123;ITEM_TYPE}", "%7BITEM_NAME%7D%7BITEM_TYPE%7D"},
      {"żółw.txt", "%C5%BC%C3%B3%C5%82w.txt"},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(page.Rows[i + 1].Name, expected[i].first);
    EXPECT_EQ(page.Rows[i + 1].Addr, expected[i].second);
  }
  // One file has "<i>" in its name, so a raw tag here would mean that some place in the page shows
  // the name unescaped.
  EXPECT_FALSE(page.Has("<i>"));
}

TEST_F(BrowserModule, HeaderAndFooterTexts) {
  const std::string sub = Folder("a b/<x>");
  // The path arrives percent-encoded, and must be decoded first and escaped for HTML afterwards.
  // The host is text from the client and needs the same escaping. Its ":80" differs from
  // ServerPort, which shows that the port line comes from ServerPort.
  TPage page = List(sub, "/a%20b/%3Cx%3E/", "<script>:80");
  EXPECT_TRUE(page.Has("Aktualny folder: <b>/a b/&lt;x&gt;/</b>"));
  EXPECT_TRUE(page.Has("Przeglądarka 1.3"));
  EXPECT_TRUE(page.Has("Adres: &lt;script&gt;:80"));
  EXPECT_TRUE(page.Has("Port: 8080"));
  EXPECT_TRUE(page.Has(">Ostrel/2.0</a>"));
  EXPECT_TRUE(page.Has("Informacje techniczne:"));
  // The pattern wants capitals and underscores between the braces, so other braces in the page
  // don't count as placeholders.
  EXPECT_FALSE(std::regex_search(page.Html, std::regex("\\{[A-Z_]+\\}"))) << "every placeholder is filled";
}

// A page made before comes again only while everything it shows is unchanged:
// each change below, to an entry, to folder.info or to the folder, shows on the
// next listing. The folder first ages past the file system's clock tick, so
// that its page is kept at all.
TEST_F(BrowserModule, AKeptPageFollowsEveryChangeItShows) {
  const std::string sub = Folder("sub");
  File(sub + "a.txt", 5);
  File(sub + "b.txt", 1);
  // A link to a file elsewhere: the folder sees nothing when that one changes.
  File(Root() + "target", 1);
  std::filesystem::create_symlink(Root() + "target", sub + "link");
  std::ofstream(sub + "folder.info") << "Title\nfirst";
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const TPage first = List(sub);
  ASSERT_EQ(first.Names(), (V{"..", "a.txt", "b.txt", "link"}));
  // Holds whether the page was kept or made again, since nothing has changed in between.
  EXPECT_EQ(List(sub).Html, first.Html);
  EXPECT_NE(List(sub, "/other/").Html, first.Html) << "the path is part of the page";

  // 400 days after the start of 1970 is 5 February 1971: 365 days for 1970 and 35 more. The time
  // zone can move the day by one, so the check stops at the month.
  const struct timespec old[2] = {{86400 * 400, 0}, {86400 * 400, 0}};
  // Make alters the tree, and Shows tells whether the next page has that change.
  struct TChange {
    const char* What;
    std::function<void()> Make;
    std::function<bool(const TPage&)> Shows;
  };
  // The changes add up, so their order matters: the row numbers hold for the state left by the
  // entries above. 2000 / 1024 gives "1,95 KB" and 3000 / 1024 gives "2,93 KB". At the end "..",
  // "b.txt", "a.txt", "c.txt" and "link" make the five rows.
  const TChange changes[] = {
      {"a size", [&] { File(sub + "a.txt", 2000); },
       [](const TPage& p) { return p.Rows[1].Size == "1,95 KB"; }},
      {"a linked file's size", [&] { File(Root() + "target", 3000); },
       [](const TPage& p) { return p.Rows[3].Size == "2,93 KB"; }},
      {"a date", [&] { utimensat(AT_FDCWD, (sub + "b.txt").c_str(), old, 0); },
       [](const TPage& p) { return p.Rows[2].Date.rfind("1971.02.", 0) == 0; }},
      {"a file that became a folder",
       [&] {
         // The file has to go first, because a folder can't be created over its name. As a folder,
         // "b.txt" then moves ahead of "a.txt".
         std::filesystem::remove(sub + "b.txt");
         std::filesystem::create_directory(sub + "b.txt");
       },
       [](const TPage& p) {
         return p.Names() == V{"..", "b.txt", "a.txt", "link"};
       }},
      {"folder.info", [&] { std::ofstream(sub + "folder.info") << "Title\nsecond"; },
       [](const TPage& p) { return p.Has("second") && !p.Has("first"); }},
      {"a new file", [&] { File(sub + "c.txt", 1); }, [](const TPage& p) { return p.Rows.size() == 5; }},
  };
  // There is no pause between rounds, so a change must show even when it follows the last listing
  // at once.
  for (const TChange& c : changes) {
    c.Make();
    EXPECT_TRUE(c.Shows(List(sub))) << c.What;
  }
}
