// The users tests' account files, written and read here with the cipher
// directly, so the module's file format is checked against an independent
// reading of it; and the credentials a browser sends.
#pragma once

#include <nettle/arcfour.h>
#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/users/usersConfig.h"
#include "tests/support/KvdModule.h"

namespace users_test {

inline const std::string kModule = std::string(OSTREL_DIR) + "/Plugins/users.kvd";

inline TUserAccount Account(const std::string& Name, const std::string& Pass, const std::string& Folder,
                            const std::string& Realm = "", uint8_t State = 1) {
  TUserAccount a;
  std::memset(&a, 0, sizeof a);
  SetShort(a.UserName, Name);
  SetShort(a.Password, Pass);
  SetShort(a.Folder, Folder);
  SetShort(a.Realm, Realm);
  a.State = State;
  return a;
}

// Every record XOR the first 384 bytes of RC4 keyed with SHA-1(passphrase).
inline std::string Cipher(const std::string& Data, const std::string& Passphrase) {
  uint8_t key[SHA1_DIGEST_SIZE];
  sha1_ctx sha;
  sha1_init(&sha);
  sha1_update(&sha, Passphrase.size(), reinterpret_cast<const uint8_t*>(Passphrase.data()));
  sha1_digest(&sha, sizeof key, key);
  arcfour_ctx keyed;
  arcfour_set_key(&keyed, sizeof key, key);
  uint8_t stream[sizeof(TUserAccount)] = {};
  arcfour_crypt(&keyed, sizeof stream, stream, stream);
  std::string out = Data;
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ stream[i % sizeof stream]);
  return out;
}

inline std::string Bytes(const std::vector<TUserAccount>& Accounts) {
  return std::string(reinterpret_cast<const char*>(Accounts.data()), Accounts.size() * sizeof(TUserAccount));
}

inline void WriteAccounts(const std::string& Path, const std::vector<TUserAccount>& Accounts,
                          const std::string& Passphrase = std::string(DEFAULT_PASSPHRASE)) {
  WriteFile(Path, Cipher(Bytes(Accounts), Passphrase));
}

inline std::vector<TUserAccount> ReadAccounts(
    const std::string& Path, const std::string& Passphrase = std::string(DEFAULT_PASSPHRASE)) {
  std::string plain = Cipher(ReadFile(Path), Passphrase);
  std::vector<TUserAccount> out(plain.size() / sizeof(TUserAccount));
  std::memcpy(out.data(), plain.data(), out.size() * sizeof(TUserAccount));
  return out;
}

inline std::string Base64(const std::string& Plain) {
  std::string out(BASE64_ENCODE_RAW_LENGTH(Plain.size()), '\0');
  base64_encode_raw(reinterpret_cast<char*>(out.data()), Plain.size(),
                    reinterpret_cast<const uint8_t*>(Plain.data()));
  return out;
}

// The Authorization value a browser sends for "name:password".
inline std::string Basic(const std::string& UserPass) { return "Basic " + Base64(UserPass); }

}  // namespace users_test
