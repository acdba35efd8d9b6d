/*
 * Keeps a tree of keys and typed values in one text file in the REGEDIT4 form, and answers a few
 * system queries from elsewhere. Nothing is cached between calls: a store operation goes through
 * Transact, which locks a side file, has Load parse the store into a TContent, runs the operation
 * on it, and has Save replace the file if something changed. Parse and Format must stay inverses
 * of each other, since a single changed value rewrites the whole file. Lines that cannot be read,
 * and files set aside, reach the owner as events, held back until a reporter is set.
 */
#include "platform/ctrlRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/ctrlFiles.h"
#include "platform/ctrlLocalAddr.h"
#include "tools/ctrlAsciiText.h"

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";
// Bytes of a hex list on one file line before FormatValue continues it on the next.
constexpr size_t kHexPerLine = 24;

struct TValue {
  std::string Name;
  TRegDataType Type;
  std::vector<uint8_t> Data;  // a dword as 4 little-endian bytes
};

// Path has neither the HKEY_CURRENT_USER prefix nor outer backslashes. Values keep their file
// order, and no two names are the same text under SameText, because Parse and Write look a name up
// before adding it.
struct TKey {
  std::string Path;
  std::vector<TValue> Values;
};

// Brings the spellings of a key to one form, so "\Software\App\" and "Software\App" meet in Find.
// Backslashes inside the path stay as they are.
std::string TrimKey(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return std::string(key);
}

// A key is one line of the file: a line end inside its path would make the
// whole file unreadable.
bool ValidKeyPath(std::string_view path) { return path.find_first_of("\r\n") == std::string_view::npos; }

// The pointer leads into key.Values, so adding or erasing a value there makes it invalid.
TValue* FindValue(TKey& key, std::string_view name) {
  for (TValue& v : key.Values)
    if (SameText(v.Name, name)) return &v;
  return nullptr;
}

// ---- The text form ----

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Line ends must be escaped because LogicalLines splits the file before Unquote sees any
    // quotes. Other bytes pass unchanged.
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + '"';
}

// Reads a quoted text at the start of s; s is left after the closing quote.
bool Unquote(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  // On failure s is left as it was, while out may hold the part read so far.
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      // Only the four escapes that Quote writes are known; another one makes the text unreadable
      // rather than being passed through.
      default:
        return false;
    }
  }
  return false;
}

// Writes one value so that ParseData reads the same bytes back. The integer form takes exactly
// four bytes from Data.
std::string FormatValue(const TValue& v) {
  static const char* kHex = "0123456789abcdef";
  std::string out = Quote(v.Name) + "=";
  switch (v.Type) {
    case TRegDataType::String:
      out += Quote(std::string_view(reinterpret_cast<const char*>(v.Data.data()), v.Data.size()));
      break;
    case TRegDataType::Integer: {
      uint32_t x = 0;
      // Starts at the highest byte: 2a 01 00 00 gives 0x0000012a, written as dword:0000012a.
      for (int i = 3; i >= 0; --i) x = (x << 8) | v.Data[size_t(i)];
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", x);
      out += buf;
      break;
    }
    // Whatever is neither a string nor an integer is written as hex, and so reads back as Binary.
    default:
      out += "hex:";
      for (size_t i = 0; i < v.Data.size(); ++i) {
        out += kHex[v.Data[i] >> 4];
        out += kHex[v.Data[i] & 15];
        // Leaves before the comma, since ParseHexBytes refuses a list that ends in one. Exactly 24
        // bytes therefore stay on one line, while 25 put the last byte on a second.
        if (i + 1 == v.Data.size()) break;
        out += ',';
        if ((i + 1) % kHexPerLine == 0) out += "\\\n  ";
      }
  }
  return out + "\n";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerChar(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An empty list is valid and gives a value of no bytes. Otherwise each byte needs exactly two
// digits, with single commas between bytes and no blanks.
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  while (!s.empty()) {
    if (s.size() < 2) return false;
    int hi = HexValue(s[0]), lo = HexValue(s[1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi * 16 + lo));
    s.remove_prefix(2);
    if (s.empty()) break;
    // A comma must have another byte after it.
    if (s.front() != ',' || s.size() == 1) return false;
    s.remove_prefix(1);
  }
  return true;
}

// The text's prefix decides the type, and nothing may follow the data. On failure v may be half
// filled, so the caller has to discard it.
bool ParseData(std::string_view s, TValue& v) {
  if (!s.empty() && s.front() == '"') {
    std::string text;
    if (!Unquote(s, text) || !s.empty()) return false;
    v.Type = TRegDataType::String;
    v.Data.assign(text.begin(), text.end());
    return true;
  }
  if (s.starts_with("dword:")) {
    s.remove_prefix(6);
    // All eight digits are required, which also keeps x from overflowing.
    if (s.size() != 8) return false;
    uint32_t x = 0;
    for (char c : s) {
      int d = HexValue(c);
      if (d < 0) return false;
      x = x * 16 + uint32_t(d);
    }
    v.Type = TRegDataType::Integer;
    // Lowest byte first, whatever the machine's own order: dword:0000012a becomes 2a 01 00 00.
    v.Data = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    return true;
  }
  if (s.starts_with("hex:")) {
    v.Type = TRegDataType::Binary;
    return ParseHexBytes(s.substr(4), v.Data);
  }
  return false;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// One logical line and the number of the file line it begins on.
struct TLine {
  size_t Number;
  std::string Text;
};

// Splits the text into logical lines: CR LF or LF ends a line, a hex list that
// ends with a backslash goes on in the next line.
std::vector<TLine> LogicalLines(std::string_view text) {
  std::vector<TLine> lines;
  std::string cur;
  bool joining = false;
  size_t number = 0, first = 1;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (joining)
      line = TrimLeft(line);
    else
      first = number;
    cur += line;
    // Looks at the whole text gathered so far, because "=hex:" stands only in the first piece of a
    // list that spans several lines.
    joining = !cur.empty() && cur.back() == '\\' && cur.find("=hex:") != std::string::npos;
    if (joining) {
      cur.pop_back();
      continue;
    }
    lines.push_back({first, std::move(cur)});
    cur.clear();
  }
  // The file ended in the middle of a list. What was gathered is still handed on; if it breaks off
  // after a comma, ParseData refuses it and it is reported.
  if (joining) lines.push_back({first, std::move(cur)});
  return lines;
}

}  // namespace

