// The users module's accounts and their enciphered file users.cfg beside the
// module. Pure logic: no Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/ctrlPacked.h"
#include "interfaces/ctrlShortString.h"
#include "moduleapi/PluginsDef.h"

#pragma pack(push, 1)
// One account; also one record of users.cfg, so the layout is a file format.
struct TUserAccount {
  TShortString<20> UserName;
  TShortString<20> Password;  // plain inside the enciphered record
  TShortString<255> Folder;   // URL path prefix
  TShortString<50> Realm;
  uint8_t Reserved;
  uint8_t State;              // 0 blocked, 1 active
  TPacked<double> LastVisit;  // local date-time of the last login, 0 = never
  TInt32 Visits;
  TShortString<20> LastAddress;
};
#pragma pack(pop)

OSTREL_CHECK_SIZE(TUserAccount, 384);
OSTREL_CHECK_FIELD(TUserAccount, UserName, 0);
OSTREL_CHECK_FIELD(TUserAccount, Password, 21);
OSTREL_CHECK_FIELD(TUserAccount, Folder, 42);
OSTREL_CHECK_FIELD(TUserAccount, Realm, 298);
OSTREL_CHECK_FIELD(TUserAccount, Reserved, 349);
OSTREL_CHECK_FIELD(TUserAccount, State, 350);
OSTREL_CHECK_FIELD(TUserAccount, LastVisit, 351);
OSTREL_CHECK_FIELD(TUserAccount, Visits, 359);
OSTREL_CHECK_FIELD(TUserAccount, LastAddress, 363);

// Whether an account's Folder covers a request path: a prefix, in any letter
// case, of the path exactly as the server maps it (NormalizeRequestPath).
bool FolderCovers(std::string_view Folder, std::string_view RequestPath);

// The form of a folder as typed (or percent-encoded) that FolderCovers
// compares: decoded and normalised like a request path. Nothing for a folder
// no request can reach: empty, holding a zero byte, above the root, or too
// long to store.
std::optional<std::string> FolderToStore(std::string_view Typed);

// Where a mapped file lies below the server's own root, as a path from "/"
// ("/priv/a.txt"): the place a protected folder names, whichever host name or
// virtual host reached it. ServerRoot ends in "/" (IncludeBackslash). Nothing
// when the file is elsewhere or the root unknown.
std::optional<std::string> PlaceUnderRoot(std::string_view ServerRoot, std::string_view FileName);

// The passphrase that keys users.cfg when users.ini does not name one.
inline constexpr std::string_view DEFAULT_PASSPHRASE = "~TRMHoplite^%)(]";

// The account "+" adds: "nowy" on "/", active, never logged in.
TUserAccount NewAccount();

// The passphrase from the settings file: the text after "Passphrase=" on its own
// line, exactly as written; the default when the file or the line is missing.
std::string ReadPassphrase(const std::string& IniPath);

class TUsersConfig {
 public:
  TUsersConfig() = default;
  TUsersConfig(const TUsersConfig&) = delete;
  TUsersConfig& operator=(const TUsersConfig&) = delete;
  ~TUsersConfig();

  // Derives users.cfg and users.ini from the module's path and keys the cipher
  // with the passphrase of users.ini.
  void SetModulePath(const std::string& ModulePath);
  const std::string& ConfigPath() const { return FConfigPath; }

  // Replace the list by the file, or the file by the list. A missing file gives
  // an empty list; a file that cannot be read or written throws, and so does
  // one that holds no whole number of plausible accounts (the list stays empty).
  void Load();
  void Save() const;

  void Append(const TUserAccount& Account) { FAccounts.push_back(Account); }
  void Remove(std::size_t Index);
  // Swaps the account at Index with the one after it.
  void SwapWithNext(std::size_t Index);

  std::vector<TUserAccount> FAccounts;

 private:
  // Every record is combined with the same keystream: the cipher starts from its
  // keyed state each time, so reading and writing are one operation.
  void Crypt(TUserAccount& Account) const;

  std::string FConfigPath;
  uint8_t FKeystream[sizeof(TUserAccount)] = {};
};
