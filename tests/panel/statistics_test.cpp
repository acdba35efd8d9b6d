// The statistics arithmetic and the texts of the statistics list.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/ctrlStatistics.h"

namespace {
struct StatsTest : ::testing::Test {
  TServerStats s;
  void SetUp() override { ClearStats(s); }
};
}  // namespace

// A refresh takes the bytes since the one before as a delta and averages it with the delta kept in
// PrevSendDelta, so a burst fades over two refreshes. The averages divide the session's bytes by
// SessionTime instead.
TEST_F(StatsTest, RatesAreTheMeanOfTheLastTwoRefreshes) {
  s.SessionTime = 2;
  s.SessionSent = 1000;
  RefreshRates(s, 0);
  EXPECT_EQ(s.SendRate, 500u);  // (1000 + 0) / 2
  EXPECT_EQ(s.PrevSendDelta, 1000u);
  EXPECT_EQ(s.AvgSendRate, 500u);
  s.SessionSent = 1200;
  s.SessionReceived = 30;
  s.SessionTime = 3;
  RefreshRates(s, 0);
  EXPECT_EQ(s.SendRate, 600u);  // (200 + 1000) / 2
  EXPECT_EQ(s.MaxSendRate, 600u);
  // Receiving keeps a delta of its own: (30 + 0) / 2 = 15, while the average is 30 bytes over 3
  // seconds.
  EXPECT_EQ(s.ReceiveRate, 15u);
  EXPECT_EQ(s.AvgReceiveRate, 10u);
  s.SessionTime = 4;
  RefreshRates(s, 0);
  EXPECT_EQ(s.SendRate, 100u);  // (0 + 200) / 2
  EXPECT_EQ(s.MaxSendRate, 600u);
}

TEST_F(StatsTest, RateSumWrapsIn32BitsAndNoTimeMeansNoAverage) {
  s.PrevSendDelta = 0xFFFFFFFF;
  s.SessionSent = 3;
  RefreshRates(s, 0);
  EXPECT_EQ(s.SendRate, 1u);  // (3 + 0xFFFFFFFF) wraps to 2
  // SessionTime is still 0 here, so the average must stay 0 instead of dividing by it.
  EXPECT_EQ(s.AvgSendRate, 0u);
}

TEST_F(StatsTest, ConnectionsAndTheirMaximumComeFromTheRefresh) {
  RefreshRates(s, 3);
  RefreshRates(s, 1);
  EXPECT_EQ(s.Connections, 1u);
  EXPECT_EQ(s.MaxConnections, 3u);
}

TEST_F(StatsTest, ClockAndSessionReset) {
  // The first tick brings the session to 1, level with this maximum; the second passes it and
  // raises it to 2.
  s.MaxSessionTime = 1;
  StatsTick(s);
  StatsTick(s);
  EXPECT_EQ(s.TotalTime, 2u);
  EXPECT_EQ(s.MaxSessionTime, 2u);
  s.SessionSent = 5;
  s.TotalSent = 5;
  s.MaxSendRate = 9;
  ResetSession(s);
  EXPECT_EQ(s.SessionTime, 0u);
  EXPECT_EQ(s.SessionSent, 0u);
  EXPECT_EQ(s.TotalSent, 5u);
  EXPECT_EQ(s.MaxSendRate, 9u);
  EXPECT_EQ(s.MaxSessionTime, 2u);
}

TEST_F(StatsTest, ClearedWhileRunningThenOneTickShowsOneSecond) {
  s.SessionTime = 500;
  s.SessionSent = 100000;
  // If the clear left PrevSent at 90000, the 300 bytes below would give a wrapped delta; from 0
  // the rate is (300 + 0) / 2 = 150.
  s.PrevSent = 90000;
  ClearStats(s);
  StatsTick(s);
  s.SessionSent = 300;  // bytes since the clear
  RefreshRates(s, 0);
  TStatsList list;
  EXPECT_EQ(list.CellText(s, 1, 0, 1), "00:00:01 ");
  EXPECT_EQ(s.SendRate, 150u);  // from zero, not from the old counters
}

TEST_F(StatsTest, ListShowsEveryRowWithItsTexts) {
  TStatsList list;
  list.DecimalSeparator = ",";
  // The address of 40 digits is cut to 30, and the one with colons gets brackets that keep it
  // apart from the port.
  list.SetAddresses({"host", "192.0.2.2", std::string(40, '9'), "fe80::1"}, "8080");
  // 90061 seconds are 25 * 3600 + 60 + 1; the hours run past 24 and do not turn into days.
  s.SessionTime = 90061;
  s.TotalSent = 1500000;
  s.Errors404 = 3;
  SetShort(s.LastConnection, "127.0.0.1");
  EXPECT_EQ(list.ChildCount(0), 4);
  EXPECT_EQ(list.CellText(s, 0, -1, 0), "Adresy serwera");
  EXPECT_EQ(list.CellText(s, 0, -1, 1), "");
  EXPECT_EQ(list.CellText(s, 0, 0, 0), "http://host:8080/");
  EXPECT_EQ(list.CellText(s, 0, 1, 0), "http://192.0.2.2:8080/");
  EXPECT_EQ(list.CellText(s, 0, 2, 0), "http://" + std::string(30, '9') + ":8080/");
  EXPECT_EQ(list.CellText(s, 0, 3, 0), "http://[fe80::1]:8080/");
  EXPECT_EQ(list.CellText(s, 0, 0, 1), "");
  struct Case {
    int group, child;
    const char *name, *value;
  } cases[] = {
      {1, 0, "Długość sesji", "25:01:01 "},
      {2, 2, "Ostatnie połączenie", "127.0.0.1 "},
      {3, 0, "Wysyłanie", "0,00 KB/s "},
      {3, 8, "Dane wysłane", "1,43 MB "},
      {3, 9, "Dane pobrane", "0,00 KB "},
      {4, 4, "Metody pozostałe", "0 "},
      {5, 3, "Błąd 404", "3 "},
      {5, 5, "Błąd 501", "0 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.CellText(s, c.group, c.child, 0), c.name);
    EXPECT_EQ(list.CellText(s, c.group, c.child, 1), c.value);
  }
  // In each group the last row has a name and the one after it gives an empty text, so a row added
  // to a group changes its count here.
  int counts[] = {4, 3, 3, 10, 5, 6};
  for (int g = 0; g < STATS_GROUPS; ++g) {
    EXPECT_EQ(list.ChildCount(g), counts[g]);
    EXPECT_FALSE(list.CellText(s, g, counts[g] - 1, 0).empty());
    EXPECT_EQ(list.CellText(s, g, counts[g], 0), "");
  }
  EXPECT_TRUE(TStatsList::Expanded(1) && TStatsList::Expanded(2) && !TStatsList::Expanded(3));
}

TEST(EventLabels, CountAndSizeArePadded) {
  EXPECT_EQ(EventCountText(12), "• zawiera     12 zdarzeń;");
  // 1596 / 1024 = 1.5586, rounded to two decimals.
  EXPECT_EQ(EventSizeText(1596, ","), "• zajmuje      1,56 KB.");
}