// The parsed file in memory. Keys keep their file order, so a rewrite does not reshuffle them, and
// lookups are linear scans.
struct TRegistryStore::TContent {
  std::vector<TKey> Keys;

  TKey* Find(std::string_view path) {
    for (TKey& k : Keys)
      if (SameText(k.Path, path)) return &k;
    return nullptr;
  }
  // The reference points into Keys and lasts only until another key is added.
  TKey& Make(const std::string& path) {
    if (TKey* k = Find(path)) return *k;
    Keys.push_back({path, {}});
    return Keys.back();
  }
  // A key exists when it or a key below it has a section.
  bool Exists(std::string_view path) const {
    for (const TKey& k : Keys) {
      std::string_view p = k.Path;
      if (SameText(p, path)) return true;
      // The backslash test keeps "Soft" from matching "Software\App", where the character after
      // the first four is "w".
      if (p.size() > path.size() && p[path.size()] == '\\' && SameText(p.substr(0, path.size()), path))
        return true;
    }
    return false;
  }

  // Keys without values are written too, so a key that was only created survives. Comments and
  // skipped lines are not part of Keys and go with the next Save.
  std::string Format() const {
    std::string out = std::string(kHeader) + "\n\n";
    for (const TKey& k : Keys) {
      out += "[" + std::string(kRoot) + k.Path + "]\n";
      for (const TValue& v : k.Values) out += FormatValue(v);
      out += "\n";
    }
    return out;
  }

  // False only for a file that is not a registry file at all (no REGEDIT4 at
  // its head). A line that cannot be read costs itself only, and a key line
  // the values under it: each goes to Skipped.
  bool Parse(std::string_view text, std::vector<TRegistryEvent>& Skipped) {
    Keys.clear();
    Skipped.clear();
    // A UTF-8 byte order mark may stand before the header.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool header = false;
    TKey* key = nullptr;
    bool inForeignKey = false;
    for (const TLine& l : LogicalLines(text)) {
      std::string_view line = TrimLeft(l.Text);
      if (line.empty() || line.front() == ';') continue;
      if (!header) {
        if (line != kHeader) return false;
        header = true;
        continue;
      }
      if (line.front() == '[') {
        key = nullptr;
        std::string_view path = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view();
        // The length test demands at least the two brackets and the root between them; without it,
        // the substr past the root below could throw on a short path. Keys under another root
        // count as foreign.
        inForeignKey = line.back() != ']' || line.size() < kRoot.size() + 2 ||
                       !SameText(path.substr(0, kRoot.size()), kRoot);
        if (inForeignKey)
          Skipped.push_back({TRegistryEvent::MalformedLineSkipped, "", "", l.Number, ""});
        else
          key = &Make(TrimKey(path.substr(kRoot.size())));
        continue;
      }
      if (inForeignKey) continue;  // reported with its key line
      TValue v;
      std::string_view rest = line;
      // Moves rest past the quoted name, so that it should now begin with the equals sign.
      bool named = Unquote(rest, v.Name);
      // A value before the first key line has no key to go to and is skipped as well.
      if (!key || !named || rest.empty() || rest.front() != '=' || !ParseData(rest.substr(1), v)) {
        Skipped.push_back({TRegistryEvent::MalformedLineSkipped, "", "", l.Number, named ? v.Name : ""});
        continue;
      }
      // Of two values with the same name in a key, the later one wins and takes the earlier one's
      // place.
      if (TValue* old = FindValue(*key, v.Name))
        *old = std::move(v);
      else
        key->Values.push_back(std::move(v));
    }
    // Still false if the text held nothing but blank lines and comments.
    return header;
  }
};

