#include "modules/browser/browserListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace {

const char kDefaultTitle[] = "Przeglądanie zawartości serwera";

// Type descriptions in the user's language, looked up once per type and listing.
class TTypeNames {
 public:
  std::string Folder() { return Comment(FDb.mimeTypeForName(QStringLiteral("inode/directory"))); }
  // By the name's extension, as a file manager names a type without opening it.
  std::string File(const std::string& Name) {
    return Comment(FDb.mimeTypeForFile(QString::fromUtf8(Name.data(), qsizetype(Name.size())),
                                       QMimeDatabase::MatchExtension));
  }

 private:
  std::string Comment(const QMimeType& Type) {
    auto [it, fresh] = FComments.try_emplace(Type.name());
    if (fresh) it->second = Type.comment().toUtf8().toStdString();
    return it->second;
  }
  QMimeDatabase FDb;
  std::map<QString, std::string> FComments;
};

// Folder is the listed folder, open: names are looked up relative to it.
void AddEntry(TListing& List, TTypeNames& Types, int Folder, const std::string& Name) {
  struct stat st;
  // A dangling link is still listed, as the file it is.
  if (fstatat(Folder, Name.c_str(), &st, 0) != 0 &&
      fstatat(Folder, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    std::memset(&st, 0, sizeof st);
  TListEntry e;
  std::memset(&e.Info, 0, sizeof e.Info);
  e.Name = Name;
  const bool folder = S_ISDIR(st.st_mode);
  e.Size = folder ? 0 : uint64_t(st.st_size);
  SetShort(e.Info.EntryName, Name);
  e.Info.IsFolder = folder ? 1 : 0;
  e.Info.Size = uint32_t(e.Size);
  e.Info.Modified = UnixToLocal(int64_t(st.st_mtime));
  SetShort(e.Info.TypeName, folder ? Types.Folder() : Types.File(Name));
  List.TotalSize += e.Size;
  if (!folder) ++List.Files;
  if (folder && Name != "..") ++List.Folders;
  List.Entries.push_back(std::move(e));
}

int AsciiUpper(uint8_t C) { return C >= 'a' && C <= 'z' ? C - 32 : C; }

int CompareNames(const TShortString<60>& A, const TShortString<60>& B) {
  const std::size_t n = std::min<std::size_t>(A.Len, B.Len);
  for (std::size_t i = 0; i < n; ++i) {
    int d = AsciiUpper(uint8_t(A.Chars[i])) - AsciiUpper(uint8_t(B.Chars[i]));
    if (d != 0) return d;
  }
  return int(A.Len) - int(B.Len);
}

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
  TTypeNames types;
  // ".." comes first, as the system's own search returns it, so even a huge
  // folder keeps its way up.
  if (!IsRoot) AddEntry(list, types, dirfd(dir), "..");
  while (list.Entries.size() < MAX_ENTRIES) {
    const dirent* d = readdir(dir);
    if (!d) break;
    const std::string name = d->d_name;
    // A leading dot hides an entry; "." and ".." are among them.
    if (name.empty() || name[0] == '.' || name == "folder.info") continue;
    AddEntry(list, types, dirfd(dir), name);
  }
  closedir(dir);
  SortEntries(list.Entries);
  return list;
}

void SortEntries(std::vector<TListEntry>& Entries) {
  std::sort(Entries.begin(), Entries.end(), [](const TListEntry& a, const TListEntry& b) {
    if (a.Info.IsFolder != b.Info.IsFolder) return a.Info.IsFolder > b.Info.IsFolder;
    int c = CompareNames(a.Info.EntryName, b.Info.EntryName);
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

std::string HtmlText(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '{':
        out += "&#123;";
        break;
      default:
        out += c;
    }
  }
  return out;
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

std::string BuildPage(const TListingRequest& Req) {
  std::string header = LoadHtmlResource("dir_header");
  const std::string item = LoadHtmlResource("dir_item");
  std::string footer = LoadHtmlResource("dir_footer");
  std::string info = LoadHtmlResource("dir_info");
  const TLocaleTexts locale = UserLocaleTexts();

  const std::string folder = IncludeBackslash(Req.FileName);
  std::string title, description;
  // The folder's owner writes folder.info as HTML, and it goes in as written.
  if (ReadFolderInfo(folder + "folder.info", title, description)) {
    StrReplaceAll(info, "{DIR_INFO_TEXT}", description);
  } else {
    title = kDefaultTitle;
    info.clear();
  }
  StrReplaceAll(header, "{DIR_FOLDER}", HtmlText(UrlDecode(Req.Path)));
  StrReplaceAll(header, "{DIR_TITLE}", title);

  const TListing list = CollectEntries(folder, Req.FileName == Req.DocumentRoot);
  std::string page = std::move(header);
  page.reserve(page.size() + list.Entries.size() * (item.size() + 160) + footer.size() + info.size());
  for (std::size_t i = 0; i < list.Entries.size(); ++i) {
    const TListEntry& e = list.Entries[i];
    const bool isFolder = e.Info.IsFolder != 0;
    std::string row = item;
    StrReplaceAll(row, "{ITEM_STYLE}", std::string(isFolder ? "td" : "tf") + (i % 2 == 0 ? "1" : "2"));
    StrReplaceAll(row, "{ITEM_ADDR}", LinkTarget(e.Name));
    StrReplaceAll(row, "{ITEM_NAME}", HtmlText(GetShort(e.Info.EntryName)));
    StrReplaceAll(row, "{ITEM_DATE}", isFolder ? std::string() : DateText(e.Info.Modified, locale));
    StrReplaceAll(row, "{ITEM_SIZE}", isFolder ? std::string() : SizeText(e.Size, locale));
    StrReplaceAll(row, "{ITEM_TYPE}", HtmlText(GetShort(e.Info.TypeName)));
    page += row;
  }

  char counts[96];
  std::snprintf(counts, sizeof counts, "Folderów: %d, plików: %d", list.Folders, list.Files);
  StrReplaceAll(footer, "{DIR_INFO}", counts);
  StrReplaceAll(footer, "{DIR_SIZE}", SizeText(list.TotalSize, locale));
  StrReplaceAll(footer, "{SERVER_VERSION}", HtmlText(Req.ServerSoftware));
  StrReplaceAll(footer, "{PLUGIN_VERSION}", "Przeglądarka 1.3");
  StrReplaceAll(footer, "{SERVER_ADDRESS}", HtmlText(Req.Host));
  StrReplaceAll(footer, "{SERVER_PORT}", HtmlText(Req.ServerPort));
  StrReplaceAll(footer, "{DIR_DESC}", info);
  page += footer;
  return page;
}
