/*
 * Tests of the main window's size keys. Nine optional integer keys under "Positions" go to and
 * from the options file, and column widths, order and sort go to and from a section of their own,
 * with damaged values rejected. At start LayoutFromPositions turns saved keys into the window's
 * size, place and four splitter vectors, keeping them within limits and dropping a place that lies
 * off every known screen. At close PositionsFromGeometry turns the measured window back into keys,
 * leaving out pane sizes that should not be saved.
 */
#include <gtest/gtest.h>

#include "mainwindow/unitMainLayout.h"
#include "platform/MemFileSystem.h"

namespace rp {
namespace {

// A non-numeric value reads as no value; "0x40" is accepted as hexadecimal and gives 64; keys
// never written stay empty.
TEST(MainPositions, MissingOrNonNumericKeysLeaveTheDesignedValue) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/o.ini");
  ini.WriteString("Positions", "Height", "600");
  ini.WriteString("Positions", "Width", "wide");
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
  p.Height = 1;
  p.Width = 2;
  p.Left = -3;
  p.Top = 4;
  p.LeftPaneWidth = 5;
  p.ContactPaneHeight = 6;
  p.RightPaneWidth = 7;
  p.MessageListHeight = 8;
  p.AttachPane = 9;
  WriteMainPositions(ini, p);
  // A second IniFile over the same file system, so the values read back come from what was
  // written, not from the first object.
  platform::IniFile again(fs, "/o.ini");
  const cMainPositions q = ReadMainPositions(again);
  EXPECT_EQ(q.Left, -3);
  EXPECT_EQ(q.AttachPane, 9);
  // Exactly nine keys are written, one for each field set above.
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
  // Five is the column count that the layout is checked against.
  cColumnLayout r = ReadColumnLayout(ini, kMainWndColumnsSection, 5);
  EXPECT_EQ(r.Widths, c.Widths);
  EXPECT_EQ(r.Order, c.Order);
  EXPECT_EQ(r.SortColumn, 3);
  EXPECT_TRUE(r.SortDescending);

