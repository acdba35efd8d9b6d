/*
 * Copies a module and then the companions it finds, deriving each companion's path from a module
 * path. Only the module's own copy decides the result.
 */
#include "modulehost/ctrlModuleFiles.h"

#include <filesystem>

#include "moduleapi/ctrlDialogLibrary.h"
#include "tools/ctrlFileSystem.h"

namespace fs = std::filesystem;

namespace {

// The copy lands beside the target and is renamed over it: a running program
// that has the old file loaded keeps its mapping intact.
bool CopyOver(const std::string& From, const std::string& To) {
  std::error_code ec;
  // In the target's own folder, so the rename stays within one file system.
  std::string part = To + ".part";
  bool ok = fs::copy_file(From, part, fs::copy_options::overwrite_existing, ec);
  if (ok) fs::rename(part, To, ec);
  if (!ok || ec) fs::remove(part, ec);
  return ok && !ec;
}

std::string HelpFolder(const std::string& Module) { return ChangeFileExt(Module, ".help"); }
std::string Picture(const std::string& Module) { return ChangeFileExt(Module, ".png"); }

}  // namespace

bool CopyModuleFiles(const std::string& File, const std::string& Target) {
  if (!CopyOver(File, Target)) return false;
  // "/dl/name[1].kvd" with target "/m/name.kvd" gives "/dl/name.kvd"; a File without a slash gives
  // a bare name.
  const std::string renamed = File.substr(0, File.rfind('/') + 1) + Target.substr(Target.rfind('/') + 1);
  std::error_code ec;
  for (auto companion : {DialogLibraryPath, Picture}) {
    for (const std::string& from : {companion(File), companion(renamed)})
      if (fs::is_regular_file(from, ec)) {
        // The result is dropped, and the second name is not tried even if this copy fails.
        CopyOver(from, companion(Target));
        break;
      }
  }
  for (const std::string& from : {HelpFolder(File), HelpFolder(renamed)})
    if (fs::is_directory(from, ec)) {
      // Merges into an existing help folder: files there that the source lacks stay.
      fs::copy(from, HelpFolder(Target), fs::copy_options::recursive | fs::copy_options::overwrite_existing,
               ec);
      break;
    }
  return true;
}
