/*
 * Supplies shared helpers for text, dates, files, embedded resources, the desktop shell and module
 * dialogs. Text comparisons fold case byte by byte through AsciiUpper, so the locale plays no
 * part. Date-times are doubles counting days, rounded to milliseconds before they are split or
 * printed. Request paths are percent-decoded once and then resolved name by name. Reading or
 * saving a file throws on failure, as does a dialog that cannot be loaded for a parent window,
 * while date and size queries answer 0. The shell opener is kept between calls and, while set,
 * receives each address ShellOpen is given.
 */
#include "tools/ctrlTools.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include "tools/ctrlResources.h"

// Being weak, this yields to a table the binary defines itself. Its single entry has a null Name,
// which stops the loop in LoadHtmlResource at once.
extern "C" __attribute__((weak)) const TResourceEntry ostrel_resource_table[] = {{nullptr, nullptr, 0}};

extern char** environ;

namespace {

// Three letters per name without separators: the name with index n starts at 3 * n, counting
// Monday and January as 0.
const char kDayNames[] = "MonTueWedThuFriSatSun";
const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Eras are blocks of 400 years, after which the calendar repeats. The shift by 399 makes the
  // division round down for negative years, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // The month term gives the days before a month in a year that starts in March: 0 for March, 31
  // for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Removes the leap days so that 365 divides evenly. Day 1460 is the 29 February ending the
  // fourth year: (1460 - 1) / 365 = 3, where 1460 / 365 would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of DaysFromCivil: day 31 gives (155 + 2) / 153 = 1, which is April,
  // and the day becomes 31 - 31 + 1 = 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Rounds down for either sign, which keeps the time of day from going negative before day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Seconds east of UTC in force now.
double LocalOffsetDays() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  // Dividing by 86400 turns the seconds into days, the unit of TDateTime: two hours east gives
  // 7200 / 86400 = 0.0833.
  return double(lt.tm_gmtoff) / 86400.0;
}

// The function object is built on first use, so an opener can be set even while other static
// objects are being initialised.
std::function<void(const std::string&)>& Opener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

}  // namespace

// The tests exclude one another, so their order does not matter: 5.0 gives 3 and 5.1 gives 4. A
// pair that matches none gives 0.
int GetOSVersion(int Major, int Minor) {
  int result = 0;
  if (Major == 4 && Minor == 10) result = 1;
  if (Major == 4 && Minor == 90) result = 2;
  if (Major == 5 && Minor == 0) result = 3;
  if (Major > 4 && Minor > 0) result = 4;
  return result;
}

int GetOSVersion() {
  struct utsname u;
  if (uname(&u) != 0) return 0;
  int major = 0, minor = 0;
  // Parsing stops after the second number: "6.8.0-generic" gives 6 and 8. A part that does not
  // parse keeps its 0.
  std::sscanf(u.release, "%d.%d", &major, &minor);
  return GetOSVersion(major, minor);
}

std::string ChangeFileExt(const std::string& Path, const std::string& Ext) {
  size_t slash = Path.rfind('/');
  size_t dot = Path.rfind('.');
  // A dot counts only within the last path component; otherwise the extension is appended.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Path + Ext;
  return Path.substr(0, dot) + Ext;
}

std::string HelpUrl(const std::string& BinaryPath, const std::string& Topic) {
  return "file://" + ChangeFileExt(BinaryPath, ".help/") + (Topic.empty() ? std::string("index.htm") : Topic);
}

// The dialog library lies beside its module: "/m/log.so" gives "/m/log.dialog.so".
std::string DialogLibraryPath(const std::string& ModuleFile) {
  return ChangeFileExt(ModuleFile, ".dialog.so");
}

