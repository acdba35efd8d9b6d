/*
 * Keeps the server's time counters, derives transfer rates from its byte counters and turns the
 * record into the texts of the statistics and events pages. The clock calls TimerTimer, which
 * counts the second and, while one of those two pages is selected, goes on to RefreshStats. That
 * updates the derived fields and the log labels and only then notifies the listeners, who fetch
 * cell texts through CellText. The Prev fields of the record carry state from one refresh to the
 * next, so the rates depend on how often a refresh runs.
 */
#include "panel/ctrlStatistics.h"

#include <cstdio>
#include <cstring>

#include "eventlog/Events.h"
#include "panel/ctrlFrontEnd.h"
#include "panel/ctrlText.h"

namespace {
constexpr int PAGE_STATS = 8;
constexpr int PAGE_EVENTS = 9;
}  // namespace

// One call stands for one second, so this must run exactly once per clock tick.
void StatsTick(TServerStats& Stats) {
  ++Stats.TotalTime;
  ++Stats.SessionTime;
  if (Stats.SessionTime > Stats.MaxSessionTime) Stats.MaxSessionTime = Stats.SessionTime;
}

// The Prev fields have to go to zero together with the session counters. If PrevSent stayed at
// 1000 while SessionSent restarted at 0, the next difference would wrap to 4294966296 and leave a
// huge value in MaxSendRate.
void ResetSession(TServerStats& Stats) {
  Stats.SessionTime = 0;
  Stats.SessionSent = 0;
  Stats.SessionReceived = 0;
  Stats.PrevSent = 0;
  Stats.PrevReceived = 0;
  Stats.PrevSendDelta = 0;
  Stats.PrevReceiveDelta = 0;
}

void ClearStats(TServerStats& Stats) { std::memset(&Stats, 0, sizeof Stats); }

namespace {
// One direction of a refresh; every sum wraps in 32 bits.
void Rate(uint32_t Session, TUInt32& Prev, TUInt32& PrevDelta, TUInt32& RateNow, TUInt32& Avg, TUInt32& Max,
          uint32_t SessionTime) {
  uint32_t d = Session - Prev;
  RateNow = uint32_t(d + PrevDelta) >> 1;
  PrevDelta = d;
  Prev = Session;
  Avg = SessionTime > 0 ? Session / SessionTime : 0;
  if (RateNow > Max) Max = uint32_t(RateNow);
}
}  // namespace

// Each call moves the Prev fields on, so the first refresh after a pause measures everything
// transferred during that pause.
void RefreshRates(TServerStats& S, uint32_t ClientCount) {
  Rate(S.SessionSent, S.PrevSent, S.PrevSendDelta, S.SendRate, S.AvgSendRate, S.MaxSendRate, S.SessionTime);
  Rate(S.SessionReceived, S.PrevReceived, S.PrevReceiveDelta, S.ReceiveRate, S.AvgReceiveRate,
       S.MaxReceiveRate, S.SessionTime);
  S.Connections = ClientCount;
  if (S.Connections > S.MaxConnections) S.MaxConnections = S.Connections;
}

void TStatsList::SetAddresses(std::vector<std::string> HostAndAddresses, std::string Port) {
  FPort = std::move(Port);
  for (auto& a : HostAndAddresses) a.resize(Utf8Cut(a, 30));
  FAddresses = std::move(HostAndAddresses);
  // Group 0 is the one group whose child count varies; it must follow FAddresses.
  FChildren[0] = int(FAddresses.size());
}

std::string TStatsList::Caption(int Group) {
  static const char* const kCaptions[STATS_GROUPS] = {"Adresy serwera", "Czas pracy", "Połączenia",
                                                      "Transfer",       "Żądania",    "Błędy"};
  return Group >= 0 && Group < STATS_GROUPS ? kCaptions[Group] : "";
}

