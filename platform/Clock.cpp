/*
 * Converts between calendar fields, Unix seconds and TDateTime day counts through a day number
 * relative to 1970-01-01, and formats the result. DaysFromCivil and CivilFromDays are inverses,
 * and kEpoch1899 shifts their day numbers to the 1899-12-30 origin. The machine clock reads
 * gettimeofday and the C library's local offset. Every other reading goes through the Clock it is
 * handed, so a fixed clock controls every result.
 */
#include "platform/Clock.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace rp::platform {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) to a date, the classic formula.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so the leap day falls last, which puts January and February in
  // the previous year. For 1970-01-01, y becomes 1969, doy 306 and doe 135080, and 4*146097 +
  // 135080 - 719468 gives 0.
  y -= m <= 2;
  // era is the 400-year cycle of 146097 days; subtracting 399 first makes the division round down
  // for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

// Inverse of DaysFromCivil: splits a day number relative to 1970-01-01 into year, month and day.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yy + (*m <= 2));
}

// DaysFromCivil(1899, 12, 30) is -25569, so a TDateTime is the 1970-based day number plus 25569.
const int64_t kEpoch1899 = DaysFromCivil(1899, 12, 30);  // relative to 1970

class SystemClockImpl : public Clock {
 public:
  double UnixTime() override {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
  }
  int UtcOffsetMinutes(double unix_time) override {
    // tm_gmtoff holds seconds east of UTC for the whole second that contains unix_time; dividing
    // by 60 gives minutes, so 7200 becomes 120.
    time_t t = static_cast<time_t>(std::floor(unix_time));
    struct tm tmv;
    localtime_r(&t, &tmv);
    return static_cast<int>(tmv.tm_gmtoff / 60);
  }
};

}  // namespace

TDateTime EncodeDateTime(const DateParts& p) {
  int64_t days =
      DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
      kEpoch1899;
  // frac is the share of a 24-hour day: 06:00 gives 21600000 / 86400000 = 0.25.
  double frac = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.msec) / 86400000.0;
  // Before 1899-12-30 the fraction counts away from zero, as the classic
  // encoding does: -1.25 is 1899-12-29 06:00.
  return days >= 0 ? days + frac : days - frac;
}

DateParts DecodeDateTime(TDateTime t) {
  DateParts p;
  double whole = std::trunc(t);
  // trunc keeps the day part toward zero and fabs makes the time positive, which undoes
  // EncodeDateTime's sign rule: -1.25 gives days -1 and frac 0.25.
  double frac = std::fabs(t - whole);
  int64_t ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  int64_t days = static_cast<int64_t>(whole);
  // Rounding can reach a full day, as when 23:59:59.9996 rounds to 86400000 ms; the carry then
  // moves the day one further from zero, in the direction of the sign.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += t >= 0 ? 1 : -1;
  }
  CivilFromDays(days + kEpoch1899, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // February gets 29 days in Gregorian leap years, so 2000 qualifies and 1900 does not.
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dim = kDays[month - 1];
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) dim = 29;
  return day <= dim;
}

Clock& SystemClock() {
  static SystemClockImpl c;
  return c;
}

TDateTime UnixToDateTime(double unix_time) {
  // Both conversions scale by 86400 seconds a day and shift by 25569 days, so Unix time 0 gives
  // 25569.0, which is 1970-01-01 00:00.
  return unix_time / 86400.0 - kEpoch1899;
}
double DateTimeToUnix(TDateTime t) {
  return (t + kEpoch1899) * 86400.0;
}

int UtcOffsetMinutesAtUtc(Clock& clock, TDateTime utc) {
  return clock.UtcOffsetMinutes(DateTimeToUnix(utc));
}

int UtcOffsetMinutesAtLocal(Clock& clock, TDateTime local) {
  // The local time read as UTC is off by at most the offset; the offset at
  // the moment that correction gives is the one in force (an hour that a
  // change of offset skips or repeats takes the offset after the change).
  const double u = DateTimeToUnix(local);
  // At UTC+2 with no change nearby, local 12:00 read as UTC gives offset 120; u minus 7200 s is
  // 10:00 UTC, whose offset is again 120.
  return clock.UtcOffsetMinutes(u - clock.UtcOffsetMinutes(u) * 60.0);
}

TDateTime UtcToLocal(Clock& clock, TDateTime utc) {
  // Minutes divided by 1440 give days, so +120 adds about 0.0833.
  return utc + UtcOffsetMinutesAtUtc(clock, utc) / 1440.0;
}

TDateTime Now(Clock& clock) {
  double u = clock.UnixTime();
  // The offset is added before converting, so the result is local wall time counted in days;
  // NowUtc leaves it out.
  return UnixToDateTime(u + clock.UtcOffsetMinutes(u) * 60.0);
}

TDateTime NowUtc(Clock& clock) {
  return UnixToDateTime(clock.UnixTime());
}

int TimeZoneBiasMinutes(Clock& clock) {
  // The sign is flipped: at UTC+2 the offset 120 gives a bias of -120.
  return -clock.UtcOffsetMinutes(clock.UnixTime());
}

int64_t MillisecondsSinceUtcMidnight(Clock& clock) {
  auto ms = static_cast<int64_t>(clock.UnixTime() * 1000.0);
  // Unix time counts every day as 86400 s, so the remainder after whole days is the time into the
  // current UTC day.
  return ms % 86400000;
}

int64_t TickCountMs() {
  // steady_clock never goes back when the wall clock is set; its epoch is arbitrary, so only
  // differences between readings mean anything.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AppendDateTime(std::string& out, TDateTime t, bool iso) {
  const DateParts p = DecodeDateTime(t);
  // Each field must fit its width in the 19-character form: the year 0..9999 in four digits and
  // the rest 0..99 in two.
  if (p.year < 0 || p.year > 9999 || p.month < 0 || p.month > 99 || p.day < 0 || p.day > 99 ||
      p.hour < 0 || p.hour > 99 || p.minute < 0 || p.minute > 99 || p.second < 0 || p.second > 99) {
    // A field that does not take exactly its digits (a date from a damaged
    // value): the printf form ("-001", "12345").
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", p.year, p.month,
                                p.day, iso ? 'T' : ' ', p.hour, p.minute, p.second);
    // A negative snprintf result appends nothing.
    out.append(buf, static_cast<size_t>(std::max(n, 0)));
    return;
  }
  auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  char buf[19];
  // The year goes out as two pairs, so 2024 writes "20" then "24", and 987 becomes "09" and "87",
  // giving "0987".
  two(buf, p.year / 100);
  two(buf + 2, p.year % 100);
  buf[4] = '-';
  two(buf + 5, p.month);
  buf[7] = '-';
  two(buf + 8, p.day);
  buf[10] = iso ? 'T' : ' ';
  two(buf + 11, p.hour);
  buf[13] = ':';
  two(buf + 14, p.minute);
  buf[16] = ':';
  two(buf + 17, p.second);
  out.append(buf, sizeof buf);
}

std::string FormatDateTime(TDateTime t, bool iso) {
  std::string s;
  AppendDateTime(s, t, iso);
  return s;
}

}  // namespace rp::platform
