// The statistics page without its window: the clock, the derived rates and the
// text of every cell of the statistics list, made when a view asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ctrlStats.h"

// One second of a running server.
void StatsTick(TServerStats& Stats);
// At the server's start: the session counters from zero, totals kept.
void ResetSession(TServerStats& Stats);
void ClearStats(TServerStats& Stats);
// The derived fields of a refresh. The rates are per refresh, not per second:
// the mean of this refresh's difference and the previous one's.
void RefreshRates(TServerStats& Stats, uint32_t ClientCount);

constexpr int STATS_GROUPS = 6;

// The statistics list: six groups, each with its children.
class TStatsList {
 public:
  // The host name first, then the local IP addresses; each cut to 30 bytes.
  void SetAddresses(std::vector<std::string> HostAndAddresses);
  const std::vector<std::string>& Addresses() const { return FAddresses; }

  // Child counts are fixed when the addresses are rebuilt.
  int ChildCount(int Group) const { return FChildren[Group]; }
  static std::string Caption(int Group);
  static bool Expanded(int Group) { return Group == 1 || Group == 2; }
  // Column 0 "Właściwość", column 1 "Wartość"; Child -1 is the group row. Empty
  // where no rule gives a text.
  std::string CellText(const TServerStats& Stats, int Group, int Child, int Column) const;

  std::string DecimalSeparator = ".";

 private:
  std::vector<std::string> FAddresses;
  int FChildren[STATS_GROUPS] = {0, 3, 3, 10, 5, 6};
};

// "• zawiera %6d zdarzeń;" and "• zajmuje %12s." of the events page.
std::string EventCountText(int64_t Count);
std::string EventSizeText(int64_t Size, const std::string& Separator);
