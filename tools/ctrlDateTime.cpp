/*
 * Keeps time as a count of days in a double and converts it from the system clock, to calendar
 * parts and to HTTP date text. Splitting and printing first round to whole milliseconds, then part
 * days from time of day with floor division. The calendar arithmetic counts days from 1970, so
 * UNIX_EPOCH_DAYS is added or removed at each crossing. Local time takes its zone offset from the
 * C library.
 */
#include "tools/ctrlDateTime.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char kDayNames[] = "MonTueWedThuFriSatSun";
const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day last: February 2024 counts in year 2023.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Days since 1 March: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Leap days are taken out before dividing by 365, or the last day of a leap year would land in
  // the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Plain division rounds toward zero; a = -1 ms must fall in day -1, not day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The offset east of UTC in force now, in days.
double LocalOffsetDays() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  return double(lt.tm_gmtoff) / 86400.0;
}

}  // namespace

TDateTime NowUTC() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return UNIX_EPOCH_DAYS + (double(ts.tv_sec) + double(ts.tv_nsec / 1000000) / 1000.0) / 86400.0;
}

TDateTime NowLocal() { return NowUTC() + LocalOffsetDays(); }

TDateTime LocalToUTC(TDateTime X) { return X - LocalOffsetDays(); }

TDateTime UnixToLocal(int64_t Seconds) {
  time_t t = time_t(Seconds);
  struct tm lt;
  // The offset is the one in force at that instant, so a summer date stays right when read in
  // winter.
  localtime_r(&t, &lt);
  return UNIX_EPOCH_DAYS + double(Seconds + lt.tm_gmtoff) / 86400.0;
}

void DecodeDateTime(TDateTime X, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec) {
  // Rounding first keeps a double just under a full second from showing the second before.
  int64_t ms = llround(X * double(kMsPerDay));
  int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t inDay = ms - days * kMsPerDay;
  CivilFromDays(days - int64_t(UNIX_EPOCH_DAYS), Year, Month, Day);
  int64_t secs = inDay / 1000;
  Hour = int(secs / 3600);
  Min = int(secs / 60 % 60);
  Sec = int(secs % 60);
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec) {
  int64_t days = DaysFromCivil(Year, unsigned(Month), unsigned(Day)) + int64_t(UNIX_EPOCH_DAYS);
  return double(days) + double(Hour * 3600 + Min * 60 + Sec) / 86400.0;
}

TDateTime UnixToUTC(int64_t Seconds) { return UNIX_EPOCH_DAYS + double(Seconds) / 86400.0; }

std::string HttpDate(TDateTime Local) { return HttpDateUTC(LocalToUTC(Local)); }

std::string HttpDateUTC(TDateTime u) {
  int y, mo, d, h, mi, s;
  DecodeDateTime(u, y, mo, d, h, mi, s);
  // The weekday comes from the same rounded instant as the printed date.
  int64_t days = FloorDiv(llround(u * double(kMsPerDay)), kMsPerDay);
  // Day 0 was a Saturday: (0 - 2) % 7 + 7 = 5, the index of Sat.
  int w = int(((days - 2) % 7 + 7) % 7);
  char buf[64];
  // The digit writer below handles only 0 to 99 per pair, so other years go through printf.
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
  two(buf + 12, y / 100);
  two(buf + 14, y % 100);
  buf[16] = ' ';
  two(buf + 17, h);
  buf[19] = ':';
  two(buf + 20, mi);
  buf[22] = ':';
  two(buf + 23, s);
  return std::string(buf, 25);
}