// ---- The file ----

namespace {

// The whole file; false when it cannot be read. A missing file reads as empty.
bool ReadWhole(const std::string& path, std::string& out, bool& missing) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a file that does not exist counts as missing. Another error, such as a denied permission,
  // is a failure, so that Load does not take the store for empty.
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return missing;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, size_t(n));
  }
  close(fd);
  // The loop ends with 0 at the end of the file and with a negative n on an error, when out may
  // hold a part of it.
  return n == 0;
}

// Holds the advisory lock on "<file>.lock" for one operation. The lock lives in
// a file of its own because the store itself is replaced by rename.
class TFileLock {
 public:
  // Waits until any other holder lets go. Failure does not throw, so the caller must ask Held.
  explicit TFileLock(const std::string& path) {
    FFd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0) return;
    while (flock(FFd, LOCK_EX) < 0) {
      if (errno == EINTR) continue;
      close(FFd);
      FFd = -1;
      return;
    }
  }
  ~TFileLock() {
    if (FFd >= 0) close(FFd);  // closing drops the lock
  }
  bool Held() const { return FFd >= 0; }

 private:
  int FFd = -1;
};

}  // namespace

TRegistryStore::TRegistryStore(std::string Path, TRegistryReporter Reporter)
    : FPath(std::move(Path)), FReporter(std::move(Reporter)) {}

std::string TRegistryStore::DefaultPath() { return XdgConfigHome() + "/ostrel/user.reg"; }

// Events reported before there was a reporter are delivered here, in order, and then forgotten. An
// empty reporter leaves them waiting.
void TRegistryStore::SetReporter(TRegistryReporter Reporter) {
  FReporter = std::move(Reporter);
  if (!FReporter) return;
  for (const TRegistryEvent& event : FUnreported) FReporter(event);
  FUnreported.clear();
}

// Load calls this while the file lock is held. A flock belongs to one opening of the file, so a
// reporter that starts another operation on the same store would wait for itself.
void TRegistryStore::Report(TRegistryEvent Event) {
  if (FReporter)
    FReporter(Event);
  else
    FUnreported.push_back(std::move(Event));
}

// A damaged or foreign file is moved aside, never overwritten: the store then
// starts empty. False when it cannot be moved (it then stays untouched).
bool TRegistryStore::SetAside() {
  std::string copy = FPath + ".damaged";
  // Finds the first free name: .damaged, then .damaged.2, .damaged.3 and so on, so earlier copies
  // are kept.
  for (int n = 2; access(copy.c_str(), F_OK) == 0; ++n) copy = FPath + ".damaged." + std::to_string(n);
  if (rename(FPath.c_str(), copy.c_str()) != 0) return false;
  Report({TRegistryEvent::DamagedFileSetAside, copy.substr(copy.rfind('/') + 1), "", 0, ""});
  return true;
}

// False makes Transact give up before anything is saved, so a file that could not be read or moved
// is not replaced by an empty one.
bool TRegistryStore::Load(TContent& Content) {
  std::string text;
  bool missing;
  Content.Keys.clear();
  if (!ReadWhole(FPath, text, missing)) return false;
  // A file of no bytes is a new store, not a damaged one, although Parse would refuse it for
  // lacking a header.
  if (missing || text.empty()) return true;
  std::vector<TRegistryEvent> skipped;
  if (!Content.Parse(text, skipped)) {
    Content.Keys.clear();
    return SetAside();
  }
  // Every operation reads the file anew: each skipped line is told of once.
  for (TRegistryEvent& event : skipped) {
    if (std::ranges::find(FSkippedLines, event.Line) != FSkippedLines.end()) continue;
    FSkippedLines.push_back(event.Line);
    // Parse does not know the path, so the bare file name is filled in here.
    event.FileName = FPath.substr(FPath.rfind('/') + 1);
    Report(std::move(event));
  }
  return true;
}

