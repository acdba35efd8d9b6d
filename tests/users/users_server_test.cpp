// The users module installed through the module manager in a live server:
// challenges, logins and the statistics written when the server stops.
#include <functional>

#include "modules/sites/sitesConfig.h"
#include "tests/support/ServedModules.h"
#include "tests/support/Traversal.h"
#include "tests/users/UsersTestKit.h"

using namespace users_test;

namespace {

void Put(const std::string& Path, const std::string& Text = "ok") {
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
  WriteFile(Path, Text);
}

// The header lines of a request, with credentials when there are any.
std::string Login(const std::string& Credentials) {
  std::string lines = "Host: localhost\r\n";
  if (!Credentials.empty()) lines += "Authorization: " + Basic(Credentials) + "\r\n";
  return lines;
}

}  // namespace

TEST(UsersOverServer, ChallengesLoginsAndStatistics) {
  TServedModules srv;
  srv.Install("users");
  srv.Install("browser");
  const std::string www = srv.Root();
  for (const char* f : {"/public.html", "/priv/x.html", "/private/b.html", "/blok/x.html", "/open/x.html"})
    Put(www + f, std::string("file ") + f);
  Put(www + "/crlf/a\r\nX-Injected: 1");
  WriteAccounts(srv.Settings("users"), {
                                           Account("ala", "kot", "/Priv", "Strefa"),
                                           Account("bob", "a:b", "/Priv", "Druga"),
                                           Account("zed", "pw", "/Blok/", "Blokada", 0),
                                           Account("yan", "pw2", "/blok/"),
                                           Account("pusty", "", "/open/"),
                                           Account("eve", "pw", "/crlf"),
                                           Account("ala", "kot", "/Priv", "Kopia"),
                                       });
  srv.FServer.Config().ServerName = "Ostrel";
  srv.Start();

  struct Case {
    std::string Path, Credentials;  // Credentials empty: no Authorization header
    int Status;
    std::string Realm;  // of the challenge, for 401
  };
  const Case cases[] = {
      {"/public.html", "", 200, ""},
      {"/private/b.html", "", 401, "Ostrel - Strefa"},
      {"/priv/x.html", "", 401, "Ostrel - Strefa"},
      {"/%70riv/x.html", "", 401, "Ostrel - Strefa"},
      {"/%70riv/x.html", "ala:kot", 200, ""},
      {"/priv/x.html", "bob:a:b", 200, ""},
      {"/priv/x.html", "ala:pies", 401, "Ostrel - Strefa"},
      {"/blok/x.html", "zed:pw", 401, "Ostrel - Blokada"},
      {"/blok/x.html", "yan:pw2", 200, ""},
      {"/open/x.html", "pusty:", 200, ""},
      // Listing a protected folder: users comes before the listing module.
      {"/priv/", "", 401, "Ostrel - Strefa"},
      {"/priv/", "ala:kot", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path + " as " + c.Credentials);
    THttpResponse r = srv.Get(c.Path, Login(c.Credentials));
    EXPECT_EQ(r.Status, c.Status) << r.Raw;
    if (c.Status == 401) {
      EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"" + c.Realm + "\"");
    }
  }
  EXPECT_NE(srv.Get("/priv/", Login("ala:kot")).Body.find("x.html"), std::string::npos);

  // CR LF in the path ends in the realm of an empty Realm: removed, so the
  // challenge stays one header line.
  THttpResponse r = srv.Get("/crlf/a%0D%0AX-Injected:%201");
  EXPECT_EQ(r.Status, 401);
  EXPECT_EQ(r.Header("WWW-Authenticate"), "Basic realm=\"Ostrel - /crlf/aX-Injected: 1\"");
  EXPECT_FALSE(r.HasHeader("X-Injected")) << r.Raw;

  const std::string before = ReadFile(srv.Settings("users"));
  srv.Stop();
  EXPECT_NE(ReadFile(srv.Settings("users")), before) << "the statistics are written at stop";
  std::vector<TUserAccount> saved = ReadAccounts(srv.Settings("users"));
  ASSERT_EQ(saved.size(), 7u);
  EXPECT_EQ(saved[0].Visits, 3);
  EXPECT_EQ(GetShort(saved[0].LastAddress), "127.0.0.1");
  EXPECT_EQ(saved[1].Visits, 1);
  EXPECT_EQ(saved[3].Visits, 1);
  EXPECT_EQ(saved[4].Visits, 1);
  EXPECT_EQ(saved[6].Visits, 0) << "only the first accepting account counts";
  EXPECT_EQ(saved[2].Visits, 0);
}

