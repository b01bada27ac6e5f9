// The accounts window's logic: the list of accounts (one item per section
// of the accounts file, in file order), the enabling of its buttons, and
// what each command does. The window keeps the items and the selection
// here and shows them; ui/ only forwards events and redraws.
#pragma once

#include <string>
#include <vector>

#include "shell/unitDialogs.h"
#include "transport/unitAccountsSupport.h"

namespace rp {

struct cAccountItem {
  std::string Name;     // the section name
  std::string Second;   // "Email", or "ReplyAddress" when that is empty
  bool Checked = true;  // mail is fetched ("DoNotCheckMail" false)
  bool IsDefault = false;
};

class cAccountsWindow {
 public:
  // windows opens the new-account and properties windows; all three
  // references must outlive the object. Fills the list and selects the
  // first item.
  cAccountsWindow(cSettingsFiles& s, IDialogs& dialogs, IAccountWindows& windows);

  const std::vector<cAccountItem>& Items() const { return items_; }
  int Selected() const { return selected_; }  // -1 when none
  void Select(int index);                     // -1 or out of range: none

  bool PropertiesEnabled() const { return selected_ >= 0; }
  bool DeleteEnabled() const { return selected_ >= 0; }

  // Rebuilds the items from the files (the selection is cleared).
  void Fill();
  // The check box of an item changed: writes "DoNotCheckMail" as its
  // opposite.
  void SetChecked(int index, bool checked);
  // "&New" / "&New...": after OK refills and selects the last item. True
  // when an account was created.
  bool New();
  // "&Properties" (and double-click): after OK refreshes the item's second
  // column and check box. True when the window closed with OK.
  bool Properties();
  // "&Delete": asks, then erases the section, removes the item and selects
  // the first remaining one. True when deleted.
  bool Delete();
  // "&Set as default account".
  void SetAsDefault();
  // End of an in-place rename of an item to new_name. Renames the section
  // and returns true; refuses (and tells the user) an empty name, one a
  // section name cannot hold, or one that another account has already, and
  // returns false so that the caption goes back to the old name. A name
  // that only changes case is allowed.
  bool Rename(int index, const std::string& new_name);

 private:
  cAccountItem MakeItem(const std::string& name, const std::string& def) const;

  cSettingsFiles& s_;
  IDialogs& dialogs_;
  IAccountWindows& windows_;
  std::vector<cAccountItem> items_;
  int selected_ = -1;
};

}  // namespace rp
