// The help as the program folder carries it: every link and picture of every
// page leads somewhere, every topic the windows open exists, and every
// delivered module has the help its "Wyświetla pomoc modułu..." opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ui/ctrlMain.h"
#include "ui/ctrlPanelPages.h"

namespace fs = std::filesystem;

namespace {

const fs::path PROGRAM_DIR = OSTREL_DIR;
const fs::path CONTENTS = PROGRAM_DIR / "ostrel.help" / "index.htm";

std::string ReadAll(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> HelpPages() {
  std::vector<fs::path> pages;
  for (const fs::path& dir : {PROGRAM_DIR / "ostrel.help", PROGRAM_DIR / "Plugins"})
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
      if (e.path().extension() == ".htm") pages.push_back(e.path());
  return pages;
}

// What is wrong with a link of Page ("file", "file#anchor" or "#anchor"), or
// nothing.
std::string Broken(const fs::path& Page, const std::string& Link) {
  const size_t hash = Link.find('#');
  const std::string file = Link.substr(0, hash);
  const fs::path target = file.empty() ? Page : Page.parent_path() / file;
  if (!fs::is_regular_file(target)) return "no file " + target.string();
  if (hash == std::string::npos) return "";
  const std::string id = Link.substr(hash + 1);
  if (ReadAll(target).find("id=\"" + id + "\"") == std::string::npos)
    return "no anchor " + id + " in " + target.string();
  return "";
}

}  // namespace

TEST(Help, EveryLinkAndPictureOfEveryPageLeadsSomewhere) {
  const std::regex reference(R"re((?:href|src)="([^"]*)")re");
  const std::vector<fs::path> pages = HelpPages();
  ASSERT_FALSE(pages.empty());
  for (const fs::path& page : pages) {
    const std::string text = ReadAll(page);
    for (std::sregex_iterator m(text.begin(), text.end(), reference), end; m != end; ++m) {
      const std::string link = (*m)[1];
      if (link.starts_with("http:") || link.starts_with("https:") || link.starts_with("mailto:")) continue;
      EXPECT_EQ(Broken(page, link), "") << "in " << page;
    }
  }
}

TEST(Help, EveryTopicTheWindowsOpenExists) {
  // F1 on each panel page; the tray's "Pomoc" (the contents); the event viewer.
  for (int page = 0; page < PAGE_COUNT; ++page) EXPECT_EQ(Broken(CONTENTS, TfrmOstrel::HelpTopic(page)), "");
  EXPECT_EQ(Broken(CONTENTS, "index.htm"), "");
  EXPECT_EQ(Broken(CONTENTS, "events.htm"), "");
}

TEST(Help, EveryDeliveredModuleHasItsHelpBesideIt) {
  int modules = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(PROGRAM_DIR / "Plugins")) {
    if (e.path().extension() != ".kvd") continue;
    ++modules;
    fs::path help = e.path();
    help.replace_extension(".help");
    EXPECT_TRUE(fs::is_regular_file(help / "index.htm")) << help;
  }
  EXPECT_GT(modules, 0);
}

TEST(Help, NoPageShowsTheOldMisspellings) {
  const char* const wrong[] = {"Ikana",      "ukryś",      "porpawn",    "konforuracj",
                               "Chy chcesz", "Ustawiania", "Umożliwiją", "Rejestr"};
  const std::regex truncated("Ustawienia program(?!u)");
  for (const fs::path& page : HelpPages()) {
    const std::string text = ReadAll(page);
    for (const char* w : wrong) EXPECT_EQ(text.find(w), std::string::npos) << w << " in " << page;
    EXPECT_FALSE(std::regex_search(text, truncated)) << page;
  }
}
