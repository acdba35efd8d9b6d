/*
 * Turns a request path into a local file name and tests whether that name lies under the root.
 * MapDocument can leave a climbing ".." in its result, which FullPath then resolves. InsideRoot
 * compares text only, so it needs a resolved name: it would accept "/srv/../etc" under "/srv".
 */
#include "core/ctrlPaths.h"

#include <climits>

#include "moduleapi/ctrlRequestPath.h"

std::string MapDocument(std::string_view Root, std::string_view Path, bool* Climbs) {
  // The modules that guard paths compare the same normal form.
  std::string normal = NormalizeRequestPath(Path);
  // The character after ".." matters: "/../x" climbs, while "/..x" is an ordinary name.
  if (Climbs) *Climbs = normal.rfind("/..", 0) == 0 && (normal.size() == 3 || normal[3] == '/');
  return UrlDecode(Root) + normal;
}

std::string FullPath(std::string_view Path, std::string_view Cwd) {
  bool relative = Path.empty() || Path.front() != '/';
  size_t inputSize = (relative ? Cwd.size() + 1 : 0) + Path.size();
  bool trailing = inputSize > 1 && (Path.empty() || Path.back() == '/');

  std::string out;
  out.reserve(inputSize + 1);
  // Names are appended as "/name"; ".." takes the last one off again.
  auto add = [&out](std::string_view text) {
    while (!text.empty()) {
      size_t slash = text.find('/');
      std::string_view part = text.substr(0, slash);
      text.remove_prefix(slash == std::string_view::npos ? text.size() : slash + 1);
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        // With no name left to take off, the result stays at the top: "/../a" gives "/a".
        size_t last = out.rfind('/');
        out.resize(last == std::string::npos ? 0 : last);
        continue;
      }
      out += '/';
      out.append(part);
    }
  };
  // Cwd goes first, so a ".." in Path can remove its names: "../x" against "/srv/www" gives
  // "/srv/x".
  if (relative) add(Cwd);
  add(Path);
  if (out.empty() || trailing) out += '/';
  if (out.size() > PATH_MAX - 1) return std::string();
  return out;
}

bool InsideRoot(std::string_view FileName, std::string_view Root) {
  while (Root.size() > 1 && Root.back() == '/') Root.remove_suffix(1);
  // The separator test below would look at the "e" of "/etc" and refuse it.
  if (Root == "/") return !FileName.empty() && FileName.front() == '/';
  if (FileName.substr(0, Root.size()) != Root) return false;
  // Keeps "/srv/www2" out of "/srv/www".
  return FileName.size() == Root.size() || FileName[Root.size()] == '/';
}

std::vector<std::string> SplitDefaultDocuments(std::string_view Text) {
  std::vector<std::string> out;
  while (!Text.empty()) {
    size_t sep = Text.find(';');
    out.emplace_back(Text.substr(0, sep));
    Text.remove_prefix(sep == std::string_view::npos ? Text.size() : sep + 1);
  }
  return out;
}

std::string FileExtension(std::string_view Path) {
  size_t dot = Path.rfind('.');
  size_t slash = Path.rfind('/');
  // A dot in a folder name does not count: "/a.b/c" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  return std::string(Path.substr(dot));
}
