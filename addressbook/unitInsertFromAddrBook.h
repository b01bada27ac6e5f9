// The address picker's logic: the user collects contacts from any groups
// into a lower list and, on OK, their addresses are appended to one address
// field of the composer.
//
// Left the group tree ("Contacts" first, then the groups sorted by name
// without regard to case); upper right the contacts of the selected group
// in file order; lower right the chosen ones. Moving an entry takes it out
// of the list it left; choosing another group refills the upper list and
// keeps the lower one.
#pragma once

#include <string>
#include <vector>

#include "shell/unitColumnLayout.h"
#include "shell/unitUtils.h"

namespace rp {

inline constexpr const char* kPickerCaption = "Insert from Address Book";
inline constexpr const char* kPickerSection = "InsertFromAddrBook";
inline constexpr int kPickerDesignedWidth = 527;
inline constexpr int kPickerDesignedHeight = 391;
inline constexpr int kPickerDesignedLeftPaneWidth = 150;
inline constexpr int kPickerDesignedTopHeight = 150;
// The two contact lists' column settings in "DA3_Layout.ini".
inline constexpr const char* kPickerTopColumnsSection = "Software\\DA3\\BrowseContactsTop";
inline constexpr const char* kPickerBottomColumnsSection = "Software\\DA3\\BrowseContactsBottom";
inline constexpr int kPickerColumnCount = 2;  // "Name", "E-Mail"

struct cPickerEntry {
  std::string Name;
  std::string Email;
  bool operator==(const cPickerEntry&) const = default;
};

struct cPickerLayout {
  int Width = kPickerDesignedWidth;
  int Height = kPickerDesignedHeight;
  int LeftPaneWidth = kPickerDesignedLeftPaneWidth;
  int TopHeight = kPickerDesignedTopHeight;
};

// The tree's groups: "" for the main group first, then the group list sorted
// by name without regard to case, in the user's collation (CompareTextUser).
std::vector<std::string> SortedGroups(const cSettingsFiles& s);

// Appends the addresses to field: a "," first when the field is not empty
// and does not end in one, then the addresses joined by "," without blanks.
// Empty addresses are left out, so no empty entry and no trailing comma
// reach the message.
std::string AppendPickedAddresses(const std::string& field,
                                  const std::vector<std::string>& addresses);

class IAddressPickerView {
 public:
  virtual ~IAddressPickerView() = default;
  virtual void ShowUpper(const std::vector<cPickerEntry>& entries) = 0;
  virtual void ShowLower(const std::vector<cPickerEntry>& entries) = 0;
  virtual void SetOkEnabled(bool enabled) = 0;
};

class cAddressPickerLogic {
 public:
  cAddressPickerLogic(cSettingsFiles& s, IAddressPickerView& view);

  // The tree's groups ("" the main group, shown as "Contacts").
  const std::vector<std::string>& Groups() const { return groups_; }
  // Fills the upper list from a group of Groups().
  void SelectGroup(const std::string& group);
  const std::string& CurrentGroup() const { return current_; }

  // Rows are indexes into the list they name, in any order.
  void Add(const std::vector<int>& upper_rows);
  void AddAll();
  void Remove(const std::vector<int>& lower_rows);
  void RemoveAll();

  const std::vector<cPickerEntry>& Upper() const { return upper_; }
  const std::vector<cPickerEntry>& Lower() const { return lower_; }
  bool OkEnabled() const { return !lower_.empty(); }
  // The field's text after OK.
  std::string Apply(const std::string& field) const;

  cPickerLayout ReadLayout() const;
  void SaveLayout(const cPickerLayout& layout);
  // The column settings of the upper (or lower) contact list; damaged or
  // missing values come back empty, so the designed columns stay.
  cColumnLayout RestoreColumns(bool upper) const;
  void SaveColumns(bool upper, const cColumnLayout& measured);

 private:
  static void MoveRows(std::vector<cPickerEntry>& from, std::vector<cPickerEntry>& to,
                       std::vector<int> rows);
  void Changed();

  cSettingsFiles& s_;
  IAddressPickerView& view_;
  std::vector<std::string> groups_;
  std::string current_;
  std::vector<cPickerEntry> upper_;
  std::vector<cPickerEntry> lower_;
};

}  // namespace rp
