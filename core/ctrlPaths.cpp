#include "core/ctrlPaths.h"

#include <climits>

#include "core/tools/ctrlTools.h"

std::string MapDocument(std::string_view Root, std::string_view Path) {
  std::string joined(Root);
  if (Path.empty() || Path.front() != '/') joined += '/';
  joined.append(Path);
  return UrlDecode(joined);
}

std::string FullPath(std::string_view Path, std::string_view Cwd) {
  std::string in;
  if (Path.empty() || Path.front() != '/') {
    in.assign(Cwd);
    in += '/';
  }
  in.append(Path);
  bool trailing = in.size() > 1 && in.back() == '/';

  std::vector<std::string_view> parts;
  std::string_view rest(in);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out.append(p);
  }
  if (out.empty() || trailing) out += '/';
  if (out.size() > PATH_MAX - 1) return std::string();
  return out;
}

bool InsideRoot(std::string_view FileName, std::string_view Root) {
  while (Root.size() > 1 && Root.back() == '/') Root.remove_suffix(1);
  if (Root == "/") return !FileName.empty() && FileName.front() == '/';
  if (FileName.substr(0, Root.size()) != Root) return false;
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
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  return std::string(Path.substr(dot));
}
