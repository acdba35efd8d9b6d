// The users module installed through the module manager in a live server:
// challenges, logins and the statistics written when the server stops.
#include "tests/support/ServedModules.h"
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