// The rows built for groups 1 to 5 must match the counts in FChildren (3, 3, 10, 5, 6): a row
// added here alone is not reached by a view that goes by ChildCount.
std::string TStatsList::CellText(const TServerStats& S, int Group, int Child, int Column) const {
  if (Group < 0 || Group >= STATS_GROUPS) return "";
  if (Child < 0) return Column == 0 ? Caption(Group) : "";
  if (Group == 0) {
    if (Child >= int(FAddresses.size())) return "";
    return Column == 0 ? HttpUrl(FAddresses[Child], FPort) : "";
  }
  const std::string& sep = DecimalSeparator;
  auto number = [](uint32_t v) { return std::to_string(v); };
  struct TRow {
    const char* Name;
    std::string Value;
  };
  std::vector<TRow> rows;
  switch (Group) {
    case 1:
      rows = {{"Długość sesji", FormatDuration(S.SessionTime)},
              {"Maks. długość sesji", FormatDuration(S.MaxSessionTime)},
              {"Całkowity czas pracy", FormatDuration(S.TotalTime)}};
      break;
    case 2:
      rows = {{"Aktualne połączenia", number(S.Connections)},
              {"Maks. ilość połączeń", number(S.MaxConnections)},
              {"Ostatnie połączenie", GetShort(S.LastConnection)}};
      break;
    case 3:
      rows = {{"Wysyłanie", FormatRate(S.SendRate, sep)},
              {"Przyjmowanie", FormatRate(S.ReceiveRate, sep)},
              {"Śr. wysyłanie", FormatRate(S.AvgSendRate, sep)},
              {"Śr. przyjmowanie", FormatRate(S.AvgReceiveRate, sep)},
              {"Maks. wysyłanie", FormatRate(S.MaxSendRate, sep)},
              {"Maks. przyjmowanie", FormatRate(S.MaxReceiveRate, sep)},
              {"Wysłano w sesji", FormatSize(S.SessionSent, sep)},
              {"Pobrano w sesji", FormatSize(S.SessionReceived, sep)},
              {"Dane wysłane", FormatSize(S.TotalSent, sep)},
              {"Dane pobrane", FormatSize(S.TotalReceived, sep)}};
      break;
    case 4:
      rows = {{"Suma żądań", number(S.Requests)},
              {"Metoda GET", number(S.GetRequests)},
              {"Metoda POST", number(S.PostRequests)},
              {"Metoda HEAD", number(S.HeadRequests)},
              {"Metody pozostałe", number(S.OtherRequests)}};
      break;
    case 5:
      rows = {{"Suma błędów", number(S.Errors)}, {"Błąd 401", number(S.Errors401)},
              {"Błąd 403", number(S.Errors403)}, {"Błąd 404", number(S.Errors404)},
              {"Błąd 500", number(S.Errors500)}, {"Błąd 501", number(S.Errors501)}};
      break;
  }
  if (Child >= int(rows.size())) return "";
  // Every value is followed by one blank.
  return Column == 0 ? rows[Child].Name : rows[Child].Value + " ";
}

std::string EventCountText(int64_t Count) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "• zawiera %6lld zdarzeń;", static_cast<long long>(Count));
  return buf;
}

// A negative size counts as 0, since the unsigned cast would make it enormous. The width of 12
// counts bytes, so "0.00 KB" gets five leading blanks.
std::string EventSizeText(int64_t Size, const std::string& Separator) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "• zajmuje %12s.",
                FormatSize(uint64_t(Size < 0 ? 0 : Size), Separator).c_str());
  return buf;
}

// Nothing is refreshed here: the labels stay empty until the first RefreshStats, and the addresses
// until one with RebuildAddresses.
TStatistics::TStatistics(std::function<int()> ClientCount, std::function<TAddressList()> Addresses,
                         const TEventLog& Log)
    : FClientCount(std::move(ClientCount)), FAddressList(std::move(Addresses)), FLog(Log) {
  FList.DecimalSeparator = UserDecimalSeparator();
}

void TStatistics::TimerTimer() {
  // Counted before the refresh, so the averages divide by a session time that includes this
  // second.
  StatsTick(FStats);
  if (FMenuIndex == PAGE_STATS || FMenuIndex == PAGE_EVENTS) RefreshStats(false);
}

void TStatistics::RefreshStats(bool RebuildAddresses) {
  if (RebuildAddresses) {
    auto [hosts, port] = FAddressList();
    FList.SetAddresses(std::move(hosts), std::move(port));
  }
  RefreshRates(FStats, uint32_t(FClientCount()));
  FEventCount = EventCountText(FLog.EventLogCount());
  FEventSize = EventSizeText(FLog.EventLogSize(), FList.DecimalSeparator);
  Changed.Notify();
}

// The refresh puts the live client count back into Connections and MaxConnections at once. The log
// labels come from FLog and are not cleared.
void TStatistics::ClearStats() {
  ::ClearStats(FStats);
  RefreshStats(false);
}

void TStatistics::SetMenuIndex(int Index) {
  FMenuIndex = Index < 0 ? 0 : Index;
  if (FMenuIndex == PAGE_STATS || FMenuIndex == PAGE_EVENTS) RefreshStats(false);
}
