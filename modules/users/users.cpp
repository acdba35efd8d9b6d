// users: accounts, protected folders and HTTP Basic authentication.
#include <cstring>
#include <optional>
#include <string>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "moduleapi/ctrlDialogLibrary.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "moduleapi/ctrlRequestPath.h"
#include "modules/users/usersConfig.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

namespace {

const char kReason[] = "Żądanie zostało zablokowane przez moduł Użytkownicy.";

// The accounts of the server run; the dialog keeps a list of its own.
TUsersConfig& RunConfig() {
  static TUsersConfig config;
  return config;
}
// The server's own root with its final "/", for the place on disk a request
// maps to; empty when the host did not say.
std::string FServerRoot;
// Set when the accounts could not be read: no folder can then be told open.
bool FClosed = false;

// Where a request lands: its URL path, and the place below the server's root
// of the file the core maps it to. A virtual host changes the second only.
struct TRequestPlace {
  std::string_view UrlPath;
  std::optional<std::string> UnderRoot;
};

bool Covers(const TUserAccount& Account, const TRequestPlace& Place) {
  const std::string folder = GetShort(Account.Folder);
  return FolderCovers(folder, Place.UrlPath) || (Place.UnderRoot && PosText(folder, *Place.UnderRoot) == 1);
}

// A value inside the quoted realm: nothing that could end the header line or
// the quoted text.
std::string RealmPart(std::string_view Text) {
  std::string out;
  for (char c : Text)
    if (uint8_t(c) >= 32 && c != '"') out += c;
  return out;
}

void Refuse(TRequestInfo& Req, const std::string& Realm) {
  Req.Action = raError;
  Req.Status = 401;
  SetText(Req.ExtraHeaders, "WWW-Authenticate: Basic realm=\"" + RealmPart(TextOf(Req.ServerName)) + " - " +
                                RealmPart(Realm) + "\"");
  SetText(Req.Reason, kReason);
}

void RefuseUnchecked(TRequestInfo& Req) {
  Req.Action = raError;
  Req.Status = 503;
  SetText(Req.Reason, kReason);
}

void CheckRequest(std::vector<TUserAccount>& Accounts, TRequestInfo& Req) {
  // The path the server maps to a file, not its spelling: "//priv/" and
  // "/pub/../priv/" are the folder "/priv/" too.
  if (Accounts.empty()) return;
  const std::string_view raw = TextOf(Req.Path);
  const TRequestPlace place{raw, PlaceUnderRoot(FServerRoot, TextOf(Req.FileName))};
  const TUserAccount* area = nullptr;
  for (const TUserAccount& a : Accounts) {
    if (!Covers(a, place)) continue;
    area = &a;
    break;
  }
  if (!area) return;
  std::string realm = GetShort(area->Realm);
  if (realm.empty()) realm = NormalizeRequestPath(raw);

  std::string_view auth = TextOf(Req.Authorization);
  // The scheme word and its blank are skipped, not examined.
  const std::string credentials = Base64Decode(auth.size() > 6 ? auth.substr(6) : std::string_view());
  const size_t colon = credentials.find(':');
  if (colon == std::string::npos) return Refuse(Req, realm);
  const std::string_view user = std::string_view(credentials).substr(0, colon);
  const std::string_view pass = std::string_view(credentials).substr(colon + 1);

  for (TUserAccount& a : Accounts) {
    if (GetShort(a.UserName) != user || GetShort(a.Password) != pass) continue;
    if (a.State == 0 || !Covers(a, place)) continue;
    ++a.Visits;
    a.LastVisit = NowLocal();
    SetShort(a.LastAddress, TextOf(Req.RemoteAddr));
    return;
  }
  Refuse(Req, realm);
}

}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillModuleInfo(Info, "Użytkownicy", 12,
                 "Moduł umożliwia autoryzację użytkowników oraz ograniczanie dostępu do zasobów serwera.",
                 pmStart | pmStop | pmRequest, 1);
  return 0;
}

// Accounts that cannot be read close every request (503) rather than leave the
// folders they protect open; the host hears why through TStartInfo and logs it.
// A host that passes no TStartInfo cannot, so the failure is thrown to it.
OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* Extra) {
  TUsersConfig& config = RunConfig();
  switch (Msg) {
    case pmStart: {
      if (!Data) return 0;
      auto* start = static_cast<TStartInfo*>(Extra);
      FServerRoot = start && !TextOf(start->ServerRoot).empty()
                        ? IncludeBackslash(std::string(TextOf(start->ServerRoot)))
                        : std::string();
      FClosed = false;
      config.SetModulePath(static_cast<const char*>(Data));
      try {
        config.Load();
      } catch (const std::exception& e) {
        FClosed = true;
        if (!start) throw;
        SetText(start->Failure, e.what());
      }
      return 0;
    }
    case pmStop:
      // A file that could not be read is left as it is for its owner.
      if (config.ConfigPath().empty() || FClosed) return 0;
      config.Save();
      return 0;
    case pmRequest:
      if (!Data) return 0;
      if (FClosed) {
        RefuseUnchecked(*static_cast<TRequestInfo*>(Data));
        return 0;
      }
      CheckRequest(config.FAccounts, *static_cast<TRequestInfo*>(Data));
      return 0;
    default:
      return 0;
  }
}

OSTREL_MODULE_EXPORT int32_t ShowConfig(const char* ModulePath, void* ParentWnd) {
  ShowDialogLibrary(ModulePath, ParentWnd);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ShowInfo(const char* ModulePath) {
  if (!ModulePath) return 0;
  ShellOpen(HelpUrl(ModulePath, ""));
  return 0;
}
