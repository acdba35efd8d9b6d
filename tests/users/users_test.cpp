// The users module through its exports: the account file, the passphrase
// setting and the request check.
#include <sys/stat.h>

#include "tests/support/RequestRecord.h"
#include "tests/users/UsersTestKit.h"
#include "tools/ctrlDateTime.h"

using namespace users_test;

namespace {

// Each test gets its own temporary folder and module instance, so no accounts or statistics carry
// over between tests. The module is driven only through its exports: a start with the module's
// path, requests, and a stop, after which the tests read the file back.
class UsersModule : public ::testing::Test {
 protected:
  TTempDir Dir;
  TKvdModule Module{kModule};
  // The module keeps users.cfg beside the path it is given.
  std::string ModulePath = Dir / "users.kvd";
  std::string CfgPath = Dir / "users.cfg";

  void Start() { Module.ProccessMessage(pmStart, const_cast<char*>(ModulePath.c_str()), nullptr); }
  void Stop() { Module.ProccessMessage(pmStop, nullptr, nullptr); }

  // Fills the four fields the tests vary and sends one request message; the answer is read from
  // Req.R afterwards. Callers pass a new record for each request, because an Action left from an
  // earlier one would hide a module that did nothing. The path goes in still percent-encoded, so
  // decoding it is part of what is tested.
  void Check(TRequestRecord& Req, const std::string& Path, const std::string& Authorization,
             const std::string& ServerName = "Ostrel", const std::string& RemoteAddr = "192.168.1.5") {
    SetText(Req.R.Path, Path);
    SetText(Req.R.Authorization, Authorization);
    SetText(Req.R.ServerName, ServerName);
    SetText(Req.R.RemoteAddr, RemoteAddr);
    Module.ProccessMessage(pmRequest, &Req.R, nullptr);
  }
};

}  // namespace

TEST_F(UsersModule, ModuleInformation) {
  TModuleInfo info;
  // With every byte preset to 0xAA, anything the module leaves unwritten shows up as a value other
  // than the expected one.
  std::memset(&info, 0xAA, sizeof info);
  Module.GetModuleInfo(&info);
  EXPECT_EQ(GetShort(info.Name), "Użytkownicy");
  EXPECT_EQ(info.Version, 12);
  EXPECT_EQ(info.InterfaceVersion, 14);
  EXPECT_EQ(info.MessageMask, 35);
  EXPECT_EQ(info.Order, 1);
  EXPECT_EQ(GetShort(info.Description),
            "Moduł umożliwia autoryzację użytkowników oraz ograniczanie dostępu do zasobów serwera.");
  EXPECT_EQ(info.Description.Chars[99], 0) << "the record is cleared before it is filled";
}

TEST_F(UsersModule, FileKeepsWholeRecordsEachEncipheredAlike) {
  // Two identical records make the keystream visible: if it ran on from the first record into the
  // second, the two halves of the file would differ.
  const TUserAccount same = Account("ala", "kot", "/a/", "Strefa");
  WriteFile(CfgPath, Cipher(Bytes({same, same}), std::string(DEFAULT_PASSPHRASE)));
  Start();
  Stop();
  const std::string file = ReadFile(CfgPath);
  ASSERT_EQ(file.size(), 2 * sizeof(TUserAccount));
  EXPECT_EQ(file.substr(0, 384), file.substr(384)) << "every record meets the same keystream";
  // No request came between start and stop, so no counter moved and the rewritten file must equal
  // the one the test put there, byte for byte.
  EXPECT_EQ(file, Cipher(Bytes({same, same}), std::string(DEFAULT_PASSPHRASE)));
  EXPECT_NE(file.substr(0, 384), Bytes({same})) << "the file is not plain";
}

// A missing file means no accounts and is no error, unlike a damaged one: requests pass, and the
// stop writes zero records.
TEST_F(UsersModule, MissingFileProtectsNothingAndStopLeavesAnEmptyFile) {
  Start();
  TRequestRecord req;
  Check(req, "/", "");
  EXPECT_EQ(req.R.Action, raNone);
  Stop();
  ASSERT_TRUE(std::filesystem::exists(CfgPath));
  EXPECT_EQ(std::filesystem::file_size(CfgPath), 0u);
}

