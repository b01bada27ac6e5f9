// Column settings of the program's list views, kept in "DA3_Layout.ini" in
// the home folder: one section per list, holding the column widths, their
// visual order and the sort.
#pragma once

#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "shell/unitUtils.h"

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

// The same on the layout file of the home folder. A file that cannot be
// read gives the designed layout (empty vectors, no sort); one that cannot
// be written keeps what it held: column settings are a convenience and a
// window opens and closes without them.
cColumnLayout LoadColumnLayout(const cSettingsFiles& s, const std::string& section, int count);
void SaveColumnLayout(const cSettingsFiles& s, const std::string& section, const cColumnLayout& c);

}  // namespace rp