  // The order repeats column 0, one width is not a number, and sort column 9 lies outside five
  // columns; each bad list comes back empty and the sort column comes back as -1.
  ini.WriteString(kMainWndColumnsSection, "Order", "0,0,1,2,3");
  ini.WriteString(kMainWndColumnsSection, "Widths", "1,2,x,4,5");
  ini.WriteString(kMainWndColumnsSection, "SortColumn", "9");
  r = ReadColumnLayout(ini, kMainWndColumnsSection, 5);
  EXPECT_TRUE(r.Order.empty());
  EXPECT_TRUE(r.Widths.empty());
  EXPECT_EQ(r.SortColumn, -1);
}

// How the saved keys turn into the sizes the window applies at start.
TEST(MainLayout, KeysBecomeSizesWithinLimits) {
  using V = std::vector<int>;
  // main, left, right and view are the sizes of the four splitters' parts; an empty vector means
  // the designed splitters are kept.
  struct Row {
    const char* name;
    cMainPositions keys;
    int width, height;
    bool placed;
    V main, left, right, view;
  };
  cMainPositions none;
  cMainPositions saved;
  saved.Width = 900;
  saved.Height = 640;
  saved.Left = 10;
  saved.Top = 20;
  saved.LeftPaneWidth = 240;
  saved.RightPaneWidth = 650;
  saved.ContactPaneHeight = 100;
  saved.MessageListHeight = 260;
  saved.AttachPane = 80;
  cMainPositions tiny;
  tiny.Width = 199;
  tiny.Height = 149;
  cMainPositions huge;
  huge.Width = 20001;
  huge.Height = 20001;
  cMainPositions edges;
  edges.Width = 200;
  edges.Height = 150;
  cMainPositions only_left;
  only_left.Left = 5;
  cMainPositions collapsed;
  collapsed.LeftPaneWidth = 0;
  collapsed.ContactPaneHeight = 0;
  collapsed.MessageListHeight = -1;
  collapsed.AttachPane = 0;
  cMainPositions tall_panes;
  tall_panes.Height = 300;
  tall_panes.Width = 300;
  tall_panes.LeftPaneWidth = 280;
  tall_panes.ContactPaneHeight = 290;
  tall_panes.MessageListHeight = 280;
  tall_panes.AttachPane = 40;
  // Worked from the saved row: left 640-100=540 above a contact pane of 100, right 260 above
  // 640-260=380, and view 380-80=300 above an attachment pane of 80; the designed row gives
  // 720-130=590, 720-280=440 and 440-64=376. With a 150-high window, 150-130=20 becomes 50, and in
  // the main split 200-220 becomes 100.
  const Row rows[] = {
      {"no keys: the designed layout", none, 1100, 720, false, V{220, 880}, V{590, 130},
       V{280, 440}, V{376, 64}},
      {"saved keys come back as they are", saved, 900, 640, true, V{240, 650}, V{540, 100},
       V{260, 380}, V{300, 80}},
      {"too small a window is designed size", tiny, 1100, 720, false, V{220, 880}, V{590, 130},
       V{280, 440}, V{376, 64}},
      {"too large a window is designed size", huge, 1100, 720, false, V{220, 880}, V{590, 130},
       V{280, 440}, V{376, 64}},
      {"smallest window is kept", edges, 200, 150, false, V{220, 100}, V{50, 130}, V{280, 50},
       V{50, 64}},
      {"left without top does not place the window", only_left, 1100, 720, false, V{220, 880},
       V{590, 130}, V{280, 440}, V{376, 64}},
      {"panes without size keep the designed splitters", collapsed, 1100, 720, false, V{}, V{}, V{},
       V{}},
      {"the other parts keep at least 50 and 100 pixels", tall_panes, 300, 300, false, V{280, 100},
       V{50, 290}, V{280, 50}, V{50, 40}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const cMainLayout l = LayoutFromPositions(r.keys);
    EXPECT_EQ(l.Width, r.width);
    EXPECT_EQ(l.Height, r.height);
    EXPECT_EQ(l.Left.has_value(), r.placed);
    // Left and Top are always placed together: a Left without a Top places nothing.
    EXPECT_EQ(l.Left.has_value(), l.Top.has_value());
    EXPECT_EQ(l.MainSplit, r.main);
    EXPECT_EQ(l.LeftSplit, r.left);
    EXPECT_EQ(l.RightSplit, r.right);
    EXPECT_EQ(l.ViewSplit, r.view);
  }
  // Saved coordinates come back unchanged when the window is placed.
  EXPECT_EQ(LayoutFromPositions(saved).Left, 10);
  EXPECT_EQ(LayoutFromPositions(saved).Top, 20);
}

TEST(MainLayout, PlaceOffEveryScreenIsDropped) {
  // Two screens side by side, the second one lower, with a panel on top of
  // the first.
  const std::vector<cScreenRect> screens{{0, 30, 1920, 1050}, {1920, 200, 1280, 1024}};
  const struct {
    const char* name;
    int left, top;
    bool placed;
  } rows[] = {
      {"on the first screen", 100, 100, true},
      {"on the second screen", 2000, 900, true},
      {"overlapping the second only at its edge", 3000, 1100, true},
      {"damaged Left", 99999, 100, false},
      {"damaged Top", 100, 99999, false},
      {"far to the left", -5000, 100, false},
      {"above the second screen, right of the first", 2500, -600, false},
      {"the largest numbers", 2147483647, 2147483647, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    cMainPositions p;
    p.Left = r.left;
    p.Top = r.top;
    p.Width = 800;
    p.Height = 600;
    const cMainLayout l = LayoutFromPositions(p, screens);
    EXPECT_EQ(l.Left.has_value(), r.placed);
    EXPECT_EQ(l.Top.has_value(), r.placed);
    if (r.placed) EXPECT_EQ(*l.Left, r.left);
    // A dropped place leaves the size as it was saved.
    EXPECT_EQ(l.Width, 800);
  }
  // Without a known screen the saved place stands.
  cMainPositions p;
  p.Left = 99999;
  p.Top = 0;
  // With no screens to check, any place is kept as saved.
  EXPECT_EQ(LayoutFromPositions(p, {}).Left, 99999);
}

// Which measured sizes become keys when the window closes.
TEST(MainLayout, MeasuredWindowBecomesKeys) {
  cMainWindowGeometry g;
  g.Left = -4;
  g.Top = 8;
  g.Width = 950;
  g.Height = 700;
  g.MainSplit = {230, 710};
  g.LeftSplit = {520, 120};
  g.RightSplit = {300, 360};
  g.ViewSplit = {290, 70};
  g.ContactPaneVisible = true;
  g.AttachPaneVisible = true;
  // Main split gives the left and right pane widths; the second part of the left split is the
  // contact pane's height; the first part of the right split is the message list's height; the
  // second part of the view split is the attachment pane's height.
  cMainPositions p = PositionsFromGeometry(g);
  EXPECT_EQ(p.Left, -4);
  EXPECT_EQ(p.Top, 8);
  EXPECT_EQ(p.Width, 950);
  EXPECT_EQ(p.Height, 700);
  EXPECT_EQ(p.LeftPaneWidth, 230);
  EXPECT_EQ(p.RightPaneWidth, 710);
  EXPECT_EQ(p.ContactPaneHeight, 120);
  EXPECT_EQ(p.MessageListHeight, 300);
  EXPECT_EQ(p.AttachPane, 70);

  struct Row {
    const char* name;
    bool contacts_visible;
    std::vector<int> left_split;
    bool attach_visible;
    std::vector<int> view_split;
    std::optional<int> contacts, attach;
  };
  // A hidden contact pane keeps its height only if it is above zero, and a shown one saves even
  // zero; the attachment pane is saved only when shown and above zero. A one-element splitter
  // counts its missing second part as 0.
  const Row rows[] = {
      {"hidden contact pane with a height keeps it", false, {520, 120}, true, {290, 70}, 120, 70},
      {"hidden contact pane without height is not saved",
       false,
       {640, 0},
       true,
       {290, 70},
       std::nullopt,
       70},
      {"shown contact pane saves even a zero height", true, {640, 0}, true, {290, 70}, 0, 70},
      {"hidden attachments pane is not saved",
       true,
       {520, 120},
       false,
       {290, 70},
       120,
       std::nullopt},
      {"shown attachments pane without height is not saved",
       true,
       {520, 120},
       true,
       {360, 0},
       120,
       std::nullopt},
      {"a splitter without its second part measures 0",
       false,
       {640},
       true,
       {360},
       std::nullopt,
       std::nullopt},
  };
  // Only the visibility flags and the two splits change per row; the other geometry fields keep
  // the values set above.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g.ContactPaneVisible = r.contacts_visible;
    g.LeftSplit = r.left_split;
    g.AttachPaneVisible = r.attach_visible;
    g.ViewSplit = r.view_split;
    p = PositionsFromGeometry(g);
    EXPECT_EQ(p.ContactPaneHeight, r.contacts);
    EXPECT_EQ(p.AttachPane, r.attach);
  }
}

}  // namespace
}  // namespace rp