TEST_F(UsersModule, AccountFileIsCreatedForTheOwnerOnly) {
  // Under this mask a file created with the usual 0666 would end up 0644, readable by others, so
  // the expected 0600 has to come from the module itself. The mask belongs to the whole process
  // and is put back for the tests that follow.
  mode_t old = umask(022);
  Start();
  Stop();
  umask(old);
  EXPECT_EQ(std::filesystem::status(CfgPath).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(UsersModule, PassphraseComesFromTheSettingsFile) {
  // The passphrase holds a space, a letter outside ASCII and a final "=". The value therefore has
  // to be all that follows the first "=" of its line; a split at the last one would lose it.
  const std::string pass = "inne hasło =";
  WriteFile(Dir / "users.ini", "; the key of users.cfg\r\nPassphrase=" + pass + "\r\n");
  WriteAccounts(CfgPath, {Account("ala", "kot", "/")}, pass);
  Start();
  TRequestRecord ok;
  Check(ok, "/x", Basic("ala:kot"));
  EXPECT_EQ(ok.R.Action, raNone);
  Stop();
  // Reading the file back with the same passphrase shows that the stop enciphers with the
  // configured one too, not with the default.
  EXPECT_EQ(GetShort(ReadAccounts(CfgPath, pass).at(0).UserName), "ala");
  EXPECT_EQ(ReadAccounts(CfgPath, pass).at(0).Visits, 1);
}

// A file that holds no whole number of accounts, or accounts of another
// passphrase, cannot say which folders are protected: the start fails (a host
// that hears it closes every request), and the file is kept as it is.
TEST_F(UsersModule, DamagedFileFailsTheStartAndIsKeptAsItIs) {
  const std::string ala = Bytes({Account("ala", "kot", "/")});
  // The second case starts with a valid record under the right passphrase, yet the 100 bytes after
  // it are enough to reject the whole file. The third is shorter than one record.
  const std::pair<const char*, std::string> cases[] = {
      {"another passphrase", Cipher(ala, "some other passphrase")},
      {"a partial record after a whole one",
       Cipher(ala, std::string(DEFAULT_PASSPHRASE)) + std::string(100, 'x')},
      {"eight bytes of junk", "8 bytes!"},
  };
  for (const auto& [what, content] : cases) {
    SCOPED_TRACE(what);
    WriteFile(CfgPath, content);
    EXPECT_ANY_THROW(Start());
    TRequestRecord req;
    // The credentials are correct for the account, but the answer is 503 and not a 401 challenge,
    // since after a failed start no login can be checked.
    Check(req, "/x", Basic("ala:kot"));
    EXPECT_EQ(req.R.Action, raError);
    EXPECT_EQ(req.R.Status, 503);
    // The stop must not write here: saving the empty account list would wipe out the file that the
    // next line compares.
    Stop();
    EXPECT_EQ(ReadFile(CfgPath), content);
  }
}

TEST_F(UsersModule, UnreadableFileFailsTheStart) {
  // A directory in place of the file makes reading fail for any user, which removed permissions
  // would not do for root.
  std::filesystem::create_directory(CfgPath);
  EXPECT_ANY_THROW(Start());
}

TEST_F(UsersModule, OnlyTheFirstAcceptingAccountCountsAndStopWritesIt) {
  // Both accounts accept the same login, so a count on the second one would mean that the module
  // went on after the first match.
  WriteAccounts(CfgPath, {Account("ala", "kot", "/"), Account("ala", "kot", "/")});
  Start();
  const TDateTime before = NowLocal();
  for (int i = 0; i < 2; ++i) {
    TRequestRecord req;
    Check(req, "/a.html", Basic("ala:kot"), "Ostrel", "2001:db8:1234:5678:9abc::1");
    EXPECT_EQ(req.R.Action, raNone);
  }
  // The wrong password falls between the same two clock readings but must not count: the first
  // account ends with 2 visits, not 3.
  TRequestRecord refused;
  Check(refused, "/a.html", Basic("ala:pies"));
  EXPECT_EQ(refused.R.Action, raError);
  const TDateTime after = NowLocal();
  Stop();

  std::vector<TUserAccount> saved = ReadAccounts(CfgPath);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].Visits, 2);
  EXPECT_EQ(GetShort(saved[0].LastAddress), "2001:db8:1234:5678:9") << "cut to 20 characters";
  EXPECT_GE(double(saved[0].LastVisit), before - 1e-6);
  EXPECT_LE(double(saved[0].LastVisit), after + 1e-6);
  EXPECT_EQ(saved[1].Visits, 0);
  EXPECT_EQ(double(saved[1].LastVisit), 0.0);
}

