// The address book window's logic: the group tree, the contacts of the
// selected group with a summary of the selected one, and the commands on
// contacts and groups. Every change reaches the group files at once.
//
// The window binding implements IAddressBookView, forwards the user's
// actions here and decides nothing itself. Contacts are named by their
// section names (rows may be sorted by the view); groups by name, "" being
// the main group shown as "Contacts".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/unitContactsSupport.h"
#include "shell/unitColumnLayout.h"
#include "shell/unitDialogs.h"
#include "shell/unitWindowPlace.h"

namespace rp {

inline constexpr const char* kAddressBookCaption = "Orwick Raven Post - Address Book";
inline constexpr const char* kAddressBookSection = "AddrWindow";
inline constexpr const char* kDeleteContactsQuestion =
    "Are you certain you wish to delete this contact(s)?";
inline constexpr const char* kDeleteGroupQuestion =
    "Are you certain you wish to permanantly delete this contact group?";
inline constexpr const char* kDeleteCaption = "Delete confirmation";
// The contact list's column settings in "DA3_Layout.ini".
inline constexpr const char* kAddressBookColumnsSection = "RV_AB_LSTVIEW";
enum TAddressColumn : int { kAbColName = 0, kAbColEmail, kAbColHomePage };
inline constexpr int kAddressBookColumnCount = 3;
inline constexpr int kAddressBookDesignedWidth = 780;
inline constexpr int kAddressBookDesignedHeight = 520;

struct cAddressRow {
  std::string Name;
  std::string Email;
  std::string HomePage;
  bool operator==(const cAddressRow&) const = default;
};

// The two summary boxes of a contact.
std::string HomeSummary(const cContact& c);        // lines joined by CR LF
std::string ContactingSummary(const cContact& c);  // lines joined by CR LF

struct cAddressBookCommands {
  bool Properties = false;
  bool Delete = false;
  bool SendMail = false;
  bool VisitHomePage = false;
  bool RenameGroup = false;
  bool DeleteGroup = false;
  bool operator==(const cAddressBookCommands&) const = default;
};

struct cWindowPlace {
  int Left = -1, Top = -1;  // -1: where the desktop puts it
  int Width = kAddressBookDesignedWidth;
  int Height = kAddressBookDesignedHeight;
};

class IAddressBookView {
 public:
  virtual ~IAddressBookView() = default;
  // The tree: groups in order ("" first), selected the one shown.
  virtual void ShowGroups(const std::vector<std::string>& groups, const std::string& selected) = 0;
  // The list anew, with the row of select selected (none when empty).
  virtual void ShowContacts(const std::vector<cAddressRow>& rows, const std::string& select) = 0;
  virtual void ShowSummary(const std::string& home, const std::string& contacting) = 0;
  virtual void CommandsChanged() = 0;
  // Dialogs; false when cancelled.
  virtual bool AskNewContact(const std::string& group, std::string& name, std::string& email) = 0;
  virtual bool AskGroupName(std::string& name) = 0;
  virtual bool EditContact(cContact& contact) = 0;
};

class cAddressBookLogic {
 public:
  cAddressBookLogic(cSettingsFiles& s, IDialogs& dialogs, IAddressBookView& view);

  // Hooks the window's owner sets: the main group changed (rebuild the
  // contact pane); a new message is wanted (none: Send mail stays off); a
  // web address is to be opened.
  std::function<void()> MainGroupChanged;
  std::function<void(const cContactMailRequest&)> RequestMail;
  std::function<bool(const std::string&)> OpenUrl;

  // Builds the tree and selects the main group.
  void Open();
  // Works out again which commands are enabled; for the owner once it has
  // set the hooks above (Send mail needs RequestMail).
  void RefreshCommands() { UpdateCommands(); }
  const std::vector<std::string>& Groups() const { return groups_; }
  const std::string& CurrentGroup() const { return current_; }
  const std::vector<cAddressRow>& Rows() const { return rows_; }
  const cAddressBookCommands& Commands() const { return commands_; }

  // Selection changes from the view.
  void SelectGroup(const std::string& group);
  void SelectContacts(const std::vector<std::string>& names);
  const std::vector<std::string>& SelectedContacts() const { return selected_; }

  // Contact commands on the selection.
  void AddContact();
  void Properties();
  void DeleteSelected();
  void SendMail();
  // The properties window's Send mail beside an address.
  void SendMailToAddress(const std::string& address);
  void VisitHomePage();
  // The in-place edit of a contact's name ended; false when refused.
  bool RenameContact(const std::string& old_name, const std::string& typed);

  // Group commands.
  void NewGroup();
  // Whether a group's name may be edited in place (not the main group).
  static bool CanRenameGroup(const std::string& group) { return !group.empty(); }
  // The in-place edit of a group's name ended; false when refused.
  bool RenameGroup(const std::string& old_name, const std::string& typed);
  void DeleteGroup();
  void SendMailToGroup(const std::string& group);

  // Drag and drop of the selected contacts onto a group.
  bool AcceptDrop(const std::string& target) const;
  void DropContacts(const std::vector<std::string>& names, const std::string& target);

  // "AddrWindow" in the options file. A position that would put the window
  // off every one of screens gives the desktop's placement.
  cWindowPlace ReadPlace(const std::vector<cScreenRect>& screens = {}) const;
  void SavePlace(const cWindowPlace& place);
  // The contact list's columns as last saved; damaged or missing values
  // come back empty (no sort: file order), so the designed columns stay.
  cColumnLayout RestoreColumns() const;
  // Saves the columns the view measured when the window closes.
  void SaveColumns(const cColumnLayout& measured);

 private:
  void Refill(const std::string& select);
  void UpdateCommands();
  void ShowError(const std::exception& e);
  void MainChanged(const std::string& group);
  bool Writable();

  cSettingsFiles& s_;
  IDialogs& dialogs_;
  IAddressBookView& view_;
  std::vector<std::string> groups_;
  std::string current_;
  std::unique_ptr<cGroupFile> file_;
  std::vector<cAddressRow> rows_;
  std::vector<std::string> selected_;
  cAddressBookCommands commands_;
};

}  // namespace rp
