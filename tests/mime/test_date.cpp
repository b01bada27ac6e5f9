// Internet dates read and written under a fixed clock and time zone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mime/unitIntenetDateTime.h"

namespace rp {
namespace {

// Clock fixed at one moment on 1 June of the given year that gives one offset in minutes east for
// any moment asked about, so unlike SeasonalClock it never changes offset with the season.
class FixedClock : public platform::Clock {
 public:
  FixedClock(int year, int offset_east_minutes) : offset_(offset_east_minutes) {
    platform::DateParts p;
    p.year = year;
    p.month = 6;
    p.day = 1;
    unix_ = platform::DateTimeToUnix(platform::EncodeDateTime(p));
  }
  double UnixTime() override { return unix_; }
  int UtcOffsetMinutes(double) override { return offset_; }

 private:
  int offset_;
  double unix_;
};

class DateTest : public ::testing::Test {
 protected:
  // Each test hands *clock_ to the date functions itself, so Use only swaps the owned clock and no
  // shared default needs resetting afterwards.
  void Use(int year, int offset_east) { clock_ = std::make_unique<FixedClock>(year, offset_east); }
  std::unique_ptr<FixedClock> clock_;
};

// Zone-free TDateTime built from calendar parts; expected values are local times on the row's
// clock.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  platform::DateParts p;
  p.year = y;
  p.month = mo;
  p.day = d;
  p.hour = h;
  p.minute = mi;
  p.second = s;
  return platform::EncodeDateTime(p);
}

TEST_F(DateTest, ParseTable) {
  struct Row {
    const char* name;
    int year, offset_east;
    const char* text;
    TDateTime expected;
  };
  // A row expecting 0 must fail to parse. Zone names map to hours west of UTC, while an unknown
  // name such as CEST, a military letter other than Z, or no zone at all counts as -0000. Worked
  // example for PST on a clock 60 minutes east: 10:30 plus eight hours is 18:30 UTC, plus one hour
  // is 19:30 local. Two-digit 49 becomes 2049 and 99 becomes 1999; three-digit 099 counts from
  // 1900; second 60 reads as 59.
  const std::vector<Row> rows = {
      {"zone equal to the local zone", 2024, 120, "Tue, 15 Jun 1999 10:30:00 +0200",
       At(1999, 6, 15, 10, 30, 0)},
      {"converted to a local zone at UTC", 2024, 0, "Tue, 15 Jun 1999 10:30:00 +0200",
       At(1999, 6, 15, 8, 30, 0)},
      {"negative zone", 2024, 0, "Tue, 15 Jun 1999 10:30:00 -0500", At(1999, 6, 15, 15, 30, 0)},
      {"no weekday, GMT", 2024, 0, "15 Jun 1999 10:30:00 GMT", At(1999, 6, 15, 10, 30, 0)},
      {"UT counts as offset zero", 2024, 0, "15 Jun 1999 10:30:00 UT", At(1999, 6, 15, 10, 30, 0)},
      {"GMT", 2024, 0, "15 Jun 1999 10:30:00 GMT", At(1999, 6, 15, 10, 30, 0)},
      {"UTC", 2024, 0, "15 Jun 1999 10:30:00 UTC", At(1999, 6, 15, 10, 30, 0)},
      {"EST is five hours west", 2024, 0, "15 Jun 1999 10:30:00 EST", At(1999, 6, 15, 15, 30, 0)},
      {"EDT is four hours west", 2024, 0, "15 Jun 1999 10:30:00 EDT", At(1999, 6, 15, 14, 30, 0)},
      {"CST is six hours west", 2024, 0, "15 Jun 1999 10:30:00 CST", At(1999, 6, 15, 16, 30, 0)},
      {"CDT is five hours west", 2024, 0, "15 Jun 1999 10:30:00 CDT", At(1999, 6, 15, 15, 30, 0)},
      {"MST is seven hours west", 2024, 0, "15 Jun 1999 10:30:00 MST", At(1999, 6, 15, 17, 30, 0)},
      {"MDT is six hours west", 2024, 0, "15 Jun 1999 10:30:00 MDT", At(1999, 6, 15, 16, 30, 0)},
      {"PST is eight hours west", 2024, 0, "15 Jun 1999 10:30:00 PST", At(1999, 6, 15, 18, 30, 0)},
      {"PDT is seven hours west", 2024, 0, "15 Jun 1999 10:30:00 pdt", At(1999, 6, 15, 17, 30, 0)},
      {"PST read on a computer east of UTC", 2024, 60, "15 Jun 1999 10:30:00 PST",
       At(1999, 6, 15, 19, 30, 0)},
      {"military letter counts as -0000", 2024, 0, "15 Jun 1999 10:30:00 Q",
       At(1999, 6, 15, 10, 30, 0)},
      {"military Z is UTC", 2024, 0, "15 Jun 1999 10:30:00 Z", At(1999, 6, 15, 10, 30, 0)},
      {"unknown zone name counts as -0000", 2024, 0, "15 Jun 1999 10:30:00 CEST",
       At(1999, 6, 15, 10, 30, 0)},
      {"two-digit year 99 is 1999", 2024, 0, "Tue, 15 Jun 99 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"two-digit year 49 is 2049", 2024, 0, "Tue, 15 Jun 49 10:30:00 +0000",
       At(2049, 6, 15, 10, 30, 0)},
      {"three-digit year counts from 1900", 2024, 0, "Tue, 15 Jun 099 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"no seconds", 2024, 0, "Tue, 15 Jun 1999 10:30 +0200", At(1999, 6, 15, 8, 30, 0)},
      {"no zone counts as -0000", 2024, 60, "Tue, 15 Jun 1999 10:30:00",
       At(1999, 6, 15, 11, 30, 0)},
      {"two blanks after the comma", 2024, 0, "Tue,  15 Jun 1999 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"two blanks inside", 2024, 0, "15  Jun 1999 10:30:00 +0000", At(1999, 6, 15, 10, 30, 0)},
      {"tabs and a folded line", 2024, 0, "Tue,\t15 Jun\r\n 1999 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"one-digit hour", 2024, 0, "Tue, 15 Jun 1999 9:05:00 +0200", At(1999, 6, 15, 7, 5, 0)},
      {"day name without its comma", 2024, 0, "Tue 15 Jun 1999 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"full day and month names", 2024, 0, "Tuesday, 15 June 1999 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"asctime form", 2024, 0, "Tue Jun 15 10:30:00 1999", At(1999, 6, 15, 10, 30, 0)},
      {"asctime form with a one-digit day", 2024, 0, "Tue Jun  5 10:30:00 1999",
       At(1999, 6, 5, 10, 30, 0)},
      {"asctime form with a zone before the year", 2024, 0, "Tue Jun 15 10:30:00 EST 1999",
       At(1999, 6, 15, 15, 30, 0)},
      {"date written with dashes", 2024, 0, "Tuesday, 15-Jun-99 10:30:00 GMT",
       At(1999, 6, 15, 10, 30, 0)},
      {"zone written against the time", 2024, 0, "15 Jun 1999 10:30:00-0500",
       At(1999, 6, 15, 15, 30, 0)},
      {"leap second", 2024, 0, "30 Jun 2015 23:59:60 +0000", At(2015, 6, 30, 23, 59, 59)},
      {"nested comment", 2024, 0, "15 Jun 1999 (a (b) c) 10:30:00 +0000",
       At(1999, 6, 15, 10, 30, 0)},
      {"time without minutes", 2024, 0, "15 Jun 1999 10 +0000", 0},
      {"minute 60", 2024, 0, "15 Jun 1999 10:60:00 +0000", 0},
      {"month name that only begins like one", 2024, 0, "15 Junk 1999 10:30:00 +0000", 0},
      {"date without a time", 2024, 0, "15 Jun 1999", 0},
      {"comment after the zone", 2024, 0, "Tue, 15 Jun 1999 10:30:00 -0500 (EST)",
       At(1999, 6, 15, 15, 30, 0)},
      {"month in capitals", 2024, 0, "15 JUN 1999 10:30:00 +0000", At(1999, 6, 15, 10, 30, 0)},
      {"unknown month", 2024, 0, "15 Jux 1999 10:30:00 +0000", 0},
      {"day that does not exist", 2024, 0, "31 Feb 1999 10:30:00 +0000", 0},
      {"hour 24", 2024, 0, "15 Jun 1999 24:00:00 +0000", 0},
      {"zone hours out of range count as zero", 2024, 0, "15 Jun 1999 10:30:00 +2400",
       At(1999, 6, 15, 10, 30, 0)},
      {"zone not a number", 2024, 0, "15 Jun 1999 10:30:00 +ab00", At(1999, 6, 15, 10, 30, 0)},
      {"day not a number", 2024, 0, "x5 Jun 1999 10:30:00 +0000", 0},
      {"empty text", 2024, 0, "", 0},
      {"garbage", 2024, 0, ",,,(((", 0},
  };
  for (const auto& r : rows) {
    Use(r.year, r.offset_east);
    // Use comes first because rows change the clock; TDateTime counts days, so 1e-7 is under a
    // hundredth of a second.
    EXPECT_NEAR(ParseInternetDate(r.text, *clock_), r.expected, 1e-7) << r.name;
  }
}

// Bias is minutes west: -330 writes "+0530", 300 writes "-0500", and zero writes "GMT" rather than
// "+0000"; a clock 60 minutes east gives bias -60.
TEST_F(DateTest, ZoneTextFollowsTheBias) {
  EXPECT_EQ(TimeZoneTextForBias(-330), "+0530");
  EXPECT_EQ(TimeZoneTextForBias(300), "-0500");
  EXPECT_EQ(TimeZoneTextForBias(0), "GMT");
  Use(2024, 60);
  EXPECT_EQ(GetTimeZoneBias(*clock_), -60);
  EXPECT_EQ(GetTimeZoneText(*clock_), "+0100");
}

TEST_F(DateTest, FormatWritesDayNameMonthNameAndZone) {
  Use(2024, 60);
  // Day without a leading zero, time fields padded to two digits, and the zone taken from the
  // clock: +0100 at 60 minutes east, GMT at zero.
  EXPECT_EQ(FormatInternetDate(At(1999, 6, 5, 9, 7, 3), *clock_), "Sat, 5 Jun 1999 09:07:03 +0100");
  Use(2024, 0);
  EXPECT_EQ(FormatInternetDate(At(2024, 12, 31, 23, 59, 59), *clock_),
            "Tue, 31 Dec 2024 23:59:59 GMT");
}

TEST_F(DateTest, FormattedDateReadsBackAsTheSameMoment) {
  // West, zero and half-hour-east offsets; each formatted text must parse back to the same moment.
  for (int offset : {-300, 0, 330}) {
    Use(2024, offset);
    const TDateTime t = At(2010, 3, 14, 15, 9, 26);
    EXPECT_NEAR(ParseInternetDate(FormatInternetDate(t, *clock_), *clock_), t, 1e-7) << offset;
  }
}

// Central European time: +60 minutes in winter, +120 from 29 March to 25
// October 2026; "now" is in summer.
class SeasonalClock : public platform::Clock {
 public:
  // "Now" is 1 July 2026, so a January date tells its own offset apart from the offset in force
  // now.
  double UnixTime() override { return platform::DateTimeToUnix(At(2026, 7, 1, 12, 0, 0)); }
  // The offset depends on the moment asked about: 120 from the spring switch inclusive up to the
  // autumn switch exclusive, 60 otherwise. Both switch moments are At values turned into Unix
  // time.
  int UtcOffsetMinutes(double unix_time) override {
    const double spring = platform::DateTimeToUnix(At(2026, 3, 29, 1, 0, 0));
    const double autumn = platform::DateTimeToUnix(At(2026, 10, 25, 1, 0, 0));
    return unix_time >= spring && unix_time < autumn ? 120 : 60;
  }
};

// A winter date read or written in summer keeps the winter offset.
TEST_F(DateTest, LocalTimeUsesTheOffsetInForceOnTheDate) {
  SeasonalClock clock;
  // 12:00 UTC in January becomes 13:00 local at the winter +60, and in July it becomes 14:00 at
  // +120, though "now" is July for both.
  EXPECT_NEAR(ParseInternetDate("Thu, 15 Jan 2026 12:00:00 +0000", clock),
              At(2026, 1, 15, 13, 0, 0), 1e-7);
  EXPECT_NEAR(ParseInternetDate("Wed, 15 Jul 2026 12:00:00 +0000", clock),
              At(2026, 7, 15, 14, 0, 0), 1e-7);
  // Formatting likewise writes the offset of the date itself: +0100 for January, not the summer
  // +0200 of now.
  EXPECT_EQ(FormatInternetDate(At(2026, 1, 15, 13, 0, 0), clock),
            "Thu, 15 Jan 2026 13:00:00 +0100");
  EXPECT_EQ(FormatInternetDate(At(2026, 7, 15, 14, 0, 0), clock),
            "Wed, 15 Jul 2026 14:00:00 +0200");
}

TEST_F(DateTest, ZoneOffsetTable) {
  // ZoneOffset returns days. With false it is the zone's own offset: "-0130" is -(1/24 + 30/1440),
  // EST is -5/24 and lowercase pdt is -7/24. With true the local +0200 is subtracted, so "+0200"
  // gives 0 and "GMT" gives -2/24. Military "A", minute 60 and a missing minute field all give 0.
  Use(2024, 120);
  EXPECT_NEAR(ZoneOffset("+0200", false, *clock_), 2.0 / 24, 1e-9);
  EXPECT_NEAR(ZoneOffset("-0130", false, *clock_), -(1.0 / 24 + 30.0 / 1440), 1e-9);
  EXPECT_NEAR(ZoneOffset("+0200", true, *clock_), 0, 1e-9);
  EXPECT_NEAR(ZoneOffset("GMT", true, *clock_), -2.0 / 24, 1e-9);
  EXPECT_NEAR(ZoneOffset("EST", false, *clock_), -5.0 / 24, 1e-9);
  EXPECT_NEAR(ZoneOffset("pdt", false, *clock_), -7.0 / 24, 1e-9);
  EXPECT_NEAR(ZoneOffset("A", false, *clock_), 0, 1e-9);
  EXPECT_NEAR(ZoneOffset("+0260", false, *clock_), 0, 1e-9);
  EXPECT_NEAR(ZoneOffset("+02", false, *clock_), 0, 1e-9);
}

}  // namespace
}  // namespace rp
