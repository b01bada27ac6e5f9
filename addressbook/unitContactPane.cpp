/*
 * Keeps the contact pane's name list in step with the main group. Each command runs a contact
 * operation on the shared ContactsFile and turns a cContactError into an error message box. It
 * then calls Fill, which rereads the pane's names and hands them to the show callback. Names()
 * returns the list from the last Fill, so it is empty until Fill has run once.
 */
#include "addressbook/unitContactPane.h"

namespace rp {

cContactPane::cContactPane(cSettingsFiles& s, IDialogs& dialogs,
                           std::function<void(const std::vector<std::string>&)> show)
    : s_(s), dialogs_(dialogs), show_(std::move(show)) {}

void cContactPane::Fill() {
  names_ = ListContactPane(s_);
  if (show_) show_(names_);
}

void cContactPane::ShowError(const std::exception& e) {
  dialogs_.MessageBox(Translate("Orwick Raven Post"), e.what(), MsgIcon::kError);
}

void cContactPane::Delete(const std::vector<std::string>& names) {
  // An empty selection or a missing main group file returns before Fill, so the pane is not
  // rebuilt.
  if (names.empty() || !s_.ContactsFile) return;
  try {
    DeleteContacts(*s_.ContactsFile, names);
  } catch (const cContactError& e) {
    ShowError(e);
  }
  // Runs after a failed delete too, so the pane shows whatever the file now holds.
  Fill();
}

bool cContactPane::Rename(const std::string& old_name, const std::string& typed) {
  bool done = false;
  if (s_.ContactsFile) {
    try {
      RenameContact(*s_.ContactsFile, old_name, typed);
      done = true;
    } catch (const cContactError& e) {
      ShowError(e);
    }
  }
  // Rebuilt even when refused, so the edited caption goes back to a name the file really holds.
  Fill();
  return done;
}

std::string cContactPane::HomePage(const std::string& name) const {
  if (!s_.ContactsFile) return {};
  return ReadContact(*s_.ContactsFile, name).HomePage;
}

cContactMailRequest cContactPane::MailRequest(const std::vector<std::string>& names) const {
  if (!s_.ContactsFile || names.empty()) return {};
  // A single contact keeps its own signature and account; several contacts get the default account
  // through MailRequestForAddresses.
  if (names.size() == 1) return MailRequestForContact(*s_.ContactsFile, names.front());
  std::vector<std::string> addresses;
  for (const auto& n : names) addresses.push_back(ReadContact(*s_.ContactsFile, n).Email);
  return MailRequestForAddresses(s_, JoinAddresses(addresses));
}

bool cContactPane::AddContact(const std::string& group, const std::string& name,
                              const std::string& email) {
  try {
    if (!GroupExists(s_, group))
      throw cContactError(cContactError::kNotFound, Translate("No such contact group."));
    cGroupFile file(s_, group);
    file.CheckWritable();
    cContact c;
    c.Name = name;
    c.Email = CleanContactField(email);
    rp::AddContact(file.File(), c);
  } catch (const cContactError& e) {
    ShowError(e);
    return false;
  }
  // Only the main group feeds the pane, so adding to a named group leaves the pane as it is; a
  // failed add has already returned.
  if (group.empty()) Fill();
  return true;
}

}  // namespace rp
