/*
 * Keeps the account list, moves it between memory and an enciphered file of fixed-size records,
 * and compares folders with request paths. SetModulePath sets both the file name and the
 * keystream, so it must precede Load and Save. The path functions at the end hold no state;
 * FolderToStore gives a folder the same normalised form that FolderCovers matches against.
 */
#include "modules/users/usersConfig.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "moduleapi/ctrlRequestPath.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlCipher.h"
#include "tools/ctrlFileSystem.h"

TUserAccount NewAccount() {
  TUserAccount a;
  // The whole record goes to the file byte for byte, so unused characters and the reserved byte
  // must have a defined value.
  std::memset(&a, 0, sizeof a);
  SetShort(a.UserName, "nowy");
  SetShort(a.Folder, "/");
  a.State = 1;
  return a;
}

std::string ReadPassphrase(const std::string& IniPath) {
  std::optional<std::string> text;
  try {
    text = LoadFileBytes(IniPath);
  } catch (const std::exception&) {
    // An unreadable file counts as a missing one, as before.
  }
  if (!text) return std::string(DEFAULT_PASSPHRASE);
  return ValueOfKey(SplitTextLines(*text), "Passphrase").value_or(std::string(DEFAULT_PASSPHRASE));
}

TUsersConfig::~TUsersConfig() {
  // The keystream would let anyone who reads this memory decipher the file.
  explicit_bzero(FKeystream, sizeof FKeystream);
}

void TUsersConfig::SetModulePath(const std::string& ModulePath) {
  FConfigPath = ChangeFileExt(ModulePath, ".cfg");
  std::string pass = ReadPassphrase(ChangeFileExt(ModulePath, ".ini"));
  PassphraseKeystream(pass, FKeystream, sizeof FKeystream);
}

void TUsersConfig::Crypt(TUserAccount& Account) const {
  ApplyKeystream(FKeystream, &Account, &Account, sizeof Account);
}

namespace {

// Whether a deciphered record can be an account: junk, a cut file or another
// passphrase give lengths beyond their fields or a state that is not one. (The
// folder's length byte can hold no wrong value.)
bool Plausible(const TUserAccount& a) {
  return a.UserName.Len <= sizeof a.UserName.Chars && a.Password.Len <= sizeof a.Password.Chars &&
         a.Realm.Len <= sizeof a.Realm.Chars && a.LastAddress.Len <= sizeof a.LastAddress.Chars &&
         a.State <= 1;
}

}  // namespace

void TUsersConfig::Load() {
  FAccounts.clear();
  std::optional<std::string> data = LoadFileBytes(FConfigPath);
  if (!data) return;
  const std::string damaged = "Plik " + FConfigPath + " jest uszkodzony lub zaszyfrowany innym hasłem.";
  // Records are 384 bytes: 768 bytes make two accounts, 800 bytes are refused, and an empty file
  // gives an empty list.
  if (data->size() % sizeof(TUserAccount) != 0) throw std::runtime_error(damaged);
  std::vector<TUserAccount> accounts(data->size() / sizeof(TUserAccount));
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    std::memcpy(&accounts[i], data->data() + i * sizeof(TUserAccount), sizeof(TUserAccount));
    Crypt(accounts[i]);
    if (!Plausible(accounts[i])) throw std::runtime_error(damaged);
  }
  // Reached only when every record has passed, so a bad one halfway leaves no partial list behind.
  FAccounts = std::move(accounts);
}

void TUsersConfig::Save() const {
  std::string data(FAccounts.size() * sizeof(TUserAccount), '\0');
  for (std::size_t i = 0; i < FAccounts.size(); ++i) {
    // Crypt works in place, so a copy is enciphered and the list in memory stays readable.
    TUserAccount copy = FAccounts[i];
    Crypt(copy);
    std::memcpy(data.data() + i * sizeof(TUserAccount), &copy, sizeof copy);
  }
  SaveFileBytes(FConfigPath, data);
}

void TUsersConfig::Remove(std::size_t Index) {
  if (Index < FAccounts.size()) FAccounts.erase(FAccounts.begin() + std::ptrdiff_t(Index));
}

void TUsersConfig::SwapWithNext(std::size_t Index) {
  // The last account has no successor, so its index changes nothing.
  if (Index + 1 < FAccounts.size()) std::swap(FAccounts[Index], FAccounts[Index + 1]);
}

bool FolderCovers(std::string_view Folder, std::string_view RequestPath) {
  // Position 1 is the first character: "/priv/" covers "/priv/a.txt" but not "/pub/priv/a.txt".
  return PosText(Folder, NormalizeRequestPath(RequestPath)) == 1;
}

std::optional<std::string> FolderToStore(std::string_view Typed) {
  // The zero byte is looked for after decoding, so a typed "%00" is refused too.
  if (Typed.empty() || UrlDecode(Typed).find('\0') != std::string::npos) return std::nullopt;
  std::string folder = NormalizeRequestPath(Typed);
  // A ".." still leading after normalisation points above the root. The field takes 256 bytes, one
  // of them the length, which leaves 255 for the text.
  if (folder.starts_with("/../") || folder == "/.." || folder.size() > sizeof(TUserAccount::Folder) - 1)
    return std::nullopt;
  return folder;
}

std::optional<std::string> PlaceUnderRoot(std::string_view ServerRoot, std::string_view FileName) {
  if (ServerRoot.empty() || !FileName.starts_with(ServerRoot)) return std::nullopt;
  // The root's final "/" goes with the prefix and is put back: "/srv/www/" and
  // "/srv/www/priv/a.txt" give "/priv/a.txt". That same "/" keeps "/srv/www2/a.txt" from matching.
  return "/" + std::string(FileName.substr(ServerRoot.size()));
}
