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

int GetTimeZoneBias(platform::Clock& clock) {
  return platform::TimeZoneBiasMinutes(clock);
}

std::string TimeZoneTextForBias(int bias) {
  if (bias == 0) return "GMT";
  const int a = bias < 0 ? -bias : bias;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d%02d", bias < 0 ? '+' : '-', (a / 60) % 100, a % 60);
  return buf;
}

std::string GetTimeZoneText(platform::Clock& clock) {
  return TimeZoneTextForBias(GetTimeZoneBias(clock));
}

std::string FormatInternetDate(TDateTime dt, platform::Clock& clock) {
  const platform::DateParts p = platform::DecodeDateTime(dt);
  // Day 0 (30 December 1899) was a Saturday.
  long long day = static_cast<long long>(std::floor(dt));
  int dow = static_cast<int>(((day + 6) % 7 + 7) % 7);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d ", kDayNames[dow], p.day,
                kMonthNames[(p.month >= 1 && p.month <= 12) ? p.month - 1 : 0], p.year, p.hour,
                p.minute, p.second);
  // The zone in force on that date, not today's: a winter date written in
  // summer keeps its winter offset.
  return buf + TimeZoneTextForBias(-platform::UtcOffsetMinutesAtLocal(clock, dt));
}

namespace {

// Offsets of the zone names of RFC 5322 (section 4.3), in minutes east of
// UTC. UT, GMT and the military letters count as -0000 (no offset known).
bool NamedZoneMinutes(std::string_view name, int* minutes) {
  struct Zone {
    const char* name;
    int minutes;
  };
  static const Zone kZones[] = {{"UT", 0},        {"UTC", 0},       {"GMT", 0},
                                {"Z", 0},         {"EST", -5 * 60}, {"EDT", -4 * 60},
                                {"CST", -6 * 60}, {"CDT", -5 * 60}, {"MST", -7 * 60},
                                {"MDT", -6 * 60}, {"PST", -8 * 60}, {"PDT", -7 * 60}};
  const std::string up = UpperAscii(name);
  for (const Zone& z : kZones)
    if (up == z.name) {
      *minutes = z.minutes;
      return true;
    }
  if (up.size() == 1 && up[0] >= 'A' && up[0] <= 'Z' && up[0] != 'J') {
    *minutes = 0;  // military zone letter
    return true;
  }
  return false;
}

// "+hhmm" or "-hhmm": minutes east of UTC. False for anything else, and for
// hours above 23 or minutes above 59.
bool NumericZoneMinutes(std::string_view t, int* minutes) {
  int h = 0, m = 0;
  if (t.size() != 5 || (t[0] != '+' && t[0] != '-') || !ReadDecimal(t.substr(1, 2), &h) ||
      !ReadDecimal(t.substr(3, 2), &m) || h > 23 || m > 59)
    return false;
  *minutes = (t[0] == '-' ? -1 : 1) * (h * 60 + m);
  return true;
}

// Minutes east of UTC of a zone token; anything unreadable (or no zone)
// counts as -0000, which RFC 5322 reads as UTC with no offset known.
int ZoneMinutes(std::string_view t) {
  int minutes = 0;
  if (NumericZoneMinutes(t, &minutes) || NamedZoneMinutes(t, &minutes)) return minutes;
  return 0;
}

int MonthNumber(std::string_view t) {
  if (t.size() < 3) return 0;
  const std::string head = UpperAscii(t.substr(0, 3));
  for (int i = 0; i < 12; ++i)
    if (UpperAscii(kMonthNames[i]) == head) {
      // "JUN" and "JUNE" are read; "JUNK" is not.
      static const char* const kFull[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                            "MAY",       "JUNE",     "JULY",     "AUGUST",
                                            "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
      const std::string up = UpperAscii(t);
      if (up.size() == 3 || std::string_view(kFull[i]).substr(0, up.size()) == up) return i + 1;
      return 0;
    }
  return 0;
}

bool IsDayName(std::string_view t) {
  static const char* const kFull[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                       "THURSDAY", "FRIDAY", "SATURDAY"};
  if (t.size() < 3) return false;
  const std::string up = UpperAscii(t);
  for (const char* d : kFull)
    if (std::string_view(d).substr(0, up.size()) == up) return true;
  return false;
}

// The year of a date: two digits are 2000-2049 or 1950-1999, three digits
// count from 1900 (RFC 5322, section 4.3).
bool ReadYear(std::string_view t, int* year) {
  if (t.size() < 2 || !ReadDecimal(t, year)) return false;
  if (t.size() == 2)
    *year += *year < 50 ? 2000 : 1900;
  else if (t.size() == 3)
    *year += 1900;
  return true;
}

// "hh:mm" or "hh:mm:ss", one or two digits each; a leap second (60) is
// read as the last second of its minute.
bool ReadTime(std::string_view t, int* h, int* m, int* s) {
  std::string_view part[3];
  int n = 0;
  size_t start = 0;
  for (;;) {
    const size_t colon = t.find(':', start);
    if (n == 3) return false;
    part[n++] =
        t.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (n < 2) return false;
  for (int i = 0; i < n; ++i)
    if (part[i].empty() || part[i].size() > 2) return false;
  *s = 0;
  if (!ReadDecimal(part[0], h) || !ReadDecimal(part[1], m) || (n == 3 && !ReadDecimal(part[2], s)))
    return false;
  if (*s == 60) *s = 59;
  return *h <= 23 && *m <= 59 && *s <= 59;
}

bool IsNumber(std::string_view t) {
  int v = 0;
  return ReadDecimal(t, &v);
}

}  // namespace

double ZoneOffset(std::string_view text, bool relative_to_local, platform::Clock& clock) {
  std::string t = Trim(text);
  double off = ZoneMinutes(t) / 1440.0;
  if (relative_to_local) off -= ZoneMinutes(GetTimeZoneText(clock)) / 1440.0;
  return off;
}

TDateTime ParseInternetDate(std::string_view text, platform::Clock& clock) {
  // Tokens: comments (nested, with quoted characters) go; blanks, tabs, line
  // ends and commas separate; a date written "15-Jun-1999" is three tokens.
  std::vector<std::string> tok;
  std::string cur;
  int depth = 0;
  auto end_token = [&]() {
    if (!cur.empty()) tok.push_back(std::move(cur));
    cur.clear();
  };
  for (size_t i = 0; i < text.size() && tok.size() < 16; ++i) {
    const char c = text[i];
    if (depth > 0) {
      if (c == '\\')
        ++i;
      else if (c == '(')
        ++depth;
      else if (c == ')')
        --depth;
      continue;
    }
    if (c == '(') {
      end_token();
      depth = 1;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
      end_token();
    } else if ((c == '+' || c == '-') && !cur.empty() && cur.find(':') != std::string::npos) {
      end_token();  // a zone written against the time: "10:30:00+0200"
      cur += c;
    } else if (c == '-' && !cur.empty() && cur[0] != '+' && cur[0] != '-') {
      end_token();  // "15-Jun-1999"
    } else {
      cur += c;
    }
  }
  end_token();
  size_t k = 0;
  if (k < tok.size() && !IsNumber(tok[k]) && MonthNumber(tok[k]) == 0 && IsDayName(tok[k])) ++k;
  if (tok.size() - k < 4) return 0;

  int day = 0, month = 0, year = 0, hh = 0, mm = 0, ss = 0;
  std::string_view zone;
  if (IsNumber(tok[k])) {
    // RFC 5322: day month year time [zone]
    if (!ReadDecimal(tok[k], &day) || (month = MonthNumber(tok[k + 1])) == 0 ||
        !ReadYear(tok[k + 2], &year) || !ReadTime(tok[k + 3], &hh, &mm, &ss))
      return 0;
    if (k + 4 < tok.size()) zone = tok[k + 4];
  } else {
    // asctime: month day time year, perhaps with a zone before or after the
    // year ("Jun 15 10:30:00 1999", "Jun 15 10:30:00 UTC 1999").
    if ((month = MonthNumber(tok[k])) == 0 || !ReadDecimal(tok[k + 1], &day) ||
        !ReadTime(tok[k + 2], &hh, &mm, &ss))
      return 0;
    if (ReadYear(tok[k + 3], &year)) {
      if (k + 4 < tok.size()) zone = tok[k + 4];
    } else if (k + 4 < tok.size() && ReadYear(tok[k + 4], &year)) {
      zone = tok[k + 3];
    } else {
      return 0;
    }
  }
  if (!platform::IsValidDate(year, month, day)) return 0;

  platform::DateParts p;
  p.year = year;
  p.month = month;
  p.day = day;
  p.hour = hh;
  p.minute = mm;
  p.second = ss;
  const TDateTime utc = platform::EncodeDateTime(p) - ZoneMinutes(zone) / 1440.0;
  return platform::UtcToLocal(clock, utc);
}

}  // namespace rp