void ShowDialogLibrary(const char* ModulePath, void* ParentWnd) {
  // This code is compiled into each module, so its address names the module's
  // own file. The path the caller passes only says where the settings are.
  Dl_info self{};
  std::string module;
  if (dladdr(reinterpret_cast<void*>(&ShowDialogLibrary), &self) && self.dli_fname) module = self.dli_fname;
  // The caller's path is used to find the library only when dladdr gives no file name.
  if (module.empty() && ModulePath) module = ModulePath;
  const std::string file = DialogLibraryPath(module);

  // RTLD_NOW resolves function symbols here, so a missing one is reported below instead of failing
  // once the dialog runs. RTLD_LOCAL keeps the library's symbols out of later lookups by other
  // libraries.
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto show = lib ? reinterpret_cast<TShowModuleDialog>(dlsym(lib, "ShowModuleDialog")) : nullptr;
  if (!show) {
    // The message is fetched and copied before dlclose, which may replace or free the text dlerror
    // returned.
    const char* error = dlerror();
    std::string reason = error ? error : file;
    if (lib) dlclose(lib);
    // Without a parent window the failure is silent and the caller simply returns.
    if (ParentWnd) throw std::runtime_error("Nie można wczytać okna konfiguracji modułu.\r\n" + reason);
    return;
  }
  // Never unloaded: the toolkit may still hold what the dialog left behind (an
  // object deleted later, a style's cache, an exception in flight), whose code
  // lives in the library. Loading it again only counts up.
  show(ModulePath, ParentWnd);
}

// An empty function restores the xdg-open route, because ShellOpen tests whether the opener holds
// anything.
void SetShellOpener(std::function<void(const std::string&)> Fn) { Opener() = std::move(Fn); }

void ShellOpen(const std::string& Url) {
  if (Opener()) {
    Opener()(Url);
    return;
  }
  // No shell: the address is one argument of xdg-open, whatever it holds.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(Url.c_str()), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
    // xdg-open hands over to the browser and ends quickly.
    waitpid(pid, nullptr, 0);
  }
}

void ShowHelp(void* /*Window*/, const std::string& Topic) { ShellOpen(HelpUrl(GetProgramPath(), Topic)); }

void StrReplaceAll(std::string& Text, std::string_view Pattern, std::string_view Value) {
  // An empty pattern would be found at each position, and the loop would not end.
  if (Pattern.empty()) return;
  size_t pos = 0;
  while ((pos = Text.find(Pattern, pos)) != std::string::npos) {
    Text.replace(pos, Pattern.size(), Value);
    // The search resumes after the inserted value, so replacing "a" by "aa" ends and leaves the
    // new text alone.
    pos += Value.size();
  }
}

std::string FillPattern(std::string_view Pattern, std::string_view Value) {
  std::string text(Pattern);
  StrReplaceAll(text, "%s", Value);
  return text;
}

std::string_view TrimView(std::string_view Text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
  // trimmed as blanks.
  auto blank = [](char c) { return uint8_t(c) <= ' '; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return Text;
}

namespace {
char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }
}  // namespace

bool SameText(std::string_view A, std::string_view B) {
  // Folding case never changes the length, so texts of different sizes cannot match.
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

bool StartsWithText(std::string_view Text, std::string_view Prefix) {
  // The size test comes first, since a shorter Text would give a cut substr.
  return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

std::optional<std::string> ValueOfKey(const std::vector<std::string>& Lines, std::string_view Name) {
  for (const std::string& line : Lines) {
    size_t eq = line.find('=');
    // The name is compared with its blanks: "Port =80" does not answer to "Port". Lines without
    // "=" are passed over.
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), Name))
      return line.substr(eq + 1);
  }
  return std::nullopt;
}

