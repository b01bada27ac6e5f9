/*
 * Drives the address picker apart from the window. The logic holds the upper and lower entry
 * lists, changes them on each command, and pushes both lists and the OK state to the
 * IAddressPickerView through Changed. SelectGroup refills only the upper list from a group file,
 * so chosen entries survive a change of group. Apply builds the field text from the lower list's
 * addresses. The layout methods read and write window and column sizes in the options file,
 * replacing damaged values on read.
 */
#include "addressbook/unitInsertFromAddrBook.h"

#include <algorithm>

#include "addressbook/unitContactsSupport.h"
#include "platform/Text.h"

namespace rp {

std::vector<std::string> SortedGroups(const cSettingsFiles& s) {
  // A copy is sorted, so the shared list keeps its order; "" is inserted after sorting so the main
  // group stays first.
  std::vector<std::string> named = s.ContactGroups;
  std::sort(named.begin(), named.end(),
            [](const std::string& a, const std::string& b) { return CompareTextUser(a, b) < 0; });
  named.insert(named.begin(), "");
  return named;
}

std::string AppendPickedAddresses(const std::string& field,
                                  const std::vector<std::string>& addresses) {
  const std::string joined = JoinAddresses(addresses);
  // With nothing to add, the field comes back unchanged and gets no comma.
  if (joined.empty()) return field;
  std::string out = field;
  // For example, field "a@x" and addresses {"b@y"} give "a@x,b@y"; a field already ending in ','
  // gets no second comma.
  if (!out.empty() && out.back() != ',') out += ",";
  return out + joined;
}

cAddressPickerLogic::cAddressPickerLogic(cSettingsFiles& s, IAddressPickerView& view)
    : s_(s), view_(view), groups_(SortedGroups(s)) {}

void cAddressPickerLogic::SelectGroup(const std::string& group) {
  current_ = group;
  upper_.clear();
  // current_ is set even for an unknown group, which leaves the upper list empty while the view is
  // still refreshed.
  if (GroupExists(s_, group)) {
    // The file object is released at the end of this block; for the main group it borrows the
    // shared file.
    cGroupFile file(s_, group);
    for (const auto& name : ContactNames(file.File()))
      upper_.push_back({name, ReadContact(file.File(), name).Email});
  }
  view_.ShowUpper(upper_);
}

void cAddressPickerLogic::MoveRows(std::vector<cPickerEntry>& from, std::vector<cPickerEntry>& to,
                                   std::vector<int> rows) {
  // Sorting and removing duplicate rows lets one pass over from match them with a single cursor; a
  // negative row or one past the end matches no entry.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<cPickerEntry> kept;
  size_t r = 0;
  for (size_t i = 0; i < from.size(); ++i) {
    while (r < rows.size() && rows[r] < static_cast<int>(i)) ++r;
    if (r < rows.size() && rows[r] == static_cast<int>(i))
      to.push_back(from[i]);
    else
      kept.push_back(from[i]);
  }
  // Entries keep their relative order in both lists, and moved ones go to the end of to.
  from = std::move(kept);
}

void cAddressPickerLogic::Changed() {
  view_.ShowUpper(upper_);
  view_.ShowLower(lower_);
  view_.SetOkEnabled(OkEnabled());
}

void cAddressPickerLogic::Add(const std::vector<int>& upper_rows) {
  MoveRows(upper_, lower_, upper_rows);
  Changed();
}

void cAddressPickerLogic::AddAll() {
  // All upper entries go after the lower entries already chosen.
  lower_.insert(lower_.end(), upper_.begin(), upper_.end());
  upper_.clear();
  Changed();
}

void cAddressPickerLogic::Remove(const std::vector<int>& lower_rows) {
  MoveRows(lower_, upper_, lower_rows);
  Changed();
}

void cAddressPickerLogic::RemoveAll() {
  upper_.insert(upper_.end(), lower_.begin(), lower_.end());
  lower_.clear();
  Changed();
}

std::string cAddressPickerLogic::Apply(const std::string& field) const {
  std::vector<std::string> addresses;
  for (const auto& e : lower_) addresses.push_back(e.Email);
  return AppendPickedAddresses(field, addresses);
}

cPickerLayout cAddressPickerLogic::ReadLayout() const {
  cPickerLayout l;
  if (!s_.OptionsFile) return l;
  auto& f = *s_.OptionsFile;
  // The designed size is also the smallest; a size past any screen, or a
  // pane larger than the window it sits in, is damage and gives the
  // designed value.
  auto size = [&f](const char* key, int designed) {
    const int v = f.ReadInteger(kPickerSection, key, designed);
    // For example, a stored width of 30000 gives the designed 527, 400 also gives 527 because the
    // designed size is the minimum, and 800 stays 800.
    if (v > 20000) return designed;
    return std::max(designed, v);
  };
  l.Height = size("Height", kPickerDesignedHeight);
  l.Width = size("Width", kPickerDesignedWidth);
  // The pane sizes are read without that clamp and are checked below against the final window
  // size.
  l.LeftPaneWidth = f.ReadInteger(kPickerSection, "LeftPaneWidth", l.LeftPaneWidth);
  l.TopHeight = f.ReadInteger(kPickerSection, "lstTopHeight", l.TopHeight);
  // For example, a Width of 527 with a LeftPaneWidth of 600 falls back to 150.
  if (l.LeftPaneWidth < 0 || l.LeftPaneWidth >= l.Width)
    l.LeftPaneWidth = kPickerDesignedLeftPaneWidth;
  if (l.TopHeight < 0 || l.TopHeight >= l.Height) l.TopHeight = kPickerDesignedTopHeight;
  return l;
}

void cAddressPickerLogic::SaveLayout(const cPickerLayout& l) {
  if (!s_.OptionsFile) return;
  auto& f = *s_.OptionsFile;
  try {
    // The four writes are made inside a single BatchUpdate scope.
    platform::IniFile::BatchUpdate batch(f);
    f.WriteInteger(kPickerSection, "Height", l.Height);
    f.WriteInteger(kPickerSection, "Width", l.Width);
    f.WriteInteger(kPickerSection, "LeftPaneWidth", l.LeftPaneWidth);
    f.WriteInteger(kPickerSection, "lstTopHeight", l.TopHeight);
  } catch (const platform::IoError&) {
    // The layout is a convenience; the next write tries again.
  }
}

cColumnLayout cAddressPickerLogic::RestoreColumns(bool upper) const {
  return LoadColumnLayout(s_, upper ? kPickerTopColumnsSection : kPickerBottomColumnsSection,
                          kPickerColumnCount);
}

void cAddressPickerLogic::SaveColumns(bool upper, const cColumnLayout& measured) {
  SaveColumnLayout(s_, upper ? kPickerTopColumnsSection : kPickerBottomColumnsSection, measured);
}

}  // namespace rp
