// The directory listing page: collecting a folder's entries, sorting them and
// filling the four templates. No widgets; the type names come from the shared
// MIME database, looked up once per name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/ctrlPacked.h"
#include "interfaces/ctrlShortString.h"
#include "moduleapi/PluginsDef.h"
#include "tools/ctrlDateTime.h"

#pragma pack(push, 1)
// One listed entry as the listing keeps it.
struct TFileInfo {
  TShortString<60> EntryName;  // cut to 60 bytes: what the row shows
  uint8_t IsFolder;
  TUInt32 Size;              // low 32 bits of the size
  TPacked<double> Modified;  // local date-time
  TShortString<30> TypeName;
};
#pragma pack(pop)

OSTREL_CHECK_SIZE(TFileInfo, 105);
OSTREL_CHECK_FIELD(TFileInfo, EntryName, 0);
OSTREL_CHECK_FIELD(TFileInfo, IsFolder, 61);
OSTREL_CHECK_FIELD(TFileInfo, Size, 62);
OSTREL_CHECK_FIELD(TFileInfo, Modified, 66);
OSTREL_CHECK_FIELD(TFileInfo, TypeName, 74);

// What the fixed record cannot hold: the whole name, for the link, and the
// whole size, for files beyond 4 GiB.
struct TListEntry {
  TFileInfo Info;
  std::string Name;
  uint64_t Size = 0;
  int64_t MTime = 0;  // seconds since 1970, as the file system said
  // A link, or a file with more names than this one: it may change by a way
  // that a watch on the folder does not see.
  bool Shared = false;
};

// A listing holds at most this many entries, so a huge folder gives a bounded page.
constexpr std::size_t MAX_ENTRIES = 10001;

struct TListing {
  std::vector<TListEntry> Entries;
  int Folders = 0;  // ".." is listed but not counted
  int Files = 0;
  uint64_t TotalSize = 0;
};

// The user's number and time conventions.
struct TLocaleTexts {
  std::string DecimalPoint = ".";
  std::string TimeSeparator = ":";
};
TLocaleTexts UserLocaleTexts();

// The entries of Folder (ending in "/"), hidden ones and folder.info left out,
// ".." only below the server's root, in listing order.
TListing CollectEntries(const std::string& Folder, bool IsRoot);
// Folders first, then by name: ASCII letters without regard to case, other bytes
// by their code.
void SortEntries(std::vector<TListEntry>& Entries);

std::string SizeText(uint64_t Bytes, const TLocaleTexts& Locale);
// "YYYY.MM.DD @ hh:mm".
std::string DateText(TDateTime Local, const TLocaleTexts& Locale);
// A name as a relative link that leads to exactly that name.
std::string LinkTarget(std::string_view Name);

// The request fields the page uses.
struct TListingRequest {
  std::string FileName;
  std::string DocumentRoot;
  std::string Path;
  std::string ServerSoftware;
  std::string Host;
  std::string ServerPort;
};

// The page of a folder. A page made before is given again while the folder,
// its folder.info and every listed entry's date, size and kind are unchanged.
std::string BuildPage(const TListingRequest& Req);