// The request check over one list of accounts, in this order.
TEST_F(UsersModule, RequestCheck) {
  // The order matters, because the challenge names the realm of the first account whose folder
  // covers the path. An account without a realm gives the decoded path instead, as in "Ostrel -
  // /open/x". The folder "/priv" has no final slash and works as a plain prefix, so it covers
  // "/private/b.html" as well.
  WriteAccounts(CfgPath, {
                             Account("ala", "kot", "/priv", "Strefa"),
                             Account("bob", "a:b", "/priv", "Druga"),
                             Account("zed", "pw", "/Blok/", "Blokada", 0),
                             Account("yan", "pw2", "/blok/"),
                             Account("pusty", "", "/open/"),
                             Account("x:y", "pw", "/colon/"),
                             Account("dave", "pw", "/Żółw/", "Żółw"),
                             Account("eve", "pw", "/crlf"),
                         });
  Start();

  struct Case {
    std::string Path, Authorization, ServerName;
    std::string Challenge;  // empty: the request passes untouched
  };
  const std::string none;
  // Credentials split at the first colon: "bob:a:b" is bob with the password "a:b", while "x:y:pw"
  // is read as user "x" and never matches the account named "x:y". An empty password still needs
  // its colon, so "pusty:" logs in and "pusty" does not. Folders ignore ASCII case, user names do
  // not.
  const Case cases[] = {
      {"/public/a.html", none, "Ostrel", ""},
      {"/priv/a.html", none, "Ostrel", "Ostrel - Strefa"},
      {"/private/b.html", none, "Ostrel", "Ostrel - Strefa"},
      {"/priv.html", Basic("ala:kot"), "Ostrel", ""},
      {"/%70riv/x.html", none, "Ostrel", "Ostrel - Strefa"},
      {"/%70riv/x.html", Basic("ala:kot"), "Ostrel", ""},
      {"/PRIV/x.html", Basic("ala:kot"), "Ostrel", ""},
      // Two accounts on one folder: the first one's realm, either one's login.
      {"/priv/x", Basic("bob:a:b"), "Ostrel", ""},
      {"/priv/x", Basic("ala:pies"), "Ostrel", "Ostrel - Strefa"},
      {"/priv/x", Basic("ALA:kot"), "Ostrel", "Ostrel - Strefa"},
      // A blocked account protects its folder but cannot log in; another can.
      {"/blok/x", Basic("zed:pw"), "Ostrel", "Ostrel - Blokada"},
      {"/blok/x", Basic("yan:pw2"), "Ostrel", ""},
      // Right name and password, but the account's folder does not cover the path.
      {"/blok/x", Basic("ala:kot"), "Ostrel", "Ostrel - Blokada"},
      {"/open/x", Basic("pusty:"), "Ostrel", ""},
      {"/open/x", Basic("pusty"), "Ostrel", "Ostrel - /open/x"},
      {"/colon/x", Basic("x:y:pw"), "Ostrel", "Ostrel - /colon/x"},
      // Letters outside ASCII match in case only.
      {"/żółw/x", none, "Ostrel", ""},
      {"/Żółw/x", none, "Ostrel", "Ostrel - Żółw"},
      // Nothing from the request may end the header line or the quoted realm.
      {"/crlf/a%0D%0AX-Injected: 1", none, "Ostrel", "Ostrel - /crlf/aX-Injected: 1"},
      {"/crlf/%22q%22%00", none, "Os\"trel\r\n", "Ostrel - /crlf/q"},
      {"/priv/x", none, "", " - Strefa"},
      // Malformed credentials.
      {"/priv/x", "Basic", "Ostrel", "Ostrel - Strefa"},
      {"/priv/x", "Basic " + Base64("alakot"), "Ostrel", "Ostrel - Strefa"},
      {"/priv/x", "Basic !!!!", "Ostrel", "Ostrel - Strefa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path + " with " + c.Authorization);
    TRequestRecord req;
    Check(req, c.Path, c.Authorization, c.ServerName);
    // A request that passes must leave the record as it was; the zero checks catch a module that
    // fills in part of a refusal and then lets the request through.
    if (c.Challenge.empty()) {
      EXPECT_EQ(req.R.Action, raNone);
      EXPECT_EQ(req.R.Status, 0);
      EXPECT_EQ(req.R.ExtraHeaders, 0u);
      EXPECT_EQ(req.R.Reason, 0u);
      continue;
    }
    EXPECT_EQ(req.R.Action, raError);
    EXPECT_EQ(req.R.Status, 401);
    // The comparison is exact, so a quote, CR, LF or NUL taken over from the path or the server
    // name would fail it.
    EXPECT_EQ(TextOf(req.R.ExtraHeaders), "WWW-Authenticate: Basic realm=\"" + c.Challenge + "\"");
    EXPECT_EQ(TextOf(req.R.Reason), "Żądanie zostało zablokowane przez moduł Użytkownicy.");
  }
}

// Without a window the call returns 0 and must not save anything, not even the same accounts
// again.
TEST_F(UsersModule, ShowConfigWithoutWindowsLeavesTheFile) {
  WriteAccounts(CfgPath, {Account("ala", "kot", "/")});
  const std::string before = ReadFile(CfgPath);
  EXPECT_EQ(Module.ShowConfig(ModulePath.c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(CfgPath), before);
}

TEST_F(UsersModule, ShowInfoOpensTheHelpPageBesideTheModule) {
  // The recorder has to exist before the call, as it captures what would be opened. The exact
  // comparison also shows that only one page is opened.
  TOpenRecorder shell;
  Module.ShowInfo("/opt/ostrel/Plugins/users.kvd");
  EXPECT_EQ(shell.Opened(), "file:///opt/ostrel/Plugins/users.help/index.htm\n");
}
