// Date-times as the program's records and pages carry them, and the HTTP date.
#pragma once

#include <cstdint>
#include <string>

// Date-time: days since 30 December 1899, the fraction is the time of day.
using TDateTime = double;

constexpr TDateTime UNIX_EPOCH_DAYS = 25569.0;

TDateTime NowUTC();
TDateTime NowLocal();
TDateTime LocalToUTC(TDateTime X);
TDateTime UnixToLocal(int64_t Seconds);
TDateTime UnixToUTC(int64_t Seconds);
// Converts with the offset in force now: right for the present moment only.
std::string HttpDate(TDateTime Local);
// The same text from a UTC date-time: right for any date, whatever the season.
std::string HttpDateUTC(TDateTime Utc);
// Splits a date-time into its calendar parts (milliseconds dropped).
void DecodeDateTime(TDateTime X, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec);
