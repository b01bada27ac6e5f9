// The settings files, the data locations and small text helpers that every
// part of the program reaches through one cSettingsFiles object.
//
// There is no global: the program body opens the files once
// (OpenSettingsFiles) and hands the object to whoever needs it. Writes
// through an IniFile reach the file at once and are seen by every reader of
// the same object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"

namespace rp {

// The unique-ids of messages already fetched, one text line each, as kept in
// "popUIDL.dat".
using TFetchedUIDList = std::vector<std::string>;

struct cSettingsFiles {
  platform::FileSystem* fs = nullptr;
  std::string HomeFolder;  // with a trailing "/"

  std::unique_ptr<platform::IniFile> OptionsFile;        // DA3_Options.ini
  std::unique_ptr<platform::IniFile> AccountsFile;       // DA3_Accounts.ini
  std::unique_ptr<platform::IniFile> TemplatesFile;      // DA3_Templates.ini
  std::unique_ptr<platform::IniFile> ContactsFile;       // DA3_Contacts.ini
  std::unique_ptr<platform::IniFile> SignaturesFile;     // DA3_Signatures.ini
  std::unique_ptr<platform::IniFile> IncomingRulesFile;  // DA3_IncomingRules.ini
  std::unique_ptr<platform::IniFile> OutgoingRulesFile;  // DA3_OutgoingRules.ini
  TFetchedUIDList FetchedUIDList;

  // The data locations, resolved by ResolveLocations.
  std::string MailFolder;
  std::string AttachmentsFolder;
  std::string SignaturesFolder;
  std::string ContactsFolder;

  // Base names of the contact-group files ("*.mcg") in ContactsFolder.
  std::vector<std::string> ContactGroups;

  // The paths of the home folder's files.
  std::string HomeFile(const std::string& name) const { return HomeFolder + name; }
};

inline constexpr const char* kOptionsFileName = "DA3_Options.ini";
inline constexpr const char* kAccountsFileName = "DA3_Accounts.ini";
inline constexpr const char* kTemplatesFileName = "DA3_Templates.ini";
inline constexpr const char* kContactsFileName = "DA3_Contacts.ini";
inline constexpr const char* kSignaturesFileName = "DA3_Signatures.ini";
inline constexpr const char* kIncomingRulesFileName = "DA3_IncomingRules.ini";
inline constexpr const char* kOutgoingRulesFileName = "DA3_OutgoingRules.ini";
inline constexpr const char* kFetchedUIDFileName = "popUIDL.dat";
inline constexpr const char* kTempInfoFileName = "DA3_TempInfo.ini";

// Opens the seven settings files of the home folder ("DA3_Options.ini"
// first) and loads "popUIDL.dat" when it exists. A file that cannot be read
// counts as empty. home_folder gets a trailing "/" when it has none.
std::unique_ptr<cSettingsFiles> OpenSettingsFiles(platform::FileSystem& fs,
                                                  const std::string& home_folder);

// Flushes the seven files in the same order (a file with no pending change
// is left untouched) and, with save_fetched_uids, saves FetchedUIDList to
// "popUIDL.dat" (one id a line, CR LF), replacing the file atomically. Any
// error is swallowed: the steps after it are skipped and exit goes on. A run
// that ends before the main window passes false, so it leaves every file as
// it was.
void CloseSettingsFiles(cSettingsFiles& s, bool save_fetched_uids = true);

// Writes FetchedUIDList to "popUIDL.dat" now (atomic replace, synced).
// Throws platform::IoError on failure.
void SaveFetchedUIDList(const cSettingsFiles& s);

// The value of a key of section "Locations" with every "$APPDIR" replaced by
// the home folder without its trailing "/".
std::string ResolveLocation(const cSettingsFiles& s, const std::string& key);
// Sets the four locations in the order Mail, Attachments, Signatures, Contacts.
void ResolveLocations(cSettingsFiles& s);
// Reads the contact-group list of ContactsFolder into s.ContactGroups.
void LoadContactGroups(cSettingsFiles& s);

// Replaces every occurrence of pattern (case-sensitive) by replacement; text
// brought in by a replacement is never searched again. An empty pattern
// changes nothing.
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement);

// Renames a section of a settings file in place: writes out pending changes,
// replaces the first line "[old]" (case-insensitive) by "[new]", writes the
// file back and reloads it. Nothing happens when there is no such line.
void RenameSection(platform::IniFile& file, const std::string& old_name,
                   const std::string& new_name);

// Every user-visible text built at run time passes through here; it is where
// a translation would be plugged in. Returns the text unchanged.
std::string Translate(const std::string& text);

}  // namespace rp
