// Splitting a day count into calendar fields, and local time at a moment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/Clock.h"

namespace rp::platform {
namespace {

// A day count is rarely exact: the double nearest to 02:20:38 may lie a
// hair below it. Its fields must still read 02:20:38, as the list, the view
// and the command line all show them through DecodeDateTime.
TEST(Clock, FieldsOfADayCountAreRoundedNotCut) {
  struct Row {
    const char* name;
    DateParts parts;
  };
  const std::vector<Row> rows = {
      {"a time stored just below its second", {2026, 12, 13, 2, 20, 38, 0}},
      {"the last second of a day", {2026, 12, 13, 23, 59, 59, 0}},
      {"midnight", {2026, 12, 14, 0, 0, 0, 0}},
      {"a time with milliseconds", {1999, 6, 15, 10, 30, 0, 999}},
  };
  for (const auto& r : rows) {
    const TDateTime t = EncodeDateTime(r.parts);
    // The value a tenth of a millisecond below, as arithmetic on day
    // fractions (a zone offset taken away, a parsed date) leaves it.
    for (TDateTime v : {t, std::nextafter(t, 0.0), t - 1e-9}) {
      const DateParts p = DecodeDateTime(v);
      EXPECT_EQ(p.year, r.parts.year) << r.name;
      EXPECT_EQ(p.month, r.parts.month) << r.name;
      EXPECT_EQ(p.day, r.parts.day) << r.name;
      EXPECT_EQ(p.hour, r.parts.hour) << r.name;
      EXPECT_EQ(p.minute, r.parts.minute) << r.name;
      EXPECT_EQ(p.second, r.parts.second) << r.name;
      EXPECT_EQ(p.msec, r.parts.msec) << r.name;
    }
  }
  // 02:20:38 plus two hours less a zone offset of two hours, the way a
  // parsed date is made: the list once showed it as 02:20:37.
  const TDateTime shifted = EncodeDateTime({2026, 12, 13, 4, 20, 38, 0}) - 2.0 / 24;
  EXPECT_EQ(FormatDateTime(shifted), "2026-12-13 02:20:38");
}

// Central European time: +60 minutes before 29 March 2026 01:00 UTC and
// after 25 October 2026 01:00 UTC, +120 between.
class SeasonalClock : public Clock {
 public:
  double UnixTime() override { return DateTimeToUnix(EncodeDateTime({2026, 7, 1, 12, 0, 0, 0})); }
  int UtcOffsetMinutes(double unix_time) override {
    const double spring = DateTimeToUnix(EncodeDateTime({2026, 3, 29, 1, 0, 0, 0}));
    const double autumn = DateTimeToUnix(EncodeDateTime({2026, 10, 25, 1, 0, 0, 0}));
    return unix_time >= spring && unix_time < autumn ? 120 : 60;
  }
};

TEST(Clock, LocalTimeUsesTheOffsetInForceAtThatMoment) {
  SeasonalClock clock;
  EXPECT_EQ(FormatDateTime(UtcToLocal(clock, EncodeDateTime({2026, 1, 15, 12, 0, 0, 0}))),
            "2026-01-15 13:00:00");
  EXPECT_EQ(FormatDateTime(UtcToLocal(clock, EncodeDateTime({2026, 7, 15, 12, 0, 0, 0}))),
            "2026-07-15 14:00:00");
  EXPECT_EQ(UtcOffsetMinutesAtLocal(clock, EncodeDateTime({2026, 1, 15, 13, 0, 0, 0})), 60);
  EXPECT_EQ(UtcOffsetMinutesAtLocal(clock, EncodeDateTime({2026, 7, 15, 14, 0, 0, 0})), 120);
}

}  // namespace
}  // namespace rp::platform
