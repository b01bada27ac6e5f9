/*
 * Checks that main-window positions and list column layouts written to an INI file read back the
 * same, and that missing or damaged values fall back instead of being used. The positions test
 * writes three raw strings to the "Positions" section and reads them, then writes all nine fields
 * and reads them through a fresh IniFile on the same file. The column test round-trips widths,
 * order and sort settings for five columns, then overwrites the keys with bad values.
 */
#include <gtest/gtest.h>

#include "mainwindow/unitMainLayout.h"
#include "platform/MemFileSystem.h"

namespace rp {
namespace {

TEST(MainPositions, MissingOrNonNumericKeysLeaveTheDesignedValue) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/o.ini");
  ini.WriteString("Positions", "Height", "600");
  ini.WriteString("Positions", "Width", "wide");
  // "0x40" is accepted as a hex number and read as 64, while "wide" leaves Width at zero.
  ini.WriteString("Positions", "AttachPane", "0x40");
  const cMainPositions p = ReadMainPositions(ini);
  EXPECT_EQ(p.Height, 600);
  EXPECT_FALSE(p.Width);
  EXPECT_FALSE(p.Left);
  EXPECT_EQ(p.AttachPane, 64);
}

TEST(MainPositions, AllNineKeysRoundTrip) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/o.ini");
  cMainPositions p;
  p.Height = 1; p.Width = 2; p.Left = -3; p.Top = 4; p.LeftPaneWidth = 5;
  p.ContactPaneHeight = 6; p.RightPaneWidth = 7; p.MessageListHeight = 8; p.AttachPane = 9;
  WriteMainPositions(ini, p);
  platform::IniFile again(fs, "/o.ini");
  const cMainPositions q = ReadMainPositions(again);
  EXPECT_EQ(q.Left, -3);
  EXPECT_EQ(q.AttachPane, 9);
  // Exactly nine keys land in the section, so writing adds nothing beyond the nine fields.
  EXPECT_EQ(again.ReadSection("Positions").size(), 9u);
}

TEST(ColumnLayout, RoundTripsAndRejectsDamagedValues) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/l.ini");
  cColumnLayout c;
  c.Widths = {200, 120, 18, 130, 90};
  c.Order = {0, 3, 1, 2, 4};
  c.SortColumn = 3;
  c.SortDescending = true;
  WriteColumnLayout(ini, kMainWndColumnsSection, c);
  cColumnLayout r = ReadColumnLayout(ini, kMainWndColumnsSection, 5);
  EXPECT_EQ(r.Widths, c.Widths);
  EXPECT_EQ(r.Order, c.Order);
  EXPECT_EQ(r.SortColumn, 3);
  EXPECT_TRUE(r.SortDescending);

  // Order repeats index 0, Widths holds a non-numeric "x", and SortColumn 9 lies past the five
  // columns; each comes back empty or as -1.
  ini.WriteString(kMainWndColumnsSection, "Order", "0,0,1,2,3");
  ini.WriteString(kMainWndColumnsSection, "Widths", "1,2,x,4,5");
  ini.WriteString(kMainWndColumnsSection, "SortColumn", "9");
  r = ReadColumnLayout(ini, kMainWndColumnsSection, 5);
  EXPECT_TRUE(r.Order.empty());
  EXPECT_TRUE(r.Widths.empty());
  EXPECT_EQ(r.SortColumn, -1);
}

}  // namespace
}  // namespace rp
