// The virtual hosts module's aliases: a host name with its folder, kept as
// fixed records in a file beside the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/ctrlShortString.h"

#pragma pack(push, 1)
struct THostAlias {
  TShortString<30> HostName;  // as it must appear in the Host header
  // Below the configured root when it begins with "/", else a full local folder
  // written as a file URL (file:///srv/one/).
  TShortString<255> Folder;
  uint8_t State;  // 0 blocked, 1 active
};
#pragma pack(pop)

OSTREL_CHECK_SIZE(THostAlias, 288);
OSTREL_CHECK_FIELD(THostAlias, HostName, 0);
OSTREL_CHECK_FIELD(THostAlias, Folder, 31);
OSTREL_CHECK_FIELD(THostAlias, State, 287);

// An alias as the dialog stores its edit controls: the texts cut to their fields,
// a non-empty folder ended with "/".
THostAlias MakeAlias(std::string_view HostName, std::string_view Folder, uint8_t State);

// The local folder of a full-folder text: the path of a file URL, else the text.
std::string LocalFolder(std::string_view Folder);
// Whether a folder text can be used: below the root, or an existing local folder.
bool IsFolderUsable(std::string_view Folder);

class TSitesConfig {
 public:
  std::vector<THostAlias> FAliases;

  // A missing file gives an empty list; a trailing partial record is ignored.
  // A file that exists but cannot be read throws.
  void Load(const std::string& Path);
  // Throws when the file cannot be written.
  void Save(const std::string& Path) const;

  // The document root of a request for Host: the folder of the first active
  // alias of that exact host name; empty when none applies or its folder is empty.
  std::string MapRoot(std::string_view Host, const std::string& DocumentRoot) const;
};
