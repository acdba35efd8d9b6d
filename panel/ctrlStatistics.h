// The statistics page without its window: the clock, the derived rates and the
// text of every cell of the statistics list, made when a view asks for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/ctrlStats.h"
#include "panel/ctrlObserver.h"

class TEventLog;

// One second of a running server.
void StatsTick(TServerStats& Stats);
// At the server's start: the session counters from zero, totals kept.
void ResetSession(TServerStats& Stats);
void ClearStats(TServerStats& Stats);
// The derived fields of a refresh. The rates are per refresh, not per second:
// the mean of this refresh's difference and the previous one's.
void RefreshRates(TServerStats& Stats, uint32_t ClientCount);

constexpr int STATS_GROUPS = 6;

// The statistics list: six groups, each with its children. A view asks for a
// cell's text when it paints it.
class TStatsList {
 public:
  // The host name first, then the local IP addresses; each cut to 30 bytes.
  // Each is shown as the address a browser takes, with Port.
  void SetAddresses(std::vector<std::string> HostAndAddresses, std::string Port = "80");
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
  std::string FPort;
  int FChildren[STATS_GROUPS] = {0, 3, 3, 10, 5, 6};
};

// "• zawiera %6d zdarzeń;" and "• zajmuje %12s." of the events page.
std::string EventCountText(int64_t Count);
std::string EventSizeText(int64_t Size, const std::string& Separator);

// The panel's statistics: the record, the clock, the refresh and the two event
// log labels of the "Zdarzenia" page.
class TStatistics {
 public:
  // ClientCount tells how many clients the server has now; Addresses the hosts
  // and the port of the list of addresses. Log must outlive the statistics.
  using TAddressList = std::pair<std::vector<std::string>, std::string>;
  TStatistics(std::function<int()> ClientCount, std::function<TAddressList()> Addresses,
              const TEventLog& Log);

  TServerStats& Stats() { return FStats; }
  const TServerStats& Stats() const { return FStats; }
  const TStatsList& List() const { return FList; }
  // "• zawiera %6d zdarzeń;" and "• zajmuje %12s." as of the last refresh.
  const std::string& EventCountLabel() const { return FEventCount; }
  const std::string& EventSizeLabel() const { return FEventSize; }

  // The clock, every second while the server runs: the time counters, and a
  // refresh while the statistics or the events page is shown.
  void TimerTimer();
  // The derived fields, the labels, then Changed. With RebuildAddresses the
  // list of local addresses is made again.
  void RefreshStats(bool RebuildAddresses);
  // All 167 bytes zeroed (also while the server runs), then a refresh.
  void ClearStats();

  // The panel's page (the menu entry): entry 8 or 9 refreshes now and on each
  // clock tick.
  void SetMenuIndex(int Index);
  int MenuIndex() const { return FMenuIndex; }

  // The user's decimal separator for the sizes and rates.
  void SetDecimalSeparator(std::string Separator) { FList.DecimalSeparator = std::move(Separator); }

  // After every refresh. Listeners run inside the clock's reactor callback:
  // they repaint, nothing modal.
  TObserverList<> Changed;

 private:
  const std::function<int()> FClientCount;
  const std::function<TAddressList()> FAddressList;
  const TEventLog& FLog;
  TServerStats FStats{};
  TStatsList FList;
  std::string FEventCount, FEventSize;
  int FMenuIndex = 0;
};
