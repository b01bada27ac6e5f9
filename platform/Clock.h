// Dates, times and the local time zone.
//
// The program keeps a moment as a TDateTime: a double counting days since
// 30 December 1899, the fraction being the time of day. Local times come
// from the C library (localtime_r, tm_gmtoff).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace rp::platform {

using TDateTime = double;

struct DateParts {
  int year = 1899, month = 12, day = 30;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Day count of a calendar date (no validation beyond the arithmetic).
TDateTime EncodeDateTime(const DateParts& p);
// The calendar fields of a day count, the time of day rounded to the
// nearest millisecond (a day fraction is rarely exact: 02:20:38 may be
// stored a hair below it). The one conversion every display of a date uses.
DateParts DecodeDateTime(TDateTime t);
// True for a real calendar date and time of day.
bool IsValidDate(int year, int month, int day);

// The clock seam: an environment carries one, tests give it a fixed clock.
class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the Unix epoch (UTC), with milliseconds.
  virtual double UnixTime() = 0;
  // Offset of local time east of UTC, in minutes, at the given Unix time.
  virtual int UtcOffsetMinutes(double unix_time) = 0;
};

// The clock of the machine: the entry points build their environment with
// it. Everything else reads the clock it is given.
Clock& SystemClock();

// Readings of a clock: the current local date and time, the current UTC
// date and time, the time-zone bias of now (-(minutes east of UTC), so
// UTC = local + bias), and the milliseconds since midnight of the current
// UTC day (0 to 86,399,999).
TDateTime Now(Clock& clock);
TDateTime NowUtc(Clock& clock);
int TimeZoneBiasMinutes(Clock& clock);
int64_t MillisecondsSinceUtcMidnight(Clock& clock);
// Monotonic milliseconds, for time-outs.
int64_t TickCountMs();

// Offset of local time east of UTC, in minutes, in force at a moment given
// as UTC, or as local time (the offset of that local time's moment), in the
// zone of clock.
int UtcOffsetMinutesAtUtc(Clock& clock, TDateTime utc);
int UtcOffsetMinutesAtLocal(Clock& clock, TDateTime local);
// A UTC moment as local time, with the offset in force at that moment (so a
// winter date read in summer keeps its winter offset).
TDateTime UtcToLocal(Clock& clock, TDateTime utc);

// Conversions between a Unix time and a TDateTime (both in the same zone).
TDateTime UnixToDateTime(double unix_time);
double DateTimeToUnix(TDateTime t);

// "YYYY-MM-DD HH:MM:SS" (and "YYYY-MM-DDTHH:MM:SS" with iso = true).
std::string FormatDateTime(TDateTime t, bool iso = false);
// The same, appended to out (no allocation when out has room).
void AppendDateTime(std::string& out, TDateTime t, bool iso = false);

}  // namespace rp::platform
