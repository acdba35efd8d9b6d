/*
 * Finds an embedded resource by exact name and returns its text with uniform line ends.
 */
#include "tools/ctrlResources.h"

#include <string_view>

// A strong definition elsewhere in the binary replaces this one; the null Name ends the search.
extern "C" __attribute__((weak)) const TResourceEntry ostrel_resource_table[] = {{nullptr, nullptr, 0}};

std::string LoadHtmlResource(const std::string& Name) {
  for (const TResourceEntry* e = ostrel_resource_table; e->Name; ++e) {
    if (Name != e->Name) continue;
    std::string_view data(reinterpret_cast<const char*>(e->Data), e->Size);
    std::string out;
    out.reserve(data.size() + data.size() / 16);
    size_t start = 0;
    while (start < data.size()) {
      size_t eol = data.find('\n', start);
      size_t end = eol == std::string_view::npos ? data.size() : eol;
      // A CR already before the LF is dropped, so CR LF input does not gain a second CR.
      size_t lineEnd = end > start && data[end - 1] == '\r' ? end - 1 : end;
      out.append(data.substr(start, lineEnd - start));
      out += "\r\n";
      start = eol == std::string_view::npos ? data.size() : eol + 1;
    }
    return out;
  }
  return std::string();
}
