/*
 * Implements the group and contact operations on group files. Group files are created, renamed and
 * removed through the settings' file system, and the in-memory ContactGroups list changes only
 * after the disk step succeeded. Contact operations first clean the name and check existence, then
 * write through WriteContact or ChangeGroupFile. FileError turns an IoError into a kFileError
 * cContactError naming the path and the reason, and Refuse throws kRefused with translated text,
 * so callers catch a single exception type.
 */
#include "addressbook/unitContactsSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mime/VekMsg.h"
#include "platform/Text.h"
#include "shell/unitOptions.h"

namespace rp {
namespace {

using platform::IniFile;
using platform::IoError;

// The longest file name most file systems take, in bytes.
constexpr size_t kMaxFileName = 255;

// The text is translated before throwing, so callers show e.what() as it is.
[[noreturn]] void Refuse(const std::string& text) {
  throw cContactError(cContactError::kRefused, Translate(text));
}

[[noreturn]] void FileError(const std::string& what, const IoError& e) {
  // The system message for a nonzero errno is preferred; when error() is 0 the exception's own
  // text is used.
  std::string reason = e.error() ? std::strerror(e.error()) : e.what();
  throw cContactError(cContactError::kFileError,
                      Translate(what) + " \"" + e.path() + "\": " + reason);
}

// Runs fn on file; a write error becomes a cContactError naming the file.
template <class Fn>
void Change(IniFile& file, Fn&& fn) {
  try {
    ChangeGroupFile(file, fn);
  } catch (const IoError& e) {
    FileError("The contact group file could not be written:", e);
  }
}

// The name a new group may have, or a refusal.
std::string CheckNewGroupName(const cSettingsFiles& s, const std::string& typed,
                              const std::string& renaming) {
  const std::string name = CleanGroupName(typed);
  if (name.empty() || name[0] == '.') Refuse(kBadGroupName);
  // The extension counts toward the limit: a 252-byte name plus the 4 bytes of ".mcg" gives 256,
  // past 255, so it is refused.
  if (name.size() + std::strlen(kGroupFileExtension) > kMaxFileName) Refuse(kBadGroupName);
  // Compared with ASCII case folded, so the main group's caption is refused in any case.
  if (SameTextAscii(name, kMainGroupCaption)) Refuse(kGroupExists);
  for (const auto& g : s.ContactGroups)
    if (g != renaming && SameTextAscii(g, name)) Refuse(kGroupExists);
  return name;
}

// An exact, case-sensitive lookup; callers compare the result with end() to detect an unknown
// group.
std::vector<std::string>::iterator FindGroup(cSettingsFiles& s, const std::string& name) {
  return std::find(s.ContactGroups.begin(), s.ContactGroups.end(), name);
}

}  // namespace

// ---- Group files -------------------------------------------------------------

cGroupFile::cGroupFile(cSettingsFiles& s, const std::string& group) : group_(group) {
  // The main group borrows the shared ContactsFile; own_ stays null and file_ is valid only while
  // that shared file lives.
  if (group.empty()) {
    file_ = s.ContactsFile.get();
    return;
  }
  const std::string path = GroupFilePath(s, group);
  // The settings reader takes a file it cannot read as empty; a group file
  // that exists but cannot be read must not be replaced by an empty one.
  try {
    // A directory of that name is recorded as unreadable with EISDIR; opening an existing file for
    // reading only probes whether an IoError comes.
    if (s.fs->IsDirectory(path)) throw IoError("open", path, EISDIR);
    if (s.fs->Exists(path)) s.fs->Open(path, platform::OpenMode::kRead);
  } catch (const IoError& e) {
    // Remembered rather than thrown, so reading goes on and only CheckWritable refuses.
    unreadable_ = path + ": " + (e.error() ? std::strerror(e.error()) : e.what());
  }
  // Created even when unreadable, so File() always has an object to return.
  own_ = std::make_unique<IniFile>(*s.fs, path);
  file_ = own_.get();
}

void cGroupFile::CheckWritable() const {
  if (!unreadable_.empty())
    throw cContactError(cContactError::kFileError,
                        Translate("The contact group file cannot be read:") + " " + unreadable_);
}

std::string GroupFilePath(const cSettingsFiles& s, const std::string& group) {
  // The group name is used as given, so callers pass a cleaned name.
  return platform::WithTrailingSlash(s.ContactsFolder) + group + kGroupFileExtension;
}

bool GroupExists(const cSettingsFiles& s, const std::string& group) {
  // Exact match; the empty text always counts as the main group.
  return group.empty() ||
         std::find(s.ContactGroups.begin(), s.ContactGroups.end(), group) != s.ContactGroups.end();
}

std::string CleanGroupName(const std::string& typed) {
  return Trim(CleanFileName(typed));
}

std::string CreateGroup(cSettingsFiles& s, const std::string& typed) {
  const std::string name = CheckNewGroupName(s, typed, "");
  if (s.ContactsFolder.empty())
    throw cContactError(cContactError::kFileError, Translate("No contacts folder is configured."));
  const std::string path = GroupFilePath(s, name);
  try {
    // The folder and any missing parents are created first, so creating a group works when the
    // folder is missing.
    platform::CreateDirectories(*s.fs, s.ContactsFolder);
    // A file of that name left behind (a group added while the program ran)
    // is taken as it is rather than emptied.
    if (!s.fs->Exists(path)) {
      // The new empty file and then the folder are synced before the name enters the list.
      s.fs->Open(path, platform::OpenMode::kCreate)->Sync();
      s.fs->SyncDirectory(platform::WithoutTrailingSlash(s.ContactsFolder));
    }
  } catch (const IoError& e) {
    FileError("The contact group could not be created:", e);
  }
  // Reached only after the disk steps succeeded; FileError throws before this.
  s.ContactGroups.push_back(name);
  return name;
}

std::string RenameGroup(cSettingsFiles& s, const std::string& old_name, const std::string& typed) {
  auto it = FindGroup(s, old_name);
  if (it == s.ContactGroups.end())
    throw cContactError(cContactError::kNotFound, Translate("No such contact group."));
  const std::string name = CheckNewGroupName(s, typed, old_name);
  // An unchanged cleaned name returns without touching the disk.
  if (name == old_name) return name;
  const std::string from = GroupFilePath(s, old_name);
  const std::string to = GroupFilePath(s, name);
  try {
    if (s.fs->Exists(to)) {
      // Only a change of case on a file system that folds case gets here
      // with the same file; any other file of that name is never replaced.
      if (!SameTextAscii(old_name, name)) throw IoError("rename", to, EEXIST);
    }
    if (s.fs->Exists(from)) {
      s.fs->Rename(from, to);
    } else {
      // A group whose file is missing gets an empty file under the new name instead of a rename.
      s.fs->Open(to, platform::OpenMode::kCreate)->Sync();
    }
    s.fs->SyncDirectory(platform::WithoutTrailingSlash(s.ContactsFolder));
  } catch (const IoError& e) {
    FileError("The contact group could not be renamed:", e);
  }
  *it = name;
  return name;
}

void DeleteGroup(cSettingsFiles& s, const std::string& name) {
  auto it = FindGroup(s, name);
  if (it == s.ContactGroups.end())
    throw cContactError(cContactError::kNotFound, Translate("No such contact group."));
  const std::string path = GroupFilePath(s, name);
  try {
    // A missing file is not an error; the name is still removed from the list.
    if (s.fs->Exists(path)) {
      s.fs->Remove(path);
      s.fs->SyncDirectory(platform::WithoutTrailingSlash(s.ContactsFolder));
    }
  } catch (const IoError& e) {
    FileError("The contact group could not be deleted:", e);
  }
  s.ContactGroups.erase(it);
}

// ---- Contacts ----------------------------------------------------------------

std::vector<std::string> ContactNames(const IniFile& file) {
  return file.ReadSections();
}

bool ContactExists(const IniFile& file, const std::string& name) {
  return file.SectionExists(name);
}

std::string CleanContactName(const std::string& typed) {
  // Checked on the raw text, so CR and LF refuse the name instead of becoming blanks in the loop
  // below.
  if (typed.find_first_of("]\r\n") != std::string::npos) return "";
  std::string name = typed;
  for (char& ch : name)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
  // Trimmed before the cut, so blanks at the ends do not use up the byte limit.
  return CutToBytes(Trim(name), kContactFieldMax);
}

void AddContact(IniFile& file, const cContact& c) {
  // Works on a copy, so the caller's contact keeps its typed name.
  cContact clean = c;
  clean.Name = CleanContactName(c.Name);
  if (clean.Name.empty()) Refuse(kBadContactName);
  if (ContactExists(file, clean.Name)) Refuse(kContactExists);
  try {
    WriteContact(file, clean);
  } catch (const IoError& e) {
    FileError("The contact group file could not be written:", e);
  }
}

cImportResult AddContacts(IniFile& file, const std::vector<cContact>& contacts, bool replace) {
  cImportResult r;
  std::vector<cContact> clean;
  for (const auto& c : contacts) {
    cContact k = c;
    k.Name = CleanContactName(c.Name);
    // With replace, a name already in the file is allowed; an empty cleaned name is always
    // skipped.
    bool taken = k.Name.empty() || (!replace && ContactExists(file, k.Name));
    // Duplicates within the list are compared with ASCII case folded, even with replace; for
    // example, "ann" after "Ann" is skipped and the first one wins.
    for (const auto& earlier : clean) taken = taken || SameTextAscii(earlier.Name, k.Name);
    if (taken) {
      // An unusable name is reported as it was given, since its cleaned form is empty.
      r.Skipped.push_back(k.Name.empty() ? c.Name : k.Name);
      continue;
    }
    clean.push_back(std::move(k));
  }
  // All writes happen inside one Change, so the file is replaced once for the whole import; a
  // write error throws before Imported is set.
  Change(file, [&] {
    for (const auto& c : clean) {
      // Erasing first drops keys of the old contact that the new one does not have.
      if (replace) file.EraseSection(c.Name);
      for (const auto& [key, value] : ContactValues(c))
        file.WriteRaw(c.Name, key, QuoteContactValue(value));
    }
  });
  r.Imported = static_cast<int>(clean.size());
  return r;
}

void UpdateContact(IniFile& file, const cContact& c) {
  // Unlike AddContact, the name is used as given and must already exist.
  if (!ContactExists(file, c.Name))
    throw cContactError(cContactError::kNotFound, Translate("No such contact."));
  try {
    WriteContact(file, c);
  } catch (const IoError& e) {
    FileError("The contact group file could not be written:", e);
  }
}

std::string RenameContact(IniFile& file, const std::string& old_name, const std::string& typed) {
  if (!ContactExists(file, old_name))
    throw cContactError(cContactError::kNotFound, Translate("No such contact."));
  const std::string name = CleanContactName(typed);
  if (name.empty()) Refuse(kBadContactName);
  // An identical cleaned name leaves nothing to write.
  if (name == old_name) return name;
  // A name differing only in ASCII case from the old one is allowed, so a case-only rename goes
  // through.
  if (ContactExists(file, name) && !SameTextAscii(name, old_name)) Refuse(kContactExists);
  try {
    RenameSection(file, old_name, name);
    // Checks whether the in-place rename took: a missing new section, or an old one still there
    // for a rename that is not case-only, means it did not.
    if (!file.SectionExists(name) ||
        (file.SectionExists(old_name) && !SameTextAscii(name, old_name))) {
      // The section's header line was not in the plain "[name]" form the
      // in-place rename looks for: copy the values instead.
      const auto keys = file.ReadSection(old_name);
      ChangeGroupFile(file, [&] {
        // ReadRaw and WriteRaw carry each value over in its stored form.
        for (const auto& key : keys) file.WriteRaw(name, key, file.ReadRaw(old_name, key));
        file.EraseSection(old_name);
      });
    }
  } catch (const IoError& e) {
    // The file is reloaded so the in-memory sections match the disk again before the error is
    // thrown.
    file.Reload();
    FileError("The contact group file could not be written:", e);
  }
  return name;
}

void MoveContact(const std::string& name, IniFile& source, IniFile& target) {
  // Same object: without this return, erasing from source would lose the contact.
  if (&source == &target) return;
  if (!ContactExists(source, name))
    throw cContactError(cContactError::kNotFound, Translate("No such contact."));
  if (ContactExists(target, name)) Refuse(kContactExists);
  const auto keys = source.ReadSection(name);
  Change(target, [&] {
    for (const auto& key : keys) target.WriteRaw(name, key, source.ReadRaw(name, key));
    // A contact with no keys still gets a section in target, written as an empty Email.
    if (keys.empty()) target.WriteRaw(name, "Email", "");
  });
  // Erased only after target was written, so a failure here never loses the contact.
  Change(source, [&] { source.EraseSection(name); });
}

void DeleteContact(IniFile& file, const std::string& name) {
  DeleteContacts(file, {name});
}

void DeleteContacts(IniFile& file, const std::vector<std::string>& names) {
  Change(file, [&] {
    // One replace of the file for the whole selection.
    for (const auto& n : names) file.EraseSection(n);
  });
}

std::vector<std::string> ListContactPane(const cSettingsFiles& s) {
  std::vector<std::string> out;
  if (!s.ContactsFile) return out;
  // Each section is read as a whole contact, in file order, to test ShowOnContactPane.
  for (const auto& name : s.ContactsFile->ReadSections())
    if (ReadContact(*s.ContactsFile, name).ShowOnContactPane) out.push_back(name);
  return out;
}

cContactMailRequest MailRequestForContact(const IniFile& file, const std::string& name) {
  const cContact c = ReadContact(file, name);
  cContactMailRequest r;
  r.MailTo = c.Email;
  r.SignatureName = c.UseSignature;
  r.AccountName = c.UseAccount;
  return r;
}

cContactMailRequest MailRequestForGroup(const IniFile& file) {
  std::vector<std::string> addresses;
  for (const auto& name : file.ReadSections())
    addresses.push_back(UnquoteContactValue(file.ReadRaw(name, "email")));
  cContactMailRequest r;
  r.MailTo = JoinAddresses(addresses);
  return r;
}

cContactMailRequest MailRequestForAddresses(const cSettingsFiles& s, const std::string& mail_to) {
  cContactMailRequest r;
  r.MailTo = mail_to;
  // The account the options name as default; the assembly falls back to
  // the first account when it is empty or gone, as the default account does.
  if (s.OptionsFile) r.AccountName = ReadOption(*s.OptionsFile, opt::DefaultAccount);
  return r;
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::string out;
  for (const auto& a : addresses) {
    // Each address is trimmed and empty ones are skipped; for example, {" a@x ", "", "b@y"} gives
    // "a@x,b@y".
    const std::string t = Trim(a);
    if (t.empty()) continue;
    if (!out.empty()) out += ",";
    out += t;
  }
  return out;
}

}  // namespace rp
