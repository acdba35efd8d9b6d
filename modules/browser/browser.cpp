// browser: HTML listings of folders that have no default document.
#include <sys/stat.h>

#include <cstring>

#include "moduleapi/PluginsDef.h"
#include "moduleapi/TText.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "modules/browser/browserListing.h"
#include "tools/ctrlShell.h"

namespace {

// The host redirects a request that names a folder without its final "/", so
// a document without one is no folder: every file request is spared a stat.
bool IsFolder(const std::string& Path, std::string_view Document) {
  if (!Document.empty() && Document.back() != '/') return false;
  struct stat st;
  return !Path.empty() && stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

OSTREL_MODULE_EXPORT int32_t GetModuleInfo(TModuleInfo* Info) {
  if (!Info) return 0;
  FillModuleInfo(Info, "Przeglądarka", 13,
                 "Moduł umożliwia indeksowanie i przeglądanie zawartości katalogów.", pmRequest, 7);
  return 0;
}

OSTREL_MODULE_EXPORT int32_t ProccessMessage(int32_t Msg, void* Data, void* /*Extra*/) {
  if (Msg != pmRequest || !Data) return 0;
  auto& info = *static_cast<TRequestInfo*>(Data);
  TListingRequest req;
  req.FileName = TextOf(info.FileName);
  if (!IsFolder(req.FileName, TextOf(info.Document))) return 0;
  req.DocumentRoot = TextOf(info.DocumentRoot);
  req.Path = TextOf(info.Path);
  req.ServerSoftware = TextOf(info.ServerSoftware);
  req.Host = TextOf(info.Host);
  req.ServerPort = TextOf(info.ServerPort);
  SetText(info.Answer, BuildPage(req));
  info.Action = raHtml;
  return 0;
}

// The module has no settings.
OSTREL_MODULE_EXPORT int32_t ShowConfig(const char* /*ModulePath*/, void* /*ParentWnd*/) { return 0; }

OSTREL_MODULE_EXPORT int32_t ShowInfo(const char* ModulePath) {
  if (!ModulePath) return 0;
  ShellOpen(HelpUrl(ModulePath, ""));
  return 0;
}
