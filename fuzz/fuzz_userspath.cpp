// The users module's folder check against the core's path mapping: a request
// whose mapped file lies in the protected folder (in any letter case) is
// covered by the account, however the path is spelled.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctrlPaths.h"
#include "fuzz/fuzz_check.h"
#include "modules/users/usersConfig.h"
#include "tools/ctrlAsciiText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view path(reinterpret_cast<const char*>(Data), Size);
  constexpr std::string_view root = "/srv/www";
  bool climbs = false;
  const std::string full = FullPath(MapDocument(root, path, &climbs), "/");
  if (full.empty() || climbs) return 0;  // the core refuses these itself

  // The file mapped, relative to the root, as the folder text is written.
  std::string below = full.substr(root.size());
  if (below.empty()) below = "/";
  for (std::string_view folder : {"/priv/", "/priv", "/Priv/Sub/", "/"}) {
    const bool covered = FolderCovers(folder, path);
    // The folder names a path prefix: what the server maps below it is covered.
    std::string dir(folder);
    if (!dir.ends_with('/')) dir += '/';
    if (StartsWithText(below, dir)) FUZZ_CHECK(covered);
  }
  return 0;
}
