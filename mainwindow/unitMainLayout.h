// What the main window remembers of its layout: the nine "Positions" keys,
// the visibility keys of "MainWndVisibility" and the message list's column
// settings in "DA3_Layout.ini".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace rp {

// The size a first start opens with, before any size was saved.
inline constexpr int kDesignedWidth = 1100;
inline constexpr int kDesignedHeight = 720;

// A missing key, or one whose value is not a number, leaves the designed
// value (nullopt).
struct cMainPositions {
  std::optional<int> Height, Width, Left, Top;
  std::optional<int> LeftPaneWidth, ContactPaneHeight, RightPaneWidth, MessageListHeight,
      AttachPane;
};

cMainPositions ReadMainPositions(const platform::IniFile& options);
// Writes all nine keys in one write of the file; keys without a value are
// left as they are.
void WriteMainPositions(platform::IniFile& options, const cMainPositions& p);

// The section of "DA3_Layout.ini" that holds the message list's columns.
inline constexpr const char* kLayoutFileName = "DA3_Layout.ini";
inline constexpr const char* kMainWndColumnsSection = "Software\\DA3\\MainWndColumns";

// Column widths by column (designed order), the visual order (visual
// position -> column) and the sort.
struct cColumnLayout {
  std::vector<int> Widths;
  std::vector<int> Order;
  int SortColumn = -1;
  bool SortDescending = false;
};

// Reads the column settings of section. Widths that are missing or not
// positive, and an order that is not a permutation of 0..count-1, are
// dropped (empty vectors), so the designed layout stays.
cColumnLayout ReadColumnLayout(const platform::IniFile& layout, const std::string& section,
                               int count);
void WriteColumnLayout(platform::IniFile& layout, const std::string& section,
                       const cColumnLayout& c);

}  // namespace rp
