// The main window's contact pane: the contacts of the main group marked
// "ShowOnContactPane", in file order, and the pane's own commands on them.
//
// The pane is rebuilt from the main group after every change to it, here or
// in the address book window. Refusals and file errors are shown as message
// boxes and leave the file as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "addressbook/unitContactsSupport.h"
#include "shell/unitDialogs.h"

namespace rp {

class cContactPane {
 public:
  // show receives the names each time the pane is rebuilt.
  cContactPane(cSettingsFiles& s, IDialogs& dialogs,
               std::function<void(const std::vector<std::string>&)> show);

  // Rebuilds the pane from "DA3_Contacts.ini".
  void Fill();
  const std::vector<std::string>& Names() const { return names_; }

  // Deletes the contacts (without asking, as the pane does) and rebuilds.
  void Delete(const std::vector<std::string>& names);
  // The in-place rename ended; false when refused (the pane shows the old
  // name again).
  bool Rename(const std::string& old_name, const std::string& typed);
  // The "HomePage" of a contact of the main group.
  std::string HomePage(const std::string& name) const;
  // Send mail: one contact's own request, or for several the addresses of
  // all of them (those without one left out) with the default signature and
  // account.
  cContactMailRequest MailRequest(const std::vector<std::string>& names) const;
  // The properties window's Send mail beside an address.
  cContactMailRequest MailRequestTo(const std::string& address) const {
    return MailRequestForAddresses(s_, address);
  }
  // Adds a contact to group ("" the main group), as "&Add contact" and "&Add
  // sender to address book" do; false after showing why not.
  bool AddContact(const std::string& group, const std::string& name, const std::string& email);

 private:
  void ShowError(const std::exception& e);

  cSettingsFiles& s_;
  IDialogs& dialogs_;
  std::function<void(const std::vector<std::string>&)> show_;
  std::vector<std::string> names_;
};

}  // namespace rp