// Empty lines inside the text are kept: "a\r\n\nb" gives "a", "" and "b", and empty text gives no
// lines.
std::vector<std::string> SplitTextLines(std::string_view Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.emplace_back(Text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

std::string LoadHtmlResource(const std::string& Name) {
  for (const TResourceEntry* e = ostrel_resource_table; e->Name; ++e) {
    if (Name != e->Name) continue;
    std::string_view data(reinterpret_cast<const char*>(e->Data), e->Size);
    std::string out;
    // The spare sixteenth leaves room for the added CRs; it only saves reallocations, as the
    // string still grows when needed.
    out.reserve(data.size() + data.size() / 16);
    size_t start = 0;
    while (start < data.size()) {
      size_t eol = data.find('\n', start);
      size_t end = eol == std::string_view::npos ? data.size() : eol;
      // The end > start test keeps the look at the previous byte within the current line.
      size_t lineEnd = end > start && data[end - 1] == '\r' ? end - 1 : end;
      out.append(data.substr(start, lineEnd - start));
      out += "\r\n";
      // A last line without LF still gets its CR LF, and moving start to the end stops the loop.
      start = eol == std::string_view::npos ? data.size() : eol + 1;
    }
    return out;
  }
  return std::string();
}

TDateTime NowUTC() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The integer division cuts the nanoseconds to whole milliseconds before they enter the double.
  return UNIX_EPOCH_DAYS + (double(ts.tv_sec) + double(ts.tv_nsec / 1000000) / 1000.0) / 86400.0;
}

TDateTime NowLocal() { return NowUTC() + LocalOffsetDays(); }

// Uses today's offset even for X in the other season; UnixToLocal looks up the offset for its own
// instant instead.
TDateTime LocalToUTC(TDateTime X) { return X - LocalOffsetDays(); }

TDateTime UnixToLocal(int64_t Seconds) {
  time_t t = time_t(Seconds);
  struct tm lt;
  localtime_r(&t, &lt);
  return UNIX_EPOCH_DAYS + double(Seconds + lt.tm_gmtoff) / 86400.0;
}

void DecodeDateTime(TDateTime X, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec) {
  int64_t ms = llround(X * double(kMsPerDay));
  int64_t days = FloorDiv(ms, kMsPerDay);
  // Floor division keeps this within 0 to 86399999. For X = -0.25 the day is -1 and the rest
  // 64800000 ms, so the result is 29 December 1899, 18:00.
  int64_t inDay = ms - days * kMsPerDay;
  CivilFromDays(days - int64_t(UNIX_EPOCH_DAYS), Year, Month, Day);
  int64_t secs = inDay / 1000;
  Hour = int(secs / 3600);
  Min = int(secs / 60 % 60);
  Sec = int(secs % 60);
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec) {
  int64_t days = DaysFromCivil(Year, unsigned(Month), unsigned(Day)) + int64_t(UNIX_EPOCH_DAYS);
  // The time parts are summed without range checks, so 24:00:00 gives midnight of the next day.
  return double(days) + double(Hour * 3600 + Min * 60 + Sec) / 86400.0;
}

TDateTime UnixToUTC(int64_t Seconds) { return UNIX_EPOCH_DAYS + double(Seconds) / 86400.0; }

std::string HttpDate(TDateTime Local) { return HttpDateUTC(LocalToUTC(Local)); }

std::string HttpDateUTC(TDateTime u) {
  int y, mo, d, h, mi, s;
  DecodeDateTime(u, y, mo, d, h, mi, s);
  // The weekday comes from the same rounded instant as the printed date.
  int64_t days = FloorDiv(llround(u * double(kMsPerDay)), kMsPerDay);
  // Day 0 fell on a Saturday, index 5. Adding 7 before the second remainder keeps the index in
  // range for days before 2, where % gives a negative value.
  int w = int(((days - 2) % 7 + 7) % 7);
  char buf[64];
  if (y < 0 || y > 9999) {
    std::snprintf(buf, sizeof buf, "%.3s, %2.2d %.3s %4.4d %2.2d:%2.2d:%2.2d", kDayNames + 3 * w, d,
                  kMonthNames + 3 * (mo - 1), y, h, mi, s);
    return buf;
  }
  // Every response carries one or two of these: digits by hand, not printf.
  auto two = [](char* p, int v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
  };
  std::memcpy(buf, kDayNames + 3 * w, 3);
  buf[3] = ',';
  buf[4] = ' ';
  two(buf + 5, d);
  buf[7] = ' ';
  std::memcpy(buf + 8, kMonthNames + 3 * (mo - 1), 3);
  buf[11] = ' ';
  // The year is written as two pairs: 2024 becomes 20 and 24, and the year 33 becomes 00 and 33.
  two(buf + 12, y / 100);
  two(buf + 14, y % 100);
  buf[16] = ' ';
  two(buf + 17, h);
  buf[19] = ':';
  two(buf + 20, mi);
  buf[22] = ':';
  two(buf + 23, s);
  // The length is given because the hand-written buffer has no terminating zero. The text ends at
  // the seconds and names no zone.
  return std::string(buf, 25);
}

TDateTime GetFileDate(const std::string& Path) {
  if (Path.empty() || Path.back() == '/') return 0;
  struct stat st;
  if (stat(Path.c_str(), &st) != 0) return 0;
  return UnixToLocal(int64_t(st.st_mtime));
}

TDateTime GetFileDateUTC(const std::string& Path) {
  if (Path.empty() || Path.back() == '/') return 0;
  struct stat st;
  if (stat(Path.c_str(), &st) != 0) return 0;
  return UnixToUTC(int64_t(st.st_mtime));
}

int64_t GetFileSize(const std::string& Path) {
  int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  int64_t size = 0;
  // fstat asks about the descriptor already opened, so a rename in between cannot switch files.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = int64_t(st.st_size);
  close(fd);
  return size;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  // For a letter the low four bits count from 1 in either case: 'A' is 65 and 'a' is 97, both
  // leave 1, and 1 + 9 = 10. The result is a hex digit's value only for A to F.
  return int(uint8_t(C)) % 16 + 9;
}

bool IsAlphaNum(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

// Leading spaces are skipped and the first other character that is not a letter or digit ends the
// number. "FFFFFFFF" gives -1, and no digits give 0.
int HexToInt(const char* Chars, int Count) {
  int i = 0;
  while (i < Count && Chars[i] == ' ') ++i;
  // Worked modulo 2^32, so that any length has a defined result.
  uint32_t value = 0;
  for (; i < Count && IsAlphaNum(Chars[i]); ++i) value = value * 16 + uint32_t(HexDigit(Chars[i]));
  return int32_t(value);
}

// Both characters must be readable; UrlDecode checks that before calling.
int HexByte(const char* Chars) { return HexToInt(Chars, 2); }

// Decodes one pass only and leaves "+" as it is; a decoded byte is not examined again, so "%2541"
// gives "%41".
std::string UrlDecode(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) {
    char c = Text[i];
    if (c != '%') {
      out += c;
      ++i;
    } else if (i + 2 < Text.size()) {
      // Letters beyond F can exceed a byte: "ZZ" gives 19 * 16 + 19 = 323, of which 67 is kept.
      out += char(uint8_t(HexByte(Text.data() + i + 1) % 256));
      i += 3;
    } else {
      // A "%" with fewer than two characters after it is copied with the rest, so "a%4" stays
      // "a%4".
      out.append(Text.substr(i));
      break;
    }
  }
  return out;
}

std::string NormalizeRequestPath(std::string_view Path) {
  // Decoding comes before splitting, so "%2F" separates names and "%2e%2e" climbs like "..". The
  // views in names point into this string, which must outlive them.
  const std::string decoded = UrlDecode(Path);
  std::vector<std::string_view> names;
  size_t climbs = 0;  // leading ".." that nothing before them absorbed
  std::string_view rest = decoded;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    // Without a slash, substr takes the whole rest, and the next line then empties it to end the
    // loop.
    std::string_view name = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      names.push_back(name);
    } else if (!names.empty()) {
      names.pop_back();
    } else {
      // Climbs above the root are kept, not dropped, so the caller can see them: "/a/../../b"
      // becomes "/../b".
      ++climbs;
    }
  }
  std::string out;
  out.reserve(decoded.size() + 1);
  for (size_t i = 0; i < climbs; ++i) out += "/..";
  for (std::string_view name : names) out.append(1, '/').append(name);
  // A trailing slash survives and an empty result becomes "/": "/a//b/" gives "/a/b/", and "/a/.."
  // gives "/".
  if (out.empty() || (!decoded.empty() && decoded.back() == '/')) out += '/';
  return out;
}