// Writes a temporary file beside the store and renames it over the old one, so a reader finds
// either the old content or the new. The temporary name is fixed, which relies on the lock held by
// Transact.
bool TRegistryStore::Save(const TContent& Content) {
  std::string tmp = FPath + ".tmp";
  // A leftover of a crash keeps its own mode when reopened: made anew, the
  // file is the owner's alone.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The data must be on disk before the rename, or a crash could leave the store's name on an
  // incomplete file.
  bool ok = WriteAll(fd, Content.Format()) && fsync(fd) == 0;
  // The close comes first in the expression so that it also happens after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), FPath.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  FSkippedLines.clear();  // the new file holds none of them
  // The rename itself must reach the disk too.
  int dir = open(DirOf(FPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here does not change the result: the new file is already in place.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// Runs one operation under the lock: Op(content, changed) sees the current
// content, and when it sets changed the result replaces the file.
template <typename F>
TRegStatus TRegistryStore::Transact(bool Write, F&& Op) {
  TContent content;
  bool changed = false;
  // A read must not create the directory or the lock file, so Op runs on empty content without a
  // lock.
  if (!Write && access(DirOf(FPath).c_str(), F_OK) != 0) return Op(content, changed);  // nothing stored yet
  if (Write && !MakeDirs(DirOf(FPath))) return TRegStatus::Failed;
  // Held until the function returns, so load, change and save are one step for other users of the
  // lock. Reads take the same exclusive lock.
  TFileLock lock(FPath);
  if (!lock.Held() || !Load(content)) return TRegStatus::Failed;
  TRegStatus status = Op(content, changed);
  // A failed save overrides the status Op gave.
  if (changed && !Save(content)) return TRegStatus::Failed;
  return status;
}

bool TRegistryStore::OpenKey(const std::string& Key, bool Create) {
  std::string path = TrimKey(Key);
  if (Create && !ValidKeyPath(path)) return false;
  // Create doubles as the write flag, so merely looking for a key leaves the disk alone.
  TRegStatus status = Transact(Create, [&](TContent& c, bool& changed) {
    // A key that exists only as the parent of another one counts too, and gets no section of its
    // own.
    if (c.Exists(path)) return TRegStatus::Ok;
    if (!Create) return TRegStatus::NotFound;
    c.Make(path);
    changed = true;
    return TRegStatus::Ok;
  });
  return status == TRegStatus::Ok;
}

// The stored type must be the one asked for; nothing is converted. Data is changed only when the
// result is Ok.
TRegStatus TRegistryStore::Read(const std::string& Key, const std::string& Name, TRegDataType Type,
                                std::vector<uint8_t>& Data) {
  return Transact(false, [&](TContent& c, bool&) {
    TKey* key = c.Find(TrimKey(Key));
    TValue* v = key ? FindValue(*key, Name) : nullptr;
    if (!v) return TRegStatus::NotFound;
    if (v->Type != Type) return TRegStatus::WrongType;
    Data = v->Data;
    return TRegStatus::Ok;
  });
}

TRegStatus TRegistryStore::ReadBinary(const std::string& Key, const std::string& Name, void* Buffer,
                                      size_t Max, size_t* Size) {
  std::vector<uint8_t> data;
  TRegStatus status = Read(Key, Name, TRegDataType::Binary, data);
  if (status != TRegStatus::Ok) return status;
  // Nothing is copied in part: Buffer and Size stay untouched when the value does not fit.
  if (data.size() > Max) return TRegStatus::TooLong;
  // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
  if (!data.empty()) std::memcpy(Buffer, data.data(), data.size());
  if (Size) *Size = data.size();
  return TRegStatus::Ok;
}

TRegStatus TRegistryStore::ReadInteger(const std::string& Key, const std::string& Name, int32_t& Value) {
  std::vector<uint8_t> data;
  TRegStatus status = Read(Key, Name, TRegDataType::Integer, data);
  // An Integer value has four bytes here because ParseData builds it that way. Bytes ff ff ff ff
  // give -1.
  if (status == TRegStatus::Ok)
    Value = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                    uint32_t(data[3]) << 24);
  return status;
}

TRegStatus TRegistryStore::ReadString(const std::string& Key, const std::string& Name, std::string& Value) {
  std::vector<uint8_t> data;
  TRegStatus status = Read(Key, Name, TRegDataType::String, data);
  if (status == TRegStatus::Ok) Value.assign(data.begin(), data.end());
  return status;
}

// The status of Transact is dropped: None stands for a missing key or value and also for a store
// that could not be read.
TRegDataType TRegistryStore::GetDataType(const std::string& Key, const std::string& Name) {
  TRegDataType type = TRegDataType::None;
  Transact(false, [&](TContent& c, bool&) {
    TKey* key = c.Find(TrimKey(Key));
    if (TValue* v = key ? FindValue(*key, Name) : nullptr) type = v->Type;
    return TRegStatus::Ok;
  });
  return type;
}

// Creates the key if needed and rewrites the file even when the value stays the same. An Integer
// must come with Size 4, as FormatValue reads four bytes.
bool TRegistryStore::Write(const std::string& Key, const std::string& Name, TRegDataType Type,
                           const void* Data, size_t Size) {
  if (!ValidKeyPath(Key)) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(Data);
  TValue value{Name, Type, std::vector<uint8_t>(bytes, bytes + Size)};
  TRegStatus status = Transact(true, [&](TContent& c, bool& changed) {
    TKey& key = c.Make(TrimKey(Key));
    if (TValue* old = FindValue(key, Name)) {
      old->Type = Type;  // the value keeps its place and the spelling of its name
      old->Data = std::move(value.Data);
    } else {
      key.Values.push_back(std::move(value));
    }
    changed = true;
    return TRegStatus::Ok;
  });
  return status == TRegStatus::Ok;
}

bool TRegistryStore::WriteBinary(const std::string& Key, const std::string& Name, const void* Data,
                                 size_t Size) {
  return Write(Key, Name, TRegDataType::Binary, Data, Size);
}

bool TRegistryStore::WriteInteger(const std::string& Key, const std::string& Name, int32_t Value) {
  uint32_t x = uint32_t(Value);
  // Fixes the byte order that FormatValue expects: -2 becomes fe ff ff ff and is stored as
  // dword:fffffffe.
  uint8_t le[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
  return Write(Key, Name, TRegDataType::Integer, le, 4);
}

bool TRegistryStore::WriteString(const std::string& Key, const std::string& Name, const std::string& Value) {
  return Write(Key, Name, TRegDataType::String, Value.data(), Value.size());
}

// The key's section remains after its last value is gone, so OpenKey still finds it. If there is
// nothing to delete, the file is not rewritten.
TRegStatus TRegistryStore::DeleteValue(const std::string& Key, const std::string& Name) {
  return Transact(true, [&](TContent& c, bool& changed) {
    TKey* key = c.Find(TrimKey(Key));
    TValue* v = key ? FindValue(*key, Name) : nullptr;
    if (!v) return TRegStatus::NotFound;
    // Turns the pointer into an index and then an iterator; v is invalid afterwards.
    key->Values.erase(key->Values.begin() + (v - key->Values.data()));
    changed = true;
    return TRegStatus::Ok;
  });
}

TRegStatus TRegistryStore::GetValueNames(const std::string& Key, std::vector<std::string>& Names) {
  Names.clear();
  std::string path = TrimKey(Key);
  return Transact(false, [&](TContent& c, bool&) {
    // A key known only through the keys below it is Ok with an empty list, not NotFound.
    if (!c.Exists(path)) return TRegStatus::NotFound;
    if (TKey* key = c.Find(path))
      for (const TValue& v : key->Values) Names.push_back(v.Name);
    return TRegStatus::Ok;
  });
}

// ---- HKEY_LOCAL_MACHINE ----

TRegStatus ReadProductId(std::string& Value) {
  std::string text;
  bool missing;
  // ReadWhole succeeds for a missing file, so that case needs its own test.
  if (!ReadWhole("/etc/machine-id", text, missing) || missing) return TRegStatus::NotFound;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return TRegStatus::NotFound;
  Value = text;
  return TRegStatus::Ok;
}

// Unlike ReadProductId, this overwrites Value even when the result is NotFound.
TRegStatus ReadHostname(std::string& Value) {
  Value = LocalHostName();
  return Value.empty() ? TRegStatus::NotFound : TRegStatus::Ok;
}

int64_t SystemDriveSize() {
  struct statvfs st;
  if (statvfs("/", &st) != 0) return -1;
  // The total size in bytes, not the free space. f_blocks counts units of f_frsize, so 1000 blocks
  // of 4096 give 4096000.
  return int64_t(st.f_blocks) * int64_t(st.f_frsize);
}
