/*
 * Stores host aliases as raw fixed-size records and finds the document root for a host. MakeAlias
 * builds records that fit their fields, while Load and Save copy them to and from the file byte
 * for byte. MapRoot searches them in list order, so the order of the records is part of the
 * configuration.
 */
#include "modules/sites/sitesConfig.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "tools/ctrlFileSystem.h"

namespace {
constexpr std::string_view kFileUrl = "file://";
}

THostAlias MakeAlias(std::string_view HostName, std::string_view Folder, uint8_t State) {
  THostAlias a;
  // Save writes the records as they lie in memory, so the bytes a short text leaves unused must
  // not be random.
  std::memset(&a, 0, sizeof a);
  SetShort(a.HostName, HostName);
  std::string folder(Folder.substr(0, Utf8Cut(Folder, sizeof a.Folder.Chars)));
  if (!folder.empty() && folder.back() != '/') {
    // The final separator must still fit in the field.
    folder.resize(Utf8Cut(folder, sizeof a.Folder.Chars - 1));
    // A 255-byte folder without a final slash is cut to 254 bytes, and the slash brings it back to
    // 255.
    folder += '/';
  }
  SetShort(a.Folder, folder);
  a.State = State;
  return a;
}

std::string LocalFolder(std::string_view Folder) {
  if (Folder.starts_with(kFileUrl)) Folder.remove_prefix(kFileUrl.size());
  return std::string(Folder);
}

bool IsFolderUsable(std::string_view Folder) {
  // A folder below the root is accepted without looking at the disk, as the root is not known
  // here.
  if (Folder.starts_with("/")) return true;
  std::string local = LocalFolder(Folder);
  std::error_code ec;
  return local.starts_with("/") && std::filesystem::is_directory(local, ec);
}

void TSitesConfig::Load(const std::string& Path) {
  FAliases.clear();
  std::optional<std::string> data = LoadFileBytes(Path);
  if (!data) return;
  // The division drops a partial record: 600 bytes hold two records of 288, and the last 24 are
  // ignored.
  FAliases.resize(data->size() / sizeof(THostAlias));
  if (!FAliases.empty()) std::memcpy(FAliases.data(), data->data(), FAliases.size() * sizeof(THostAlias));
}

void TSitesConfig::Save(const std::string& Path) const {
  SaveFileBytes(Path, {reinterpret_cast<const char*>(FAliases.data()), FAliases.size() * sizeof(THostAlias)});
}

std::string TSitesConfig::MapRoot(std::string_view Host, const std::string& DocumentRoot) const {
  for (const THostAlias& a : FAliases) {
    // The comparison is exact, so letter case and a port in Host count.
    if (a.State == 0 || GetShort(a.HostName) != Host) continue;
    std::string folder = GetShort(a.Folder);
    // Dropping the leading slash makes "/host1/" add "host1/" to the root, while "/" alone adds
    // nothing.
    if (folder.starts_with("/")) return IncludeBackslash(DocumentRoot) + folder.substr(1);
    return LocalFolder(folder);
  }
  return {};
}
