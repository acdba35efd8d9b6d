// What the requests of one server look up again and again, kept once for all
// of its connections: the file system's answers (ctrlFileCache.h) with the
// timer that lets go of idle files, the error page templates, the shared texts
// of the request record, the full path of the root and the Date line. The
// server owns it and hands it to every connection.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctrlFileCache.h"
#include "moduleapi/TText.h"
#include "platform/ctrlReactor.h"

struct TServerConfig;

// Relative paths resolve against the working folder, as the system would.
std::string LocalFullPath(std::string_view Path);

// The texts of a request record that are the same for every request of a
// server, made once and shared by reference: every request asks for them while
// modules are loaded.
struct TServerTexts {
  TText AdminMail, Root, Addr, Name, Port, Signature, Software;
};

class TServerCache {
 public:
  explicit TServerCache(TReactor& Reactor) : FReactor(Reactor) {}
  ~TServerCache() { CloseFiles(); }
  TServerCache(const TServerCache&) = delete;
  TServerCache& operator=(const TServerCache&) = delete;

  // stat(Path) into St, asked of the system once in Round (TFileCache::Stat).
  bool Stat(const std::string& Path, struct stat& St, uint64_t Round) { return FFiles.Stat(Path, St, Round); }
  // Small documents: the kept bytes of the file St shows at Path, and keeping
  // them (TFileCache::Find and Keep).
  const std::string* Find(const std::string& Path, const struct stat& St) { return FFiles.Find(Path, St); }
  void Keep(const std::string& Path, const struct stat& St, std::string Bytes) {
    FFiles.Keep(Path, St, std::move(Bytes));
  }
  // TFileCache::Open, with a timer that lets go of the files no longer asked for.
  TSharedFile Open(const std::string& Path, const struct stat& St);
  // Lets go of every open file: a stopped server holds none of its folder.
  void CloseFiles();

  // An error page template; nullopt when it cannot be read. Read again only
  // when the file changes, which a stat tells, once per round of the loop: a
  // burst of error answers in one round looks once.
  std::optional<std::string> Template(const std::string& Path);

  // The shared texts for these settings, made again when one of them changed.
  const TServerTexts& Texts(const TServerConfig& Config, const std::string& Port,
                            const std::string& Software);
  // The full path of a root; the last absolute one is remembered, as every
  // request asks for the same.
  const std::string& FullRoot(const std::string& Root);
  // "Date: " + the current time, made once a second.
  const std::string& DateLine();

 private:
  void WatchOpenFiles();

  TReactor& FReactor;
  // Small documents and templates.
  TFileCache FFiles{std::size_t(1) << 20};
  TReactor::TTimerId FIdleFilesTimer = 0;

  TServerTexts FTexts;
  bool FTextsMade = false;
  std::string FAdminMail, FRoot, FAddr, FName, FPort, FSoftware;  // what FTexts were made from
  std::string FFullRootOf, FFullRoot;
  time_t FDateSecond = -1;
  std::string FDateLine;
};
