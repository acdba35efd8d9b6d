/*
 * Answers repeated lookups for one server from remembered results, and makes a result anew when
 * its key no longer matches. Files and templates go through the shared file cache, checked against
 * a stat, while texts, root and date each keep the inputs they were made from. Opening a file also
 * starts a one-second timer that renews itself until no idle candidates remain. Texts, root and
 * date are returned as references to members, so a later call can change what an earlier caller
 * still refers to.
 */
#include "core/ctrlServerCache.h"

#include <unistd.h>

#include <climits>

#include "core/ctrlPaths.h"
#include "core/ctrlServer.h"
#include "tools/ctrlFileSystem.h"

std::string LocalFullPath(std::string_view Path) {
  if (!Path.empty() && Path.front() == '/') return FullPath(Path, "");
  char cwd[PATH_MAX];
  // If getcwd fails, a relative path is resolved against "/".
  return FullPath(Path, getcwd(cwd, sizeof cwd) ? cwd : "/");
}

TSharedFile TServerCache::Open(const std::string& Path, const struct stat& St) {
  TSharedFile file = FFiles.Open(Path, St);
  if (file && !FIdleFilesTimer) WatchOpenFiles();
  return file;
}

void TServerCache::WatchOpenFiles() {
  // A file stays open a second or two after it was last asked for; an idle
  // server holds none and has no timer.
  FIdleFilesTimer = FReactor.AddTimer(std::chrono::seconds(1), [this] {
    // The timer has fired, so its id is cleared first; left set, it would keep Open from starting
    // another.
    FIdleFilesTimer = 0;
    if (FFiles.CloseIdle()) WatchOpenFiles();
  });
}

void TServerCache::CloseFiles() {
  FFiles.CloseAll();
  if (FIdleFilesTimer) FReactor.CancelTimer(FIdleFilesTimer);
  FIdleFilesTimer = 0;
}

std::optional<std::string> TServerCache::Template(const std::string& Path) {
  struct stat st;
  if (!FFiles.Stat(Path, st, FReactor.Round())) return std::nullopt;
  if (const std::string* kept = FFiles.Find(Path, st)) return *kept;
  std::optional<std::string> text;
  try {
    text = LoadFileBytes(Path);
  } catch (...) {
  }
  // Kept under the stat taken before the read. A failed read is not kept, so the next call tries
  // again.
  if (text) FFiles.Keep(Path, st, *text);
  return text;
}

const TServerTexts& TServerCache::Texts(const TServerConfig& Cfg, const std::string& Port,
                                        const std::string& Software) {
  if (FTextsMade && FAdminMail == Cfg.AdminMail && FRoot == Cfg.ServerRoot && FAddr == Cfg.ServerAddr &&
      FName == Cfg.ServerName && FPort == Port && FSoftware == Software)
    return FTexts;
  FTextsMade = true;
  FAdminMail = Cfg.AdminMail;
  FRoot = Cfg.ServerRoot;
  FAddr = Cfg.ServerAddr;
  FName = Cfg.ServerName;
  FPort = Port;
  FSoftware = Software;
  FTexts.AdminMail = TText(Cfg.AdminMail);
  FTexts.Root = TText(IncludeBackslash(Cfg.ServerRoot));
  FTexts.Addr = TText(Cfg.ServerAddr);
  FTexts.Name = TText(Cfg.ServerName);
  FTexts.Port = TText(Port);
  FTexts.Signature = TText(Software + " at " + Cfg.ServerAddr + " Port " + Port);
  FTexts.Software = TText(Software);
  return FTexts;
}

const std::string& TServerCache::FullRoot(const std::string& Root) {
  // A relative root is resolved on each call, since its result depends on the current working
  // folder.
  if (Root != FFullRootOf || Root.empty() || Root.front() != '/') {
    FFullRootOf = Root;
    FFullRoot = LocalFullPath(Root);
  }
  return FFullRoot;
}

const std::string& TServerCache::DateLine() {
  time_t now = time(nullptr);
  if (now != FDateSecond) {
    FDateSecond = now;
    FDateLine = "Date: " + HttpDateUTC(NowUTC()) + " GMT\r\n";
  }
  return FDateLine;
}
