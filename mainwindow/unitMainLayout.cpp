/*
 * Converts the main window's remembered layout between the nine keys of the "Positions" section
 * and the sizes applied at start. kPosKeys pairs each key name with a member pointer into
 * cMainPositions, so reading and writing walk the same list. Values read as nullopt are filled
 * with designed sizes and range-checked in LayoutFromPositions. PositionsFromGeometry turns
 * measured sizes back into keys for WriteMainPositions.
 */
#include "mainwindow/unitMainLayout.h"

#include <algorithm>

#include "platform/Text.h"

namespace rp {

namespace {

constexpr const char* kPositions = "Positions";

// Yields nullopt for a missing key or for text that does not parse as an integer after trimming.
std::optional<int> ReadNumber(const platform::IniFile& f, const std::string& section,
                              const char* key) {
  if (!f.ValueExists(section, key)) return std::nullopt;
  int v = 0;
  if (!ParseInteger(Trim(f.ReadString(section, key, "")), &v)) return std::nullopt;
  return v;
}

struct PosKey {
  const char* key;
  std::optional<int> cMainPositions::*field;
};

// This order is the order of reading and writing. A new field of cMainPositions needs an entry
// here to be stored.
constexpr PosKey kPosKeys[] = {
    {"Height", &cMainPositions::Height},
    {"Width", &cMainPositions::Width},
    {"Left", &cMainPositions::Left},
    {"Top", &cMainPositions::Top},
    {"LeftPaneWidth", &cMainPositions::LeftPaneWidth},
    {"ContactPaneHeight", &cMainPositions::ContactPaneHeight},
    {"RightPaneWidth", &cMainPositions::RightPaneWidth},
    {"MessageListHeight", &cMainPositions::MessageListHeight},
    {"AttachPane", &cMainPositions::AttachPane},
};

// The size of part i of a splitter; a part the splitter does not have
// measures 0.
int PartSize(const std::vector<int>& sizes, size_t i) {
  return i < sizes.size() ? sizes[i] : 0;
}

}  // namespace

cMainPositions ReadMainPositions(const platform::IniFile& options) {
  cMainPositions p;
  for (const PosKey& k : kPosKeys) p.*(k.field) = ReadNumber(options, kPositions, k.key);
  return p;
}

void WriteMainPositions(platform::IniFile& options, const cMainPositions& p) {
  platform::IniFile::BatchUpdate batch(options);
  for (const PosKey& k : kPosKeys)
    if (p.*(k.field)) options.WriteInteger(kPositions, k.key, *(p.*(k.field)));
}

cMainLayout LayoutFromPositions(const cMainPositions& p, const std::vector<cScreenRect>& screens) {
  cMainLayout l;
  // A width of 150 falls back to 1100, while 800 is kept.
  const int w = p.Width.value_or(kDesignedWidth), h = p.Height.value_or(kDesignedHeight);
  l.Width = (w < 200 || w > 20000) ? kDesignedWidth : w;
  l.Height = (h < 150 || h > 20000) ? kDesignedHeight : h;
  // The place is kept only when both coordinates were saved and WindowOnScreen accepts them with
  // the checked size.
  if (p.Left && p.Top && WindowOnScreen(*p.Left, *p.Top, l.Width, l.Height, screens)) {
    l.Left = p.Left;
    l.Top = p.Top;
  }
  const int left = p.LeftPaneWidth.value_or(kDesignedLeftPaneWidth);
  // The default right pane is the width minus the left pane, at least 100: 1100 − 220 gives 880. A
  // non-positive part leaves MainSplit empty.
  const int right = p.RightPaneWidth.value_or(std::max(100, l.Width - left));
  if (left > 0 && right > 0) l.MainSplit = {left, right};
  const int contacts = p.ContactPaneHeight.value_or(kDesignedContactPaneHeight);
  // With height 720 and contacts 130, this gives {590, 130}.
  if (contacts > 0) l.LeftSplit = {std::max(50, l.Height - contacts), contacts};
  const int list = p.MessageListHeight.value_or(kDesignedMessageListHeight);
  if (list > 0) l.RightSplit = {list, std::max(50, l.Height - list)};
  const int attach = p.AttachPane.value_or(kDesignedAttachPaneHeight);
  // The list height is subtracted too: 720 − 280 − 64 gives {376, 64}.
  if (attach > 0) l.ViewSplit = {std::max(50, l.Height - list - attach), attach};
  return l;
}

cMainPositions PositionsFromGeometry(const cMainWindowGeometry& g) {
  cMainPositions p;
  p.Height = g.Height;
  p.Width = g.Width;
  p.Left = g.Left;
  p.Top = g.Top;
  // A splitter with fewer parts saves 0, which LayoutFromPositions treats as not positive.
  p.LeftPaneWidth = PartSize(g.MainSplit, 0);
  p.RightPaneWidth = PartSize(g.MainSplit, 1);
  // A hidden pane measuring 0 leaves the key unset, so the old value in the file stays.
  if (g.ContactPaneVisible || PartSize(g.LeftSplit, 1) > 0)
    p.ContactPaneHeight = PartSize(g.LeftSplit, 1);
  p.MessageListHeight = PartSize(g.RightSplit, 0);
  if (g.AttachPaneVisible && PartSize(g.ViewSplit, 1) > 0) p.AttachPane = PartSize(g.ViewSplit, 1);
  return p;
}

}  // namespace rp