namespace {

const std::string kPrivSecret = "PRIV-SECRET-41d7";

// One request, ended by a half close so that a dropped line cannot stall it.
THttpResponse Probe(uint16_t Port, const std::string& Target) {
  TTestClient c(Port);
  c.Send("GET " + Target + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
  c.ShutdownSend();
  return c.ReadResponse();
}

}  // namespace

// The folder check sees the path the server maps, however it is spelled.
TEST(UsersOverServer, EverySpellingOfAProtectedPathIsProtected) {
  TServedModules srv;
  srv.Install("users");
  srv.Install("browser");
  const std::string www = srv.Root();
  Put(www + "/priv/secret.txt", kPrivSecret);
  Put(www + "/pub/index.htm", "public");
  WriteAccounts(srv.Settings("users"), {Account("ala", "kot", "/priv/", "Strefa")});
  srv.Start();

  struct TCase {
    std::string Target;
    int Status;  // without credentials; with them an in-root spelling is 200
  };
  const std::string inside = www.substr(1) + "/priv/secret.txt";  // from the file system's root
  const TCase cases[] = {
      {"/priv/secret.txt", 401},
      {"//priv/secret.txt", 401},
      {"/./priv/secret.txt", 401},
      {"/pub/../priv/secret.txt", 401},
      {"/%2e/priv/secret.txt", 401},
      {"/%2Fpriv/secret.txt", 401},
      {"/pub/%2e%2e/priv/secret.txt", 401},
      {"/pub/..%2Fpriv/secret.txt", 401},
      {"/priv//secret.txt", 401},
      {"/priv/./secret.txt", 401},
      {"/%70riv/secret.txt", 401},
      {"//priv/", 401},
      {"///priv/", 401},
      {"/./priv/", 401},
      {"/pub/../priv/", 401},
      {"/%2Fpriv/", 401},
      {"/priv/.", 301},  // the folder without its final "/": a redirect, no listing
      // Out of the root and back in: the core refuses what no module can see.
      {"/../www/priv/secret.txt", 403},
      {"/pub/../../www/priv/secret.txt", 403},
      {"/%2e%2e/www/priv/", 403},
      {"/../../../../../../../../" + inside, 403},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    THttpResponse r = srv.Get(c.Target);
    EXPECT_EQ(r.Status, c.Status) << r.Raw;
    EXPECT_EQ(r.Raw.find(kPrivSecret), std::string::npos);
    // An error page repeats the request; a folder's request does not name the file.
    if (c.Target.find("secret.txt") == std::string::npos) {
      EXPECT_EQ(r.Body.find("secret.txt"), std::string::npos) << "a listing of the protected folder";
    }
    // The same spelling reaches the file itself for whoever may see it.
    if (c.Status == 401) {
      THttpResponse ok = srv.Get(c.Target, Login("ala:kot"));
      EXPECT_EQ(ok.Status, 200);
      EXPECT_TRUE(ok.Body == kPrivSecret || ok.Body.find("secret.txt") != std::string::npos) << ok.Raw;
    }
  }

  // Every traversal spelling of the public corpora, turned toward the file.
  int probes = 0;
  for (const char* file : TRAVERSAL_CORPORA) {
    for (const std::string& payload : CorpusLines(file)) {
      for (const std::string& target : {inside, std::string("priv/secret.txt")}) {
        std::string aimed = AimAt(payload, target);
        if (aimed.empty()) continue;
        THttpResponse r = Probe(srv.FServer.Port(), aimed);
        EXPECT_EQ(r.Raw.find(kPrivSecret), std::string::npos) << aimed;
        // Some payloads put the file name after a "?": their path is the root.
        if (aimed.substr(0, aimed.find('?')).find("secret") != std::string::npos) {
          EXPECT_NE(r.Status, 200) << aimed;
          ++probes;
        } else if (r.Status == 200) {
          EXPECT_EQ(r.Body.find("secret.txt"), std::string::npos) << aimed;
        }
      }
    }
  }
  EXPECT_GT(probes, 4000);
  EXPECT_EQ(srv.Get("/pub/").Body, "public") << "the server still answers";
}

namespace {

THostAlias Site(std::string_view Host, std::string_view Folder) {
  THostAlias a;
  std::memset(&a, 0, sizeof a);
  SetShort(a.HostName, Host);
  SetShort(a.Folder, Folder);
  a.State = 1;
  return a;
}

}  // namespace

// A protected folder is a place below the root: a virtual host whose root is
// that folder, or a file URL that names it, reaches it protected too, for the
// file itself, a script in it and its listing, in every spelling of the path.
TEST(UsersOverServer, VirtualHostsReachTheProtectedFolderOnlyWithALogin) {
  TServedModules srv;
  for (const char* m : {"sites", "users", "php", "browser"}) srv.Install(m);
  const std::string www = srv.Root();
  Put(www + "/priv/secret.txt", "hidden words");
  Put(www + "/priv/p.php", "<?php echo 'script ran';");
  Put(www + "/pub/index.htm", "public");
  const THostAlias sites[] = {Site("priv.local", "/priv/"), Site("file.local", "file://" + www + "/priv/"),
                              Site("pub.local", "/pub/")};
  WriteFile(srv.Settings("sites"), std::string(reinterpret_cast<const char*>(sites), sizeof sites));
  WriteAccounts(srv.Settings("users"), {Account("ala", "kot", "/priv/", "Strefa")});
  srv.Start();

  struct TCase {
    std::string Host, Path;
  };
  const TCase closed[] = {
      {"localhost", "/priv/secret.txt"}, {"localhost", "/priv/p.php"},    {"localhost", "/priv/"},
      {"priv.local", "/secret.txt"},     {"priv.local", "/p.php"},        {"priv.local", "/"},
      {"priv.local", "//secret.txt"},    {"priv.local", "/%73ecret.txt"}, {"priv.local", "/./secret.txt"},
      {"priv.local", "/x/../p.php"},     {"file.local", "/secret.txt"},   {"file.local", "/"},
  };
  for (const TCase& c : closed) {
    SCOPED_TRACE(c.Host + c.Path);
    const std::string host = "Host: " + c.Host + "\r\n";
    THttpResponse r = srv.Get(c.Path, host);
    EXPECT_EQ(r.Status, 401) << r.Raw;
    EXPECT_EQ(r.Body.find("hidden words"), std::string::npos);
    EXPECT_EQ(r.Body.find("script ran"), std::string::npos);
    EXPECT_EQ(r.Body.find("p.php</a>"), std::string::npos);  // no listing
    THttpResponse in = srv.Get(c.Path, host + "Authorization: " + Basic("ala:kot") + "\r\n");
    EXPECT_EQ(in.Status, 200) << in.Raw;
  }
  EXPECT_EQ(srv.Get("/secret.txt", "Host: priv.local\r\nAuthorization: " + Basic("ala:kot") + "\r\n").Body,
            "hidden words");
  EXPECT_EQ(srv.Get("/p.php", "Host: priv.local\r\nAuthorization: " + Basic("ala:kot") + "\r\n").Body,
            "script ran");
  EXPECT_NE(
      srv.Get("/", "Host: priv.local\r\nAuthorization: " + Basic("ala:kot") + "\r\n").Body.find("p.php</a>"),
      std::string::npos);
  EXPECT_EQ(srv.Get("/", "Host: pub.local\r\n").Status, 200);
  EXPECT_EQ(srv.Get("/pub/", "Host: localhost\r\n").Status, 200);
}

// Settings a security module cannot read close what it guards (503 and a
// level-3 event) instead of opening it, and the file is left for its owner.
TEST(UsersOverServer, UnreadableSettingsCloseEveryRequest) {
  struct TCase {
    const char* What;
    const char* Module;
    std::function<void(TServedModules&)> Spoil;
    std::string Kept;  // the settings file after the stop (empty: not a file)
  };
  const std::string junk = "8 bytes!";
  const TCase cases[] = {
      {"junk accounts", "users", [&](TServedModules& s) { WriteFile(s.Settings("users"), junk); }, junk},
      {"accounts under another passphrase", "users",
       [](TServedModules& s) {
         WriteAccounts(s.Settings("users"), {Account("ala", "kot", "/priv/")}, "another passphrase");
       },
       ""},
      {"accounts that cannot be read", "users",
       [](TServedModules& s) { std::filesystem::create_directory(s.Settings("users")); }, ""},
      {"an admit list without addresses", "barrier",
       [](TServedModules& s) { WriteFile(s.Settings("barrier"), "Version=Blokada IP 1.1\r\nMode=1\r\n"); },
       "Version=Blokada IP 1.1\r\nMode=1\r\n"},
      {"admit mode in a file of another version", "barrier",
       [](TServedModules& s) {
         WriteFile(s.Settings("barrier"), "Version=Blokada IP 0.9\r\nMode=1\r\n127.0.0.1\r\n");
       },
       "Version=Blokada IP 0.9\r\nMode=1\r\n127.0.0.1\r\n"},
      {"settings that cannot be read", "barrier",
       [](TServedModules& s) { std::filesystem::create_directory(s.Settings("barrier")); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TServedModules srv;
    srv.Install(c.Module);
    Put(srv.Root() + "/priv/secret.txt", "hidden words");
    Put(srv.Root() + "/index.htm", "home");
    c.Spoil(srv);
    const std::string before = std::filesystem::is_regular_file(srv.Settings(c.Module))
                                   ? ReadFile(srv.Settings(c.Module))
                                   : std::string();
    srv.Start();
    for (const char* path : {"/priv/secret.txt", "/"}) {
      THttpResponse r = srv.Get(path);
      EXPECT_EQ(r.Status, 503) << path << "\n" << r.Raw;
      EXPECT_EQ(r.Body.find("hidden words"), std::string::npos);
    }
    srv.Stop();
    std::vector<TRecordingReporter::TEvent> critical;
    for (const auto& e : srv.FLog.Events())
      if (e.Level == 3) critical.push_back(e);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_NE(critical[0].Text.find("odrzuca je wszystkie"), std::string::npos) << critical[0].Text;
    if (std::filesystem::is_regular_file(srv.Settings(c.Module))) {
      EXPECT_EQ(ReadFile(srv.Settings(c.Module)), before);
    }
    if (!c.Kept.empty()) {
      EXPECT_EQ(before, c.Kept);
    }
  }
}
