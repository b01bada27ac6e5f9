#include "mime/unitIntenetDateTime.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Text.h"

namespace rp {
namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A non-empty run of decimal digits (at most 9), nothing else.
bool ReadDecimal(std::string_view s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

int GetTimeZoneBias() { return platform::TimeZoneBiasMinutes(); }

std::string TimeZoneTextForBias(int bias) {
  if (bias == 0) return "GMT";
  const int a = bias < 0 ? -bias : bias;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d%02d", bias < 0 ? '+' : '-', (a / 60) % 100, a % 60);
  return buf;
}

std::string GetTimeZoneText() { return TimeZoneTextForBias(GetTimeZoneBias()); }

std::string FormatInternetDate(TDateTime dt) {
  const platform::DateParts p = platform::DecodeDateTime(dt);
  // Day 0 (30 December 1899) was a Saturday.
  long long day = static_cast<long long>(std::floor(dt));
  int dow = static_cast<int>(((day + 6) % 7 + 7) % 7);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d ", kDayNames[dow], p.day,
                kMonthNames[(p.month >= 1 && p.month <= 12) ? p.month - 1 : 0], p.year, p.hour,
                p.minute, p.second);
  return buf + GetTimeZoneText();
}

double ZoneOffset(std::string_view text, bool relative_to_local) {
  std::string t = Trim(text);
  if (t.size() > 5) t.resize(5);
  double off = 0;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    int h = 0, m = 0;
    if (t.size() == 5 && ReadDecimal(std::string_view(t).substr(1, 2), &h) &&
        ReadDecimal(std::string_view(t).substr(3, 2), &m) && h <= 23 && m <= 59) {
      off = h / 24.0 + m / 1440.0;
      if (t[0] == '-') off = -off;
    }
  }
  if (relative_to_local) off -= ZoneOffset(GetTimeZoneText(), false);
  return off;
}

TDateTime ParseInternetDate(std::string_view text) {
  std::string_view s = text;
  if (auto c = s.find(','); c != std::string_view::npos) s = s.substr(c + 1);
  if (auto p = s.find('('); p != std::string_view::npos) s = s.substr(0, p);
  const std::string u = UpperAscii(Trim(s));

  std::vector<std::string_view> tok;
  size_t start = 0;
  for (;;) {
    size_t b = u.find(' ', start);
    if (b == std::string::npos) {
      tok.push_back(std::string_view(u).substr(start));
      break;
    }
    tok.push_back(std::string_view(u).substr(start, b - start));
    start = b + 1;
  }
  if (tok.size() < 5) return 0;  // fewer than four tokens, or no zone

  const int century = platform::DecodeDateTime(platform::Now()).year / 100 * 100;
  int day = 0, year = 0, month = 0;
  if (!ReadDecimal(tok[0], &day)) return 0;
  for (int i = 0; i < 12; ++i)
    if (tok[1].size() == 3 && UpperAscii(kMonthNames[i]) == tok[1]) month = i + 1;
  if (month == 0) return 0;
  if (!ReadDecimal(tok[2], &year)) return 0;
  if (year < 100) year += century;

  const std::string_view t = tok[3];
  int hh = 0, mm = 0, ss = 0;
  if (t.size() < 8 || !ReadDecimal(t.substr(0, 2), &hh) || !ReadDecimal(t.substr(3, 2), &mm) ||
      !ReadDecimal(t.substr(6, 2), &ss))
    return 0;
  if (hh > 23 || mm > 59 || ss > 59) return 0;
  if (!platform::IsValidDate(year, month, day)) return 0;

  platform::DateParts p;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hh;
  p.minute = mm;
  p.second = ss;
  const TDateTime local = platform::EncodeDateTime(p) - ZoneOffset(tok[4], true);
  return local;
}

}  // namespace rp
