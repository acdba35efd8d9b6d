// What the users tests share: a temporary folder, the real module loaded with
// dlopen, request records that free their texts, and an account file written
// and read here with the cipher directly, so the module's file format is
// checked against an independent reading of it.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/sha1.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modulehost/PluginsDef.h"
#include "modulehost/TText.h"
#include "modules/users/usersConfig.h"

namespace users_test {

inline const std::string kBuiltModule = std::string(OSTREL_DIR) + "/Plugins/users.kvd";

struct TTempDir {
  std::filesystem::path Path;
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ostrel-users-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~TTempDir() { std::filesystem::remove_all(Path); }
  std::string operator/(const std::string& Name) const { return (Path / Name).string(); }
};

struct TModuleLib {
  void* Lib = nullptr;
  TGetModuleInfo GetModuleInfo = nullptr;
  TProccessMessage ProccessMessage = nullptr;
  TShowConfig ShowConfig = nullptr;
  TShowInfo ShowInfo = nullptr;

  TModuleLib() {
    Lib = dlopen(kBuiltModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Lib) ADD_FAILURE() << dlerror();
    if (!Lib) return;
    GetModuleInfo = reinterpret_cast<TGetModuleInfo>(dlsym(Lib, "GetModuleInfo"));
    ProccessMessage = reinterpret_cast<TProccessMessage>(dlsym(Lib, "ProccessMessage"));
    ShowConfig = reinterpret_cast<TShowConfig>(dlsym(Lib, "ShowConfig"));
    ShowInfo = reinterpret_cast<TShowInfo>(dlsym(Lib, "ShowInfo"));
  }
  ~TModuleLib() {
    if (Lib) dlclose(Lib);
  }
  void Start(const std::string& ModulePath) { ProccessMessage(pmStart, const_cast<char*>(ModulePath.c_str()), nullptr); }
  void Stop() { ProccessMessage(pmStop, nullptr, nullptr); }
};

// A request record whose texts are freed with it.
struct TRequest {
  TRequestInfo R;
  TRequest() { std::memset(&R, 0, sizeof R); }
  TRequest(const TRequest&) = delete;
  ~TRequest() {
    for (TTextField* f : {&R.Path, &R.Authorization, &R.RemoteAddr, &R.ServerName, &R.Reason, &R.ExtraHeaders,
                          &R.Answer, &R.FileName, &R.DocumentRoot, &R.ServerSoftware, &R.Host, &R.ServerPort})
      ClearText(*f);
  }
};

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

inline std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& Path, const std::string& Data) {
  std::ofstream(Path, std::ios::binary) << Data;
}

inline void WriteAccounts(const std::string& Path, const std::vector<TUserAccount>& Accounts,
                          const std::string& Passphrase = std::string(DEFAULT_PASSPHRASE)) {
  WriteAll(Path, Cipher(Bytes(Accounts), Passphrase));
}

inline std::vector<TUserAccount> ReadAccounts(const std::string& Path,
                                              const std::string& Passphrase = std::string(DEFAULT_PASSPHRASE)) {
  std::string plain = Cipher(ReadAll(Path), Passphrase);
  std::vector<TUserAccount> out(plain.size() / sizeof(TUserAccount));
  std::memcpy(out.data(), plain.data(), out.size() * sizeof(TUserAccount));
  return out;
}

}  // namespace users_test
