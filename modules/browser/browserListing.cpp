#include "modules/browser/browserListing.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <unordered_map>

#include "moduleapi/ctrlRequestPath.h"
#include "modules/browser/browserTemplates.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlFileSystem.h"

namespace {

const char kDefaultTitle[] = "Przeglądanie zawartości serwera";
// Text from outside is made inert in a page, "{" included so that no later
// placeholder replacement can reach into it.
constexpr std::string_view kInert = "&<>\"'{";

// Type descriptions in the user's language. The database matches whole names
// ("*.tar.gz", "Makefile"), so the answer is kept per name; the same folders
// are listed again and again. Bounded: a full table starts over.
class TTypeNames {
 public:
  const std::string& Folder() {
    if (!FHaveFolder) {
      FFolder = Comment(FDb.mimeTypeForName(QStringLiteral("inode/directory")));
      FHaveFolder = true;
    }
    return FFolder;
  }
  // The descriptions are in the language of the default locale.
  void SetLanguage(const QString& Language) {
    if (Language == FLanguage) return;
    FLanguage = Language;
    FComments.clear();
    FByName.clear();
    FHaveFolder = false;
  }
  // By the name's extension, as a file manager names a type without opening it.
  const std::string& File(const std::string& Name) {
    auto it = FByName.find(Name);
    if (it != FByName.end()) return it->second;
    if (FByName.size() >= kMaxNames) FByName.clear();
    std::string type = Comment(FDb.mimeTypeForFile(QString::fromUtf8(Name.data(), qsizetype(Name.size())),
                                                   QMimeDatabase::MatchExtension));
    return FByName.emplace(Name, std::move(type)).first->second;
  }

 private:
  static constexpr std::size_t kMaxNames = 8192;
  std::string Comment(const QMimeType& Type) {
    auto [it, fresh] = FComments.try_emplace(Type.name());
    if (fresh) it->second = Type.comment().toUtf8().toStdString();
    return it->second;
  }
  QMimeDatabase FDb;
  std::map<QString, std::string> FComments;
  std::unordered_map<std::string, std::string> FByName;
  std::string FFolder;
  bool FHaveFolder = false;
  QString FLanguage;
};

// Qt Core is not made to be unloaded: once this module has brought it in, it
// stays for the life of the process. Unloaded with the module, it would leave
// its allocations behind, and a later load would start it a second time.
[[maybe_unused]] const bool kQtCoreKept = [] {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(&qVersion), &info) && info.dli_fname &&
         dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}();

TTypeNames& TypeNames() {
  static TTypeNames names;
  return names;
}

// What a row shows of an entry that the file system can change in place.
struct TShown {
  bool Folder = false;
  uint64_t Size = 0;
  int64_t MTime = 0;
  bool operator==(const TShown&) const = default;
};

// An entry of a page made before: its name, what its row shows, and whether
// only a fresh look tells that it is unchanged.
struct TKeptEntry {
  std::string Name;
  TShown Shown;
  bool Shared = false;
};

