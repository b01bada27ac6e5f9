// Internet dates read and written under a fixed clock and time zone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mime/unitIntenetDateTime.h"

namespace rp {
namespace {

// Clock fixed at one moment on 1 June of the given year, reporting one UTC offset in minutes east.
// The year is the "now" that two-digit years are read against: the table expects "99" to become
// 1999 under a 1998 clock but 2099 under a 2024 clock.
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
  // The moment asked about is ignored, so dates in every season get the same offset.
  int UtcOffsetMinutes(double) override { return offset_; }

 private:
  int offset_;
  double unix_;
};

class DateTest : public ::testing::Test {
 protected:
  // Makes the new clock the default that the date functions read; clock_ keeps it alive until the
  // next Use or the end of the test.
  void Use(int year, int offset_east) {
    clock_ = std::make_unique<FixedClock>(year, offset_east);
    platform::SetDefaultClock(clock_.get());
  }
  // Clears the default before clock_ is destroyed with the fixture, so the default does not keep
  // pointing at a destroyed clock.
  void TearDown() override { platform::SetDefaultClock(nullptr); }
  std::unique_ptr<FixedClock> clock_;
};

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
  // A row expecting 0 must fail to parse. With the local zone at UTC, "+0200" takes 10:30 back to
  // 08:30 and "-0500" takes it forward to 15:30, while UT, GMT and EST all count as offset zero.
  const std::vector<Row> rows = {
      {"zone equal to the local zone", 2024, 120, "Tue, 15 Jun 1999 10:30:00 +0200", At(1999, 6, 15, 10, 30, 0)},
      {"converted to a local zone at UTC", 2024, 0, "Tue, 15 Jun 1999 10:30:00 +0200", At(1999, 6, 15, 8, 30, 0)},
      {"negative zone", 2024, 0, "Tue, 15 Jun 1999 10:30:00 -0500", At(1999, 6, 15, 15, 30, 0)},
      {"no weekday, GMT", 2024, 0, "15 Jun 1999 10:30:00 GMT", At(1999, 6, 15, 10, 30, 0)},
      {"UT counts as offset zero", 2024, 0, "15 Jun 1999 10:30:00 UT", At(1999, 6, 15, 10, 30, 0)},
      {"EST counts as offset zero", 2024, 0, "15 Jun 1999 10:30:00 EST", At(1999, 6, 15, 10, 30, 0)},
      {"two-digit year read in the 1900s", 1998, 0, "Tue, 15 Jun 99 10:30:00 +0000", At(1999, 6, 15, 10, 30, 0)},
      {"two-digit year read in the 2000s", 2024, 0, "Tue, 15 Jun 99 10:30:00 +0000", At(2099, 6, 15, 10, 30, 0)},
      {"no seconds", 2024, 0, "Tue, 15 Jun 1999 10:30 +0200", 0},
      {"no zone", 2024, 0, "Tue, 15 Jun 1999 10:30:00", 0},
      {"two blanks after the comma", 2024, 0, "Tue,  15 Jun 1999 10:30:00 +0000", At(1999, 6, 15, 10, 30, 0)},
      {"two blanks inside", 2024, 0, "15  Jun 1999 10:30:00 +0000", 0},
      {"one-digit hour", 2024, 0, "Tue, 15 Jun 1999 9:05:00 +0200", 0},
      {"comment after the zone", 2024, 0, "Tue, 15 Jun 1999 10:30:00 -0500 (EST)", At(1999, 6, 15, 15, 30, 0)},
      {"month in capitals", 2024, 0, "15 JUN 1999 10:30:00 +0000", At(1999, 6, 15, 10, 30, 0)},
      {"unknown month", 2024, 0, "15 Jux 1999 10:30:00 +0000", 0},
      {"day that does not exist", 2024, 0, "31 Feb 1999 10:30:00 +0000", 0},
      {"hour 24", 2024, 0, "15 Jun 1999 24:00:00 +0000", 0},
      {"zone hours out of range count as zero", 2024, 0, "15 Jun 1999 10:30:00 +2400", At(1999, 6, 15, 10, 30, 0)},
      {"zone not a number", 2024, 0, "15 Jun 1999 10:30:00 +ab00", At(1999, 6, 15, 10, 30, 0)},
      {"day not a number", 2024, 0, "x5 Jun 1999 10:30:00 +0000", 0},
      {"empty text", 2024, 0, "", 0},
      {"garbage", 2024, 0, ",,,(((", 0},
  };
  for (const auto& r : rows) {
    Use(r.year, r.offset_east);
    // TDateTime counts days, so the 1e-7 tolerance is under a hundredth of a second.
    EXPECT_NEAR(ParseInternetDate(r.text), r.expected, 1e-7) << r.name;
  }
}

// The bias is in minutes west: -330 writes "+0530", 300 writes "-0500", and zero writes "GMT"
// rather than "+0000". A clock 60 minutes east gives bias -60.
TEST_F(DateTest, ZoneTextFollowsTheBias) {
  EXPECT_EQ(TimeZoneTextForBias(-330), "+0530");
  EXPECT_EQ(TimeZoneTextForBias(300), "-0500");
  EXPECT_EQ(TimeZoneTextForBias(0), "GMT");
  Use(2024, 60);
  EXPECT_EQ(GetTimeZoneBias(), -60);
  EXPECT_EQ(GetTimeZoneText(), "+0100");
}

TEST_F(DateTest, FormatWritesDayNameMonthNameAndZone) {
  Use(2024, 60);
  EXPECT_EQ(FormatInternetDate(At(1999, 6, 5, 9, 7, 3)), "Sat, 5 Jun 1999 09:07:03 +0100");
  Use(2024, 0);
  EXPECT_EQ(FormatInternetDate(At(2024, 12, 31, 23, 59, 59)), "Tue, 31 Dec 2024 23:59:59 GMT");
}

TEST_F(DateTest, FormattedDateReadsBackAsTheSameMoment) {
  // West, zero and half-hour-east offsets must each survive a format followed by a parse.
  for (int offset : {-300, 0, 330}) {
    Use(2024, offset);
    const TDateTime t = At(2010, 3, 14, 15, 9, 26);
    EXPECT_NEAR(ParseInternetDate(FormatInternetDate(t)), t, 1e-7) << offset;
  }
}

TEST_F(DateTest, ZoneOffsetTable) {
  // ZoneOffset returns days. With true the local +0200 is subtracted, so "+0200" gives 0 and "GMT"
  // gives -2/24. Minute 60 ("+0260") and a missing minute field ("+02") both give 0.
  Use(2024, 120);
  EXPECT_NEAR(ZoneOffset("+0200", false), 2.0 / 24, 1e-9);
  EXPECT_NEAR(ZoneOffset("-0130", false), -(1.0 / 24 + 30.0 / 1440), 1e-9);
  EXPECT_NEAR(ZoneOffset("+0200", true), 0, 1e-9);
  EXPECT_NEAR(ZoneOffset("GMT", true), -2.0 / 24, 1e-9);
  EXPECT_NEAR(ZoneOffset("+0260", false), 0, 1e-9);
  EXPECT_NEAR(ZoneOffset("+02", false), 0, 1e-9);
}

}  // namespace
}  // namespace rp
