#include "modules/users/usersConfig.h"

#include <nettle/sha1.h>

#include <cstring>
#include <fstream>
#include <utility>

#include "core/tools/ctrlTools.h"

TUserAccount NewAccount() {
  TUserAccount a;
  std::memset(&a, 0, sizeof a);
  SetShort(a.UserName, "nowy");
  SetShort(a.Folder, "/");
  a.State = 1;
  return a;
}

std::string ReadPassphrase(const std::string& IniPath) {
  std::ifstream in(IniPath);
  std::string line;
  const std::string key = "Passphrase=";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return std::string(DEFAULT_PASSPHRASE);
}

TUsersConfig::~TUsersConfig() {
  // The key state would let anyone who reads this memory decipher the file.
  explicit_bzero(&FCipher, sizeof FCipher);
}

void TUsersConfig::SetModulePath(const std::string& ModulePath) {
  FConfigPath = ChangeFileExt(ModulePath, ".cfg");
  std::string pass = ReadPassphrase(ChangeFileExt(ModulePath, ".ini"));
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_ctx sha;
  sha1_init(&sha);
  sha1_update(&sha, pass.size(), reinterpret_cast<const uint8_t*>(pass.data()));
  sha1_digest(&sha, sizeof digest, digest);
  arcfour_set_key(&FCipher, sizeof digest, digest);
  explicit_bzero(digest, sizeof digest);
}

void TUsersConfig::Crypt(TUserAccount& Account) const {
  arcfour_ctx c = FCipher;
  auto* bytes = reinterpret_cast<uint8_t*>(&Account);
  arcfour_crypt(&c, sizeof Account, bytes, bytes);
}

void TUsersConfig::Load() {
  FAccounts.clear();
  std::optional<std::string> data = LoadFileBytes(FConfigPath);
  if (!data) return;
  // A trailing partial record is ignored.
  FAccounts.resize(data->size() / sizeof(TUserAccount));
  for (std::size_t i = 0; i < FAccounts.size(); ++i) {
    std::memcpy(&FAccounts[i], data->data() + i * sizeof(TUserAccount), sizeof(TUserAccount));
    Crypt(FAccounts[i]);
  }
}

void TUsersConfig::Save() const {
  std::string data(FAccounts.size() * sizeof(TUserAccount), '\0');
  for (std::size_t i = 0; i < FAccounts.size(); ++i) {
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
  if (Index + 1 < FAccounts.size()) std::swap(FAccounts[Index], FAccounts[Index + 1]);
}