int PosText(std::string_view Needle, std::string_view Haystack) {
  auto up = [](std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
  };
  if (Needle.empty()) return 0;
  // Upper-casing maps one byte to one byte, so a position in the copy is also the position in
  // Haystack.
  size_t p = up(Haystack).find(up(Needle));
  return p == std::string::npos ? 0 : int(p) + 1;
}

std::string GetProgramPath() {
  char buf[PATH_MAX];
  // A count of 0 or less gives empty text, from which GetProgramDir makes ".".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

std::string GetProgramDir() {
  std::string path = GetProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string GetPluginsDir() { return GetProgramDir() + "/Plugins"; }

std::string GetDataDir() { return GetProgramDir() + "/Data"; }

std::string IncludeBackslash(const std::string& Text) {
  if (Text.empty() || Text.back() == '/') return Text;
  return Text + '/';
}

std::optional<std::string> LoadFileBytes(const std::string& Path) {
  struct stat st;
  // Errors other than absence must not look like a missing file, so they go on to fopen, which
  // throws below.
  if (stat(Path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) throw std::runtime_error("Nie można odczytać pliku " + Path + ": " + std::strerror(errno));
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) throw std::runtime_error("Nie można odczytać pliku " + Path + ": " + std::strerror(err));
  return data;
}

void SaveFileBytes(const std::string& Path, std::string_view Data) {
  // The new content goes to a file of its own that replaces the old one in one
  // rename, so a crash leaves the old settings or the new ones, never a cut
  // file. Module settings hold passwords, addresses and paths: the file is the
  // owner's alone.
  const std::string tmp = Path + ".tmp";
  // Removes the temporary file before throwing, so a failed save leaves the old file and no
  // leftover.
  auto fail = [&](int Err) {
    unlink(tmp.c_str());
    throw std::runtime_error("Nie można zapisać pliku " + Path + ": " + std::strerror(Err));
  };
  unlink(tmp.c_str());  // a crash's leftover would keep its own mode
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Nie można zapisać pliku " + Path + ": " + std::strerror(errno));
  int err = 0;
  while (!Data.empty() && !err) {
    // write may take only part of the data; the loop drops what was written and repeats, and
    // retries when a signal interrupts it.
    ssize_t n = write(fd, Data.data(), Data.size());
    if (n > 0)
      Data.remove_prefix(size_t(n));
    else if (!(n < 0 && errno == EINTR))
      err = n < 0 ? errno : EIO;
  }
  if (!err && fsync(fd) != 0) err = errno;
  // Some file systems report a write error only at close, so its result counts unless an earlier
  // error is already held.
  if (close(fd) != 0 && !err) err = errno;
  if (err) fail(err);
  if (rename(tmp.c_str(), Path.c_str()) != 0) fail(errno);
  // The rename itself must reach the disk too.
  const size_t slash = Path.rfind('/');
  int dir = open(slash == std::string::npos ? "." : Path.substr(0, slash + 1).c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// Replaces six byte values one for one, so the length stays the same. The text must be in a
// single-byte encoding, since UTF-8 sequences can contain these values too.
std::string WinToIso(std::string_view Text) {
  std::string out(Text);
  for (char& c : out) {
    switch (uint8_t(c)) {
      case 0xB9:
        c = char(0xB1);
        break;
      case 0xA5:
        c = char(0xA1);
        break;
      case 0x9C:
        c = char(0xB6);
        break;
      case 0x8C:
        c = char(0xA6);
        break;
      case 0x9F:
        c = char(0xBC);
        break;
      case 0x8F:
        c = char(0xAC);
        break;
      default:
        break;
    }
  }
  return out;
}

std::string Base64Decode(std::string_view Text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Characters outside the alphabet, "=" included, count as zero bits rather than as errors.
    return 0;
  };
  std::string out;
  // Only full groups of four are decoded; up to three characters left at the end are ignored.
  size_t groups = Text.size() / 4;
  out.reserve(groups * 3);
  for (size_t g = 0; g < groups; ++g) {
    const char* p = Text.data() + 4 * g;
    // Four 6-bit values make 24 bits: "TWFu" gives 19, 22, 5 and 46, or 0x4D616E, which is "Man".
    uint32_t v = uint32_t(value(p[0])) << 18 | uint32_t(value(p[1])) << 12 | uint32_t(value(p[2])) << 6 |
                 uint32_t(value(p[3]));
    out += char(v >> 16);
    // Padding shortens its group: "TQ==" gives the single byte "M". Decoding then goes on with the
    // next group.
    if (p[2] == '=') continue;
    out += char(v >> 8 & 0xFF);
    if (p[3] == '=') continue;
    out += char(v & 0xFF);
  }
  return out;
}
