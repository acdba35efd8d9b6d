/*
 * Finds a content type by looking an extension up in a map built from the system list, then in
 * fixed comparisons. Both public functions first reduce the extension to lower case without its
 * dot, the form of the map's keys, so ".JPG" and "jpg" meet the same entry.
 */
#include "platform/ctrlMime.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "tools/ctrlAsciiText.h"

namespace {

std::string_view NoDot(std::string_view Ext) {
  if (!Ext.empty() && Ext.front() == '.') Ext.remove_prefix(1);
  return Ext;
}

// Extension (lower case, no dot) to type, from the system list; the first
// mention of an extension wins.
const std::unordered_map<std::string, std::string>& SystemTypes() {
  // Built at the first lookup and kept, so later edits of the list go unseen; an unreadable list
  // leaves the map empty and the fallback decides.
  static const std::unordered_map<std::string, std::string> types = [] {
    std::unordered_map<std::string, std::string> m;
    std::ifstream in("/etc/mime.types");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string type, ext;
      // "image/jpeg jpeg jpg" adds two entries; a type without extensions adds none.
      if (!(words >> type)) continue;
      while (words >> ext) m.emplace(LowerCase(ext), type);
    }
    return m;
  }();
  return types;
}

}  // namespace

std::string FallbackMimeType(std::string_view Ext) {
  std::string e = LowerCase(NoDot(Ext));
  if (e == "htm" || e == "html") return "text/html";
  if (e == "gif") return "image/gif";
  if (e == "bmp") return "image/bmp";
  if (e == "jpg" || e == "jpeg") return "image/jpeg";
  if (e == "txt") return "text/plain";
  return "application/binary";
}

std::string MimeType(std::string_view Ext) {
  std::string e = LowerCase(NoDot(Ext));
  if (!e.empty()) {
    const auto& sys = SystemTypes();
    auto it = sys.find(e);
    if (it != sys.end() && !it->second.empty()) return it->second;
  }
  return FallbackMimeType(e);
}
