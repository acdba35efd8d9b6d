// A listing page split into its rows, as the item template lays them out.
#pragma once

#include <regex>
#include <string>
#include <vector>

struct TRow {
  std::string Style, Addr, Name, Size, Date, Type;
};

struct TPage {
  int Action = 0;
  std::string Html;
  std::vector<TRow> Rows;
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const TRow& r : Rows) out.push_back(r.Name);
    return out;
  }
  bool Has(const std::string& Text) const { return Html.find(Text) != std::string::npos; }
};

// The rows as the item template lays them out.
inline std::vector<TRow> ParseRows(const std::string& Html) {
  static const std::regex row(
      "<td class=\"(t[df][12])\" width=\"100%\"><a href=\"([^\"]*)\">(.*)</a></td>\r\n"
      "<td class=\"t[df][12]\" width=\"80\" align=\"right\">(.*)</td>\r\n"
      "<td class=\"t[df][12]\" width=\"130\">(.*)</td>\r\n"
      "<td class=\"t[df][12]\" width=\"180\">(.*)</td>\r\n");
  std::vector<TRow> rows;
  for (auto it = std::sregex_iterator(Html.begin(), Html.end(), row); it != std::sregex_iterator(); ++it)
    rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5], (*it)[6]});
  return rows;
}

// The number of rows, without parsing them: for pages of thousands.
inline size_t CountRows(const std::string& Html) {
  size_t n = 0;
  for (size_t at = 0; (at = Html.find("\" width=\"100%\"><a href=\"", at)) != std::string::npos; ++at) ++n;
  return n;
}

using V = std::vector<std::string>;
