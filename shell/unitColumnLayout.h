// The column settings of a list control, kept in "DA3_Layout.ini" (one
// section per list): the widths by column in designed order, the visual
// order and the sort. Every window whose list remembers its columns reads
// and writes them here.
#pragma once

#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace rp {

inline constexpr const char* kLayoutFileName = "DA3_Layout.ini";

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
