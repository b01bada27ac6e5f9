/*
 * Turns the column settings of one list into comma-separated integer lists in an INI section and
 * back, checking what it reads so that a damaged entry falls back to the designed layout.
 * ReadColumnLayout and WriteColumnLayout work on an IniFile that is already open. LoadColumnLayout
 * and SaveColumnLayout open the layout file of the home folder themselves and swallow any
 * std::exception, so a window still opens and closes.
 */
#include "shell/unitColumnLayout.h"

#include <algorithm>
#include <sstream>

#include "platform/Text.h"

namespace rp {

namespace {

// Items that are not integers after trimming make the whole result empty, so "80, x,120" gives {}
// and never a partial list. An empty text has no items and also gives an empty vector.
std::vector<int> ParseIntList(const std::string& text) {
  std::vector<int> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    int v = 0;
    if (!ParseInteger(Trim(item), &v)) return {};
    out.push_back(v);
  }
  return out;
}

std::string JoinIntList(const std::vector<int>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(v[i]);
  }
  return out;
}

}  // namespace

cColumnLayout ReadColumnLayout(const platform::IniFile& layout, const std::string& section,
                               int count) {
  cColumnLayout c;
  c.Widths = ParseIntList(layout.ReadString(section, "Widths", ""));
  // Widths are kept only when there are exactly count of them and each lies in 1..10000.
  if (static_cast<int>(c.Widths.size()) != count ||
      std::any_of(c.Widths.begin(), c.Widths.end(), [](int w) { return w <= 0 || w > 10000; }))
    c.Widths.clear();
  c.Order = ParseIntList(layout.ReadString(section, "Order", ""));
  // The order is valid only when its sorted copy is exactly 0..count-1. With count 3, "2,0,1"
  // passes, while "0,0,2" or "0,1" are cleared.
  std::vector<int> sorted = c.Order;
  std::sort(sorted.begin(), sorted.end());
  bool permutation = static_cast<int>(sorted.size()) == count;
  for (int i = 0; permutation && i < count; ++i) permutation = sorted[static_cast<size_t>(i)] == i;
  if (!permutation) c.Order.clear();
  c.SortColumn = layout.ReadInteger(section, "SortColumn", -1);
  // A sort column outside -1..count-1 becomes -1, which means no sort.
  if (c.SortColumn < -1 || c.SortColumn >= count) c.SortColumn = -1;
  c.SortDescending = layout.ReadBool(section, "SortDescending", false);
  return c;
}

void WriteColumnLayout(platform::IniFile& layout, const std::string& section,
                       const cColumnLayout& c) {
  // The batch groups the four writes into one update of the file.
  platform::IniFile::BatchUpdate batch(layout);
  layout.WriteString(section, "Widths", JoinIntList(c.Widths));
  layout.WriteString(section, "Order", JoinIntList(c.Order));
  layout.WriteInteger(section, "SortColumn", c.SortColumn);
  layout.WriteBool(section, "SortDescending", c.SortDescending);
}

cColumnLayout LoadColumnLayout(const cSettingsFiles& s, const std::string& section, int count) {
  // Without a file system the result is the designed layout: empty vectors and no sort.
  if (!s.fs) return {};
  try {
    const platform::IniFile layout(*s.fs, s.HomeFile(kLayoutFileName));
    return ReadColumnLayout(layout, section, count);
  } catch (const std::exception&) {
    return {};
  }
}

void SaveColumnLayout(const cSettingsFiles& s, const std::string& section, const cColumnLayout& c) {
  if (!s.fs) return;
  try {
    platform::IniFile layout(*s.fs, s.HomeFile(kLayoutFileName));
    WriteColumnLayout(layout, section, c);
  } catch (const std::exception&) {
    // Kept as it was; the window closes anyway.
  }
}

}  // namespace rp
