/*
 * Keeps the accounts window's list and selection in step with the accounts and options files. Fill
 * rebuilds every item from the files through MakeItem and clears the selection. Commands that
 * change the files either refill and then reselect (New, SetAsDefault) or patch the affected item
 * in place (Properties, Delete, Rename, SetChecked). Index arguments out of range are ignored.
 */
#include "transport/unitAccounts.h"

#include "platform/Text.h"
#include "transport/unitAddAccount.h"

namespace rp {

cAccountsWindow::cAccountsWindow(cSettingsFiles& s, IDialogs& dialogs, IAccountWindows& windows)
    : s_(s), dialogs_(dialogs), windows_(windows) {
  Fill();
  Select(0);
}

cAccountItem cAccountsWindow::MakeItem(const std::string& name, const std::string& def) const {
  platform::IniFile& f = *s_.AccountsFile;
  cAccountItem it;
  it.Name = name;
  it.Second = f.ReadString(name, "Email");
  // An account without Email still shows an address in the second column when it has a reply
  // address.
  if (it.Second.empty()) it.Second = f.ReadString(name, "ReplyAddress");
  // The file stores the opposite flag; a missing key reads as false, so the item starts checked.
  it.Checked = !f.ReadBool(name, "DoNotCheckMail", false);
  it.IsDefault = name == def;
  return it;
}

void cAccountsWindow::Fill() {
  items_.clear();
  selected_ = -1;
  const std::string def = GetDefaultAccount(s_);
  for (const std::string& name : AccountNames(s_)) items_.push_back(MakeItem(name, def));
}

void cAccountsWindow::Select(int index) {
  selected_ = (index >= 0 && index < static_cast<int>(items_.size())) ? index : -1;
}

void cAccountsWindow::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  items_[index].Checked = checked;
  SetDoNotCheckMail(s_, items_[index].Name, !checked);
}

bool cAccountsWindow::New() {
  if (!windows_.ShowNewAccount()) return false;
  Fill();
  // Selects the last item; with a still empty list the index is -1, which Select turns into no
  // selection.
  Select(static_cast<int>(items_.size()) - 1);
  return true;
}

bool cAccountsWindow::Properties() {
  if (selected_ < 0) return false;
  if (!windows_.ShowAccountProperties(items_[selected_].Name)) return false;
  cAccountItem& it = items_[selected_];
  // def is empty, so the fresh IsDefault is not used; only the second column and the check box are
  // copied over.
  const cAccountItem fresh = MakeItem(it.Name, "");
  it.Second = fresh.Second;
  it.Checked = fresh.Checked;
  return true;
}

bool cAccountsWindow::Delete() {
  if (selected_ < 0) return false;
  if (dialogs_.MessageBox(Translate("Confirmation"),
                          Translate("Are you certain you wish to delete this account?"),
                          MsgIcon::kWarning, MsgButtons::kYesNo) != MsgResult::kYes)
    return false;
  DeleteAccount(s_, items_[selected_].Name);
  items_.erase(items_.begin() + selected_);
  Select(items_.empty() ? -1 : 0);
  return true;
}

void cAccountsWindow::SetAsDefault() {
  if (selected_ < 0) return;
  // Fill clears the selection, so the index is kept and restored after the refill has recomputed
  // IsDefault on every item.
  const int keep = selected_;
  SetDefaultAccount(s_, items_[selected_].Name);
  Fill();
  Select(keep);
}

bool cAccountsWindow::Rename(int index, const std::string& new_name) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  const std::string old_name = items_[index].Name;
  const std::string name = Trim(new_name);
  if (name == old_name) return true;
  // For a change of ASCII case only, CheckNewName is skipped; the name is then refused silently,
  // without a message, when it holds control characters, DEL or brackets.
  if (!SameTextAscii(name, old_name)) {
    cAccountWindowError e = cAddAccount::CheckNewName(s_, name);
    if (!e.ok) {
      dialogs_.MessageBox(e.caption, e.text, MsgIcon::kWarning, MsgButtons::kOk);
      return false;
    }
  } else {
    // Only the case changes: the section stays the same one.
    for (unsigned char c : name)
      if (c < 32 || c == 127 || c == '[' || c == ']') return false;
  }
  // The item keeps its Second, Checked and IsDefault values; only its Name follows the section.
  RenameSection(*s_.AccountsFile, old_name, name);
  items_[index].Name = name;
  return true;
}

}  // namespace rp
