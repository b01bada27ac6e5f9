// Contact groups and the operations on their contacts.
//
// The main group, shown as "Contacts", is the settings file
// "DA3_Contacts.ini" of the home folder (cSettingsFiles::ContactsFile);
// every other group is the file NAME.mcg in the contacts folder, and the
// list of their names (cSettingsFiles::ContactGroups) is read at start-up
// and kept in step here. Code names the main group by the empty text.
//
// Contacts are never kept in memory beyond one operation: every operation
// reads the group file and writes it at once, in one atomic replace of the
// file. No operation overwrites a contact by accident: adding, renaming or
// moving a contact onto a name its group holds is refused with
// kContactExists and changes nothing. Refusals and file errors are thrown as
// cContactError with the text to show; a file error leaves the file as it
// was on disk.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "addressbook/unitCContact.h"
#include "shell/unitUtils.h"

namespace rp {

inline constexpr const char* kMainGroupCaption = "Contacts";
inline constexpr const char* kGroupFileExtension = ".mcg";
inline constexpr const char* kContactExists =
    "A contact with this name already exists in this group.";
inline constexpr const char* kGroupExists = "A contact group with this name already exists.";
inline constexpr const char* kBadGroupName =
    "This name cannot be used for a contact group: it is empty once the characters \\ / : * ? "
    "\" < > | are removed, or it begins with \".\".";
inline constexpr const char* kBadContactName =
    "This name cannot be used for a contact: it is empty, or holds \"]\" or a line break.";

class cContactError : public std::runtime_error {
 public:
  enum Kind { kRefused, kNotFound, kFileError };
  cContactError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// A group file opened for one use: the shared ContactsFile for the main
// group, otherwise a settings object on the group's file, released with
// this object. A file that exists but cannot be read shows as empty and
// refuses every change (Check throws), so it is never replaced by an empty
// one.
class cGroupFile {
 public:
  cGroupFile(cSettingsFiles& s, const std::string& group);
  platform::IniFile& File() { return *file_; }
  const std::string& Group() const { return group_; }
  bool Readable() const { return unreadable_.empty(); }
  // Throws cContactError (kFileError) when the file cannot be read.
  void CheckWritable() const;

 private:
  std::string group_;
  std::unique_ptr<platform::IniFile> own_;
  platform::IniFile* file_ = nullptr;
  std::string unreadable_;
};

// --- Groups ---
// The path of a group's file: the contacts folder, the name, ".mcg".
std::string GroupFilePath(const cSettingsFiles& s, const std::string& group);
// Whether group is the main group ("") or a name of the group list.
bool GroupExists(const cSettingsFiles& s, const std::string& group);
// The characters \ / : * ? " < > | and control characters removed; a name of
// dots and blanks only gives "".
std::string CleanGroupName(const std::string& typed);
// Adds a group named CleanGroupName(typed) (returned): an empty file in the
// contacts folder, created with the folder when missing, and its name at
// the end of the list. Refused: a name that cleans to empty, begins with
// ".", is longer than a file name may be, names the main group, or that the
// list holds (ASCII case folded).
std::string CreateGroup(cSettingsFiles& s, const std::string& typed);
// Renames a group's file and its name in the list, in place. Refused as
// CreateGroup refuses the new name (a change of case only is allowed); a
// failed rename of the file is thrown and the group keeps its old name.
// Answers the new name as cleaned.
std::string RenameGroup(cSettingsFiles& s, const std::string& old_name, const std::string& typed);
// Deletes a group's file (a missing one is fine) and its name; the contacts
// in it are gone with it. Throws when the file cannot be deleted.
void DeleteGroup(cSettingsFiles& s, const std::string& name);

// --- Contacts ---
// The section names of a group file, in file order.
std::vector<std::string> ContactNames(const platform::IniFile& file);
bool ContactExists(const platform::IniFile& file, const std::string& name);
// A name as a new contact gets it: trimmed and cut to 255 bytes; empty when
// the name is unusable (empty, or holding "]", CR or LF).
std::string CleanContactName(const std::string& typed);
// Writes a new contact; refused when its name is unusable or the group holds
// it.
void AddContact(platform::IniFile& file, const cContact& c);
// Adds many contacts in one write of the file (an import): a contact whose
// name the group holds (or an earlier one of the list) is skipped and named
// in skipped, unless replace, which replaces the contact of that name; an
// unusable name is skipped too. Answers how many were written.
struct cImportResult {
  int Imported = 0;
  std::vector<std::string> Skipped;
};
cImportResult AddContacts(platform::IniFile& file, const std::vector<cContact>& contacts,
                          bool replace);
// Writes the fields of an existing contact (the properties window).
void UpdateContact(platform::IniFile& file, const cContact& c);
// Renames a contact's section in place, keeping its values. Refused when the
// new name is unusable or names another contact of the group.
std::string RenameContact(platform::IniFile& file, const std::string& old_name,
                          const std::string& typed);
// Copies every key of the contact into target, value by value, then erases
// it from source. Refused when target holds the name. When erasing from
// source fails the contact stays in both files and the error is thrown.
void MoveContact(const std::string& name, platform::IniFile& source, platform::IniFile& target);
void DeleteContact(platform::IniFile& file, const std::string& name);
void DeleteContacts(platform::IniFile& file, const std::vector<std::string>& names);

// The contacts of the main group shown on the contact pane, in file order.
std::vector<std::string> ListContactPane(const cSettingsFiles& s);

// A request for a new message to a contact or a group: who it goes to, the
// signature (empty: the default one) and account (a name the accounts file
// does not hold, empty included: the first account) to use, and the field
// to focus (3, Subject). The composer's assembly turns it into its own
// request.
struct cContactMailRequest {
  std::string MailTo;
  std::string SignatureName;
  std::string AccountName;
  int FocusField = 3;
};
// Send mail to one contact: its "Email", "UseSignature" and "UseAccount".
cContactMailRequest MailRequestForContact(const platform::IniFile& file, const std::string& name);
// Send mail to a group: the addresses of its contacts in file order,
// separated by ",", contacts without an address left out.
cContactMailRequest MailRequestForGroup(const platform::IniFile& file);
// A new message to addresses (joined by ","), with the default signature
// and the default account: what is sent to a group, to several contacts of
// the pane, or to an address of the properties window.
cContactMailRequest MailRequestForAddresses(const cSettingsFiles& s, const std::string& mail_to);
// Addresses joined with "," leaving out empty ones.
std::string JoinAddresses(const std::vector<std::string>& addresses);

}  // namespace rp