// A dangling link is still listed, as the file it is.
TShown StatEntry(int Folder, const char* Name, nlink_t* Links = nullptr) {
  struct stat st;
  if (fstatat(Folder, Name, &st, 0) != 0 && fstatat(Folder, Name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    std::memset(&st, 0, sizeof st);
  if (Links) *Links = st.st_nlink;
  TShown s;
  s.Folder = S_ISDIR(st.st_mode);
  s.Size = s.Folder ? 0 : uint64_t(st.st_size);
  s.MTime = int64_t(st.st_mtime);
  return s;
}

// Folder is the listed folder, open: names are looked up relative to it.
// Type is the entry's kind as the folder names it (DT_UNKNOWN: not known).
void AddEntry(TListing& List, TTypeNames& Types, int Folder, const std::string& Name, unsigned char Type) {
  nlink_t links = 0;
  const TShown shown = StatEntry(Folder, Name.c_str(), &links);
  TListEntry e;
  e.Shared = (Type != DT_REG && Type != DT_DIR) || (Type == DT_REG && links > 1);
  std::memset(&e.Info, 0, sizeof e.Info);
  e.Name = Name;
  const bool folder = shown.Folder;
  e.Size = shown.Size;
  e.MTime = shown.MTime;
  SetShort(e.Info.EntryName, Name);
  e.Info.IsFolder = folder ? 1 : 0;
  e.Info.Size = uint32_t(e.Size);
  e.Info.Modified = UnixToLocal(shown.MTime);
  SetShort(e.Info.TypeName, folder ? Types.Folder() : Types.File(Name));
  List.TotalSize += e.Size;
  if (!folder) ++List.Files;
  if (folder && Name != "..") ++List.Folders;
  List.Entries.push_back(std::move(e));
}

// The name as stored, without a copy: sorting asks for it often.
std::string_view StoredName(const TShortString<60>& Name) { return std::string_view(Name.Chars, Name.Len); }

// "%.2f" with the user's decimal separator.
std::string Fixed2(double V, const TLocaleTexts& Locale) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", V);
  std::string out(buf);
  StrReplaceAll(out, ".", Locale.DecimalPoint);
  return out;
}

// Line 1 the title, line 2 the description; false when there is no readable file.
bool ReadFolderInfo(const std::string& Path, std::string& Title, std::string& Description) {
  struct stat st;
  if (stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::ifstream in(Path, std::ios::binary);
  if (!in) return false;
  std::string lines[2];
  for (std::string& line : lines) {
    if (!std::getline(in, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (in.bad()) return false;
  Title = lines[0];
  Description = lines[1];
  return true;
}

}  // namespace

TLocaleTexts UserLocaleTexts() {
  const QLocale l;
  TLocaleTexts t;
  t.DecimalPoint = l.decimalPoint().toUtf8().toStdString();
  // The separator is whatever stands between the hours and the minutes.
  const QString format = l.timeFormat(QLocale::ShortFormat);
  qsizetype i = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
  while (i >= 0 && i < format.size() && format[i].toLower() == QLatin1Char('h')) ++i;
  if (i > 0 && i < format.size() && !format[i].isLetter())
    t.TimeSeparator = QString(format[i]).toUtf8().toStdString();
  return t;
}

TListing CollectEntries(const std::string& Folder, bool IsRoot) {
  TListing list;
  DIR* dir = opendir(Folder.c_str());
  if (!dir) return list;
  TTypeNames& types = TypeNames();
  types.SetLanguage(QLocale().name());
  // ".." comes first, as the system's own search returns it, so even a huge
  // folder keeps its way up.
  if (!IsRoot) AddEntry(list, types, dirfd(dir), "..", DT_UNKNOWN);
  while (list.Entries.size() < MAX_ENTRIES) {
    const dirent* d = readdir(dir);
    if (!d) break;
    const std::string name = d->d_name;
    // A leading dot hides an entry; "." and ".." are among them.
    if (name.empty() || name[0] == '.' || name == "folder.info") continue;
    AddEntry(list, types, dirfd(dir), name, d->d_type);
  }
  closedir(dir);
  SortEntries(list.Entries);
  return list;
}

void SortEntries(std::vector<TListEntry>& Entries) {
  std::sort(Entries.begin(), Entries.end(), [](const TListEntry& a, const TListEntry& b) {
    if (a.Info.IsFolder != b.Info.IsFolder) return a.Info.IsFolder > b.Info.IsFolder;
    int c = CompareText(StoredName(a.Info.EntryName), StoredName(b.Info.EntryName));
    // Names that were cut alike still come in a fixed order.
    return c != 0 ? c < 0 : a.Name < b.Name;
  });
}

std::string SizeText(uint64_t Bytes, const TLocaleTexts& Locale) {
  constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
  if (Bytes < KB) return std::to_string(Bytes) + " B";
  if (Bytes < MB) return Fixed2(double(Bytes) / double(KB), Locale) + " KB";
  if (Bytes < GB) return Fixed2(double(Bytes) / double(MB), Locale) + " MB";
  return Fixed2(double(Bytes) / double(GB), Locale) + " GB";
}

std::string DateText(TDateTime Local, const TLocaleTexts& Locale) {
  int y, mo, d, h, mi, s;
  DecodeDateTime(Local, y, mo, d, h, mi, s);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d @ %02d%s%02d", y, mo, d, h, Locale.TimeSeparator.c_str(),
                mi);
  return buf;
}

std::string LinkTarget(std::string_view Name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Name.size());
  for (char c : Name) {
    const uint8_t b = uint8_t(c);
    if (IsAlphaNum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

// The page itself; Shown gets what each row shows of the file system.
std::string RenderPage(const TListingRequest& Req, const std::string& Folder, bool IsRoot,
                       std::vector<TKeptEntry>& Shown) {
  std::string header(ostrel_embedded::dir_header);
  const std::string item(ostrel_embedded::dir_item);
  std::string footer(ostrel_embedded::dir_footer);
  std::string info(ostrel_embedded::dir_info);
  const TLocaleTexts locale = UserLocaleTexts();

  const std::string& folder = Folder;
  std::string title, description;
  // The folder's owner writes folder.info as HTML, and it goes in as written.
  if (ReadFolderInfo(folder + "folder.info", title, description)) {
    StrReplaceAll(info, "{DIR_INFO_TEXT}", description);
  } else {
    title = kDefaultTitle;
    info.clear();
  }
  StrReplaceAll(header, "{DIR_FOLDER}", HtmlEscape(UrlDecode(Req.Path), kInert));
  StrReplaceAll(header, "{DIR_TITLE}", title);

  const TListing list = CollectEntries(folder, IsRoot);
  Shown.reserve(list.Entries.size());
  for (const TListEntry& e : list.Entries)
    Shown.push_back(TKeptEntry{e.Name, TShown{e.Info.IsFolder != 0, e.Size, e.MTime}, e.Shared});
  std::string page = std::move(header);
  page.reserve(page.size() + list.Entries.size() * (item.size() + 160) + footer.size() + info.size());
  for (std::size_t i = 0; i < list.Entries.size(); ++i) {
    const TListEntry& e = list.Entries[i];
    const bool isFolder = e.Info.IsFolder != 0;
    std::string row = item;
    StrReplaceAll(row, "{ITEM_STYLE}", std::string(isFolder ? "td" : "tf") + (i % 2 == 0 ? "1" : "2"));
    StrReplaceAll(row, "{ITEM_ADDR}", LinkTarget(e.Name));
    StrReplaceAll(row, "{ITEM_NAME}", HtmlEscape(GetShort(e.Info.EntryName), kInert));
    StrReplaceAll(row, "{ITEM_DATE}", isFolder ? std::string() : DateText(e.Info.Modified, locale));
    StrReplaceAll(row, "{ITEM_SIZE}", isFolder ? std::string() : SizeText(e.Size, locale));
    StrReplaceAll(row, "{ITEM_TYPE}", HtmlEscape(GetShort(e.Info.TypeName), kInert));
    page += row;
  }

  char counts[96];
  std::snprintf(counts, sizeof counts, "Folderów: %d, plików: %d", list.Folders, list.Files);
  StrReplaceAll(footer, "{DIR_INFO}", counts);
  StrReplaceAll(footer, "{DIR_SIZE}", SizeText(list.TotalSize, locale));
  StrReplaceAll(footer, "{SERVER_VERSION}", HtmlEscape(Req.ServerSoftware, kInert));
  StrReplaceAll(footer, "{PLUGIN_VERSION}", "Przeglądarka 1.3");
  StrReplaceAll(footer, "{SERVER_ADDRESS}", HtmlEscape(Req.Host, kInert));
  StrReplaceAll(footer, "{SERVER_PORT}", HtmlEscape(Req.ServerPort, kInert));
  StrReplaceAll(footer, "{DIR_DESC}", info);
  page += footer;
  return page;
}

// Who a file system object is and when it last changed, to the nanosecond.
struct TStamp {
  bool Exists = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  off_t Size = 0;
  int64_t MSec = 0, MNsec = 0, CSec = 0, CNsec = 0;
  bool operator==(const TStamp&) const = default;
};

TStamp StampOf(const struct stat& St) {
  return TStamp{true,
                St.st_dev,
                St.st_ino,
                St.st_size,
                int64_t(St.st_mtim.tv_sec),
                int64_t(St.st_mtim.tv_nsec),
                int64_t(St.st_ctim.tv_sec),
                int64_t(St.st_ctim.tv_nsec)};
}

TStamp StampAt(int Folder, const char* Name) {
  struct stat st;
  return fstatat(Folder, Name, &st, 0) == 0 ? StampOf(st) : TStamp{};
}

// A change stamps the time of the file system's clock tick, so two changes
// in one tick look alike: only a stamp older than that says what it says.
bool Settled(const TStamp& Stamp) {
  if (!Stamp.Exists) return true;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Stamp.CSec + 2 <= int64_t(now.tv_sec);
}

struct TCachedPage {
  std::string Key;  // the folder and every request field the page shows
  TStamp Folder, Info;
  std::vector<TKeptEntry> Entries;
  std::string Page;
  int Watch = -1;  // the folder's watch; without one every entry is looked at
  bool Stale = false;
  std::chrono::steady_clock::time_point Checked;  // when every entry was last looked at
};

// File systems whose changes all pass through this machine's kernel, so a
// watch sees them; a network file system changes behind its back.
bool LocalFileSystem(int Dir) {
  struct statfs fs;
  if (fstatfs(Dir, &fs) != 0) return false;
  switch (uint32_t(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// The last pages made, most recent first, bounded in number and bytes. A page
// of a folder on a local file system is watched: a change in the folder marks
// it stale, and only its links and shared files are looked at again; other
// pages look at every entry. A watch does not hear a file that grows through a
// hard link made later in another folder, nor one written through a shared
// mapping, so a watched page too looks at every entry once it is a second old.
class TPageCache {
 public:
  TPageCache() { FNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
  ~TPageCache() {
    if (FNotify >= 0) close(FNotify);
  }

  // The page of Key while nothing it shows has changed; Dir is the folder, open.
  const std::string* Find(const std::string& Key, int Dir, const TStamp& Folder) {
    ReadChanges();
    auto it = std::find_if(FPages.begin(), FPages.end(), [&](const TCachedPage& p) { return p.Key == Key; });
    if (it == FPages.end()) return nullptr;
    bool same = !it->Stale && it->Folder == Folder && it->Info == StampAt(Dir, "folder.info");
    const auto now = std::chrono::steady_clock::now();
    const bool all = it->Watch < 0 || now - it->Checked >= std::chrono::seconds(1);
    for (std::size_t i = 0; same && i < it->Entries.size(); ++i) {
      const TKeptEntry& e = it->Entries[i];
      if (all || e.Shared) same = StatEntry(Dir, e.Name.c_str()) == e.Shown;
    }
    if (!same) {
      Drop(it);
      return nullptr;
    }
    if (all) it->Checked = now;
    FPages.splice(FPages.begin(), FPages, it);
    return &FPages.front().Page;
  }
  // A watch on Folder (Dir open on it) for a page about to be made; -1 when
  // there is none.
  int Watch(const std::string& Folder, int Dir) {
    if (FNotify < 0 || !LocalFileSystem(Dir)) return -1;
    int wd = inotify_add_watch(FNotify, Folder.c_str(),
                               IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (wd >= 0) ++FWatchUsers[wd];
    return wd;
  }
  // Ends a watch that no page came to use.
  void Unwatch(int Wd) {
    if (Wd < 0) return;
    if (--FWatchUsers[Wd] > 0) return;
    FWatchUsers.erase(Wd);
    inotify_rm_watch(FNotify, Wd);
  }
  void Store(TCachedPage Page) {
    if (Page.Page.size() > kMaxPage) return Unwatch(Page.Watch);
    FBytes += Page.Page.size();
    FPages.push_front(std::move(Page));
    while (FPages.size() > kMaxPages || FBytes > kMaxBytes) Drop(std::prev(FPages.end()));
  }

 private:
  static constexpr std::size_t kMaxPages = 32, kMaxBytes = std::size_t(4) << 20,
                               kMaxPage = std::size_t(1) << 20;
  void Drop(std::list<TCachedPage>::iterator It) {
    Unwatch(It->Watch);
    FBytes -= It->Page.size();
    FPages.erase(It);
  }
  // Marks the pages of the folders that changed; all of them when changes were lost.
  void ReadChanges() {
    if (FNotify < 0) return;
    alignas(inotify_event) char buf[8192];
    ssize_t n;
    while ((n = read(FNotify, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        for (TCachedPage& p : FPages)
          if (ev->wd < 0 || (ev->mask & IN_Q_OVERFLOW) || p.Watch == ev->wd) p.Stale = true;
        at += ssize_t(sizeof(inotify_event) + ev->len);
      }
    }
  }
  int FNotify = -1;
  std::map<int, int> FWatchUsers;
  std::list<TCachedPage> FPages;
  std::size_t FBytes = 0;
};

}  // namespace

std::string BuildPage(const TListingRequest& Req) {
  static TPageCache cache;
  const std::string folder = IncludeBackslash(Req.FileName);
  const bool isRoot = Req.FileName == Req.DocumentRoot;
  std::string key = folder;
  for (const std::string* field : {&Req.Path, &Req.Host, &Req.ServerPort, &Req.ServerSoftware}) {
    key += '\0';
    key += *field;
  }
  key += isRoot ? "\1" : "\2";
  key += QLocale().name().toStdString();

  struct stat st;
  TStamp stamp;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0 && fstat(dir, &st) == 0) stamp = StampOf(st);
  if (stamp.Exists) {
    if (const std::string* page = cache.Find(key, dir, stamp)) {
      std::string copy = *page;
      close(dir);
      return copy;
    }
  }
  TCachedPage made;
  made.Checked = std::chrono::steady_clock::now();
  if (stamp.Exists) {
    // Watched from before the first look: every later change is heard.
    made.Watch = cache.Watch(folder, dir);
    if (made.Watch >= 0 && fstat(dir, &st) == 0) stamp = StampOf(st);
    made.Info = StampAt(dir, "folder.info");
  }
  std::string page = RenderPage(Req, folder, isRoot, made.Entries);
  if (stamp.Exists && (made.Watch >= 0 || (Settled(stamp) && Settled(made.Info)))) {
    made.Key = std::move(key);
    made.Folder = stamp;
    made.Page = page;
    cache.Store(std::move(made));
  } else {
    cache.Unwatch(made.Watch);
  }
  if (dir >= 0) close(dir);
  return page;
}
