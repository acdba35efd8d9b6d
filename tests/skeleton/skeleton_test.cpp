// The example module as the program uses it: installed through the module
// manager, answering over a real server, configured through its dialog.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <optional>
#include <stdexcept>

#include "moduleapi/ctrlDialogLibrary.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/ServedModules.h"

namespace {

const std::string kBuilt = OSTREL_SKELETON_KVD;
const std::string kHeader = "Version=Szkielet 1.0\r\n";

// A served program folder with the example module installed, its dialog
// library beside it unless WithDialog is false.
class TServedSkeleton : public TServedModules {
 public:
  explicit TServedSkeleton(bool WithDialog = true) {
    WriteFile(Root() + "/witaj.htm", "the file");
    WriteFile(Root() + "/inny.htm", "another file");
    std::filesystem::copy_file(kBuilt, Module());
    if (WithDialog) std::filesystem::copy_file(DialogLibraryPath(kBuilt), DialogLibraryPath(Module()));
    bool stored = false;
    FMng.Install(Module(), true, &stored);
    EXPECT_TRUE(stored);
  }
  std::string Module() const { return FDir / "Plugins/skeleton.kvd"; }
};

TEST(Skeleton, InstallsWithItsModuleInformation) {
  TServedSkeleton s;
  ASSERT_EQ(s.FMng.Count(), 1);
  const TPluginEntry& e = *s.FMng.Entry(0);
  EXPECT_EQ(TPluginMng::EntryKey(e), "[6] Szkielet");
  EXPECT_EQ(e.Version, 10);
  EXPECT_EQ(e.InterfaceVersion, INTERFACE_VERSION);
  EXPECT_EQ(e.MessageMask, pmStart | pmStop | pmRequest);
  EXPECT_EQ(GetShort(e.Description),
            "Przykładowy moduł: odpowiada stałym tekstem na żądania jednej ścieżki.");
  EXPECT_EQ(GetShort(e.Copyright), MODULE_COPYRIGHT);
}

TEST(Skeleton, AnswersItsPathAndPassesEveryOtherRequest) {
  TServedSkeleton s;
  WriteFile(s.Settings("skeleton"), kHeader + "Path=/witaj.htm\r\nAnswer=<p>Witaj!</p>\r\n");
  s.Start();
  struct {
    const char* Path;
    const char* Body;
  } const cases[] = {
      {"/witaj.htm", "<p>Witaj!</p>"},
      {"/witaj.htm?imie=Ala", "<p>Witaj!</p>"},  // the query is no part of the path
      {"/wit%61j.htm", "<p>Witaj!</p>"},         // compared decoded
      {"/inny.htm", "another file"},
  };
  for (const auto& c : cases) {
    THttpResponse r = s.Get(c.Path);
    EXPECT_EQ(r.Status, 200) << c.Path;
    EXPECT_EQ(r.Body, c.Body) << c.Path;
    if (std::string(c.Body).starts_with("<p>")) {
      EXPECT_EQ(r.Header("Content-Type").rfind("text/html", 0), 0u) << c.Path;
    }
  }
  // Requests for missing files never reach a module.
  EXPECT_EQ(s.Get("/nic.htm").Status, 404);
  EXPECT_TRUE(s.FMng.IsActive(0));
}

TEST(Skeleton, SettingsThatAnswerNothingLeaveTheFileToTheServer) {
  struct {
    const char* Name;
    std::optional<std::string> Cfg;  // nullopt: no file; "/": a folder in its place
  } const cases[] = {
      {"no settings file", std::nullopt},
      {"another version", "Version=Szkielet 0.9\r\nPath=/witaj.htm\r\nAnswer=<p>old</p>\r\n"},
      {"empty path", kHeader + "Path=\r\nAnswer=<p>Witaj!</p>\r\n"},
      {"empty answer", kHeader + "Path=/witaj.htm\r\nAnswer=\r\n"},
      {"unreadable file", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TServedSkeleton s;
    if (c.Cfg == "/")
      std::filesystem::create_directory(s.Settings("skeleton"));
    else if (c.Cfg)
      WriteFile(s.Settings("skeleton"), *c.Cfg);
    s.Start();
    THttpResponse r = s.Get("/witaj.htm");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Body, "the file");
    // A file that cannot be read fails the start: the manager blocks the module.
    bool failed = c.Cfg == "/";
    EXPECT_EQ(s.FMng.IsActive(0), !failed);
    EXPECT_EQ(s.FLog.Has(3, "Moduł Szkielet wykonał niedozwoloną operację i nie został uruchomiony."),
              failed);
  }
}

TEST(Skeleton, HelpAndHeadlessConfiguration) {
  TServedSkeleton s;
  TOpenRecorder opener;
  EXPECT_TRUE(s.FMng.ShowModuleInfo(0));
  EXPECT_EQ(opener.Opened(), "file://" + (s.FDir / "Plugins/skeleton.help/index.htm") + "\n");
  // The help folder is built beside the module.
  std::string help = std::filesystem::path(kBuilt).parent_path() / "skeleton.help/index.htm";
  EXPECT_NE(ReadFile(help).find("<h1>Szkielet</h1>"), std::string::npos);

  // No QApplication: no dialog, and the settings stay as they are.
  const std::string cfg = kHeader + "Path=/witaj.htm\r\nAnswer=x\r\n";
  WriteFile(s.Settings("skeleton"), cfg);
  EXPECT_TRUE(s.FMng.ShowModuleConfig(0));
  EXPECT_EQ(ReadFile(s.Settings("skeleton")), cfg);
}

class SkeletonDialog : public TQtSuite {};

TEST_F(SkeletonDialog, OkWritesTheSettingsTheNextStartServes) {
  TServedSkeleton s;
  WriteFile(s.Settings("skeleton"), kHeader + "Path=/witaj.htm\r\nAnswer=<p>old</p>\r\n");
  WhenModal<QDialog>([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Szkielet - Konfiguracja");
    auto* path = d->findChild<QLineEdit*>("edPath");
    auto* answer = d->findChild<QLineEdit*>("edAnswer");
    ASSERT_TRUE(path && answer);
    EXPECT_EQ(path->text(), "/witaj.htm");
    EXPECT_EQ(answer->text(), "<p>old</p>");
    path->setText(" /inny.htm ");
    answer->setText("<p>Zażółć</p>");
    d->findChild<QDialogButtonBox*>("btButtons")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(s.FMng.ShowModuleConfig(0));
  EXPECT_EQ(ReadFile(s.Settings("skeleton")), kHeader + "Path=/inny.htm\r\nAnswer=<p>Zażółć</p>\r\n");

  // Cancel keeps the file.
  WhenModal<QDialog>([](QDialog* d) {
    d->findChild<QLineEdit*>("edPath")->setText("/gone.htm");
    d->findChild<QDialogButtonBox*>("btButtons")->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_TRUE(s.FMng.ShowModuleConfig(0));
  EXPECT_EQ(ReadFile(s.Settings("skeleton")), kHeader + "Path=/inny.htm\r\nAnswer=<p>Zażółć</p>\r\n");

  s.Start();
  EXPECT_EQ(s.Get("/inny.htm").Body, "<p>Zażółć</p>");
  EXPECT_EQ(s.Get("/witaj.htm").Body, "the file");
}

// The module itself links no Qt: its dialog comes from skeleton.dialog.so
// beside the module file. Without a usable one nothing shows and the settings
// stay; with the program's window to report to, the failure reaches the panel.
TEST_F(SkeletonDialog, AnUnusableDialogLibraryShowsNothing) {
  struct {
    const char* Name;
    std::function<void(const std::string&)> Make;  // puts it at the path
    const char* Reason;                            // in the failure's text
  } const cases[] = {
      {"missing", [](const std::string&) {}, "skeleton.dialog.so"},
      {"not a library", [](const std::string& Path) { WriteFile(Path, std::string(4096, 'x')); },
       "skeleton.dialog.so"},
      // A real library, but not a dialog: the module itself under that name.
      {"without the export", [](const std::string& Path) { std::filesystem::copy_file(kBuilt, Path); },
       "ShowModuleDialog"},
  };
  QWidget window;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TServedSkeleton s(false);
    c.Make(DialogLibraryPath(s.Module()));
    const std::string cfg = kHeader + "Path=/witaj.htm\r\nAnswer=x\r\n";
    WriteFile(s.Settings("skeleton"), cfg);
    // Any window that shows would hold the call: close it and count it.
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        ++shown;
        w->close();
      }
    });
    closer.start(10);

    EXPECT_TRUE(s.FMng.ShowModuleConfig(0));
    s.FMng.SetParentWindow(&window);
    try {
      s.FMng.ShowModuleConfig(0);
      ADD_FAILURE() << "the failure was not reported";
    } catch (const std::runtime_error& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("Nie można wczytać okna konfiguracji modułu.\r\n", 0), 0u) << text;
      EXPECT_NE(text.find(c.Reason), std::string::npos) << text;
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(ReadFile(s.Settings("skeleton")), cfg);
  }
}

}  // namespace
