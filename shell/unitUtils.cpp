/*
 * Opens the settings files of a home folder into one cSettingsFiles object, resolves the data
 * locations stored in the options file, lists the contact groups, and closes everything again.
 * OpenSettingsFiles must run first, since ResolveLocations reads the options file it opens.
 * LoadContactGroups in turn depends on the ContactsFolder that ResolveLocations sets. The
 * remaining helpers do text replacement, section renaming and translation.
 */
#include "shell/unitUtils.h"

#include "platform/Text.h"

namespace rp {

using platform::IniFile;

std::unique_ptr<cSettingsFiles> OpenSettingsFiles(platform::FileSystem& fs,
                                                  const std::string& home_folder) {
  auto s = std::make_unique<cSettingsFiles>();
  s->fs = &fs;
  s->HomeFolder = platform::WithTrailingSlash(home_folder);
  auto open = [&](const char* name) { return std::make_unique<IniFile>(fs, s->HomeFile(name)); };
  s->OptionsFile = open(kOptionsFileName);
  s->AccountsFile = open(kAccountsFileName);
  s->TemplatesFile = open(kTemplatesFileName);
  s->ContactsFile = open(kContactsFileName);
  s->SignaturesFile = open(kSignaturesFileName);
  s->IncomingRulesFile = open(kIncomingRulesFileName);
  s->OutgoingRulesFile = open(kOutgoingRulesFileName);
  try {
    const std::string uidl = s->HomeFile(kFetchedUIDFileName);
    if (fs.Exists(uidl)) s->FetchedUIDList = SplitLines(platform::ReadFile(fs, uidl));
  } catch (const platform::IoError&) {
    // An unreadable list starts empty, like a missing one.
  }
  return s;
}

void SaveFetchedUIDList(const cSettingsFiles& s) {
  std::string text;
  // Each id ends with CR LF, the last one included: ids "a" and "b" give "a\r\nb\r\n".
  for (auto& id : s.FetchedUIDList) text += id + "\r\n";
  platform::AtomicWriteFile(*s.fs, s.HomeFile(kFetchedUIDFileName), text);
}

void CloseSettingsFiles(cSettingsFiles& s, bool save_fetched_uids) {
  try {
    for (auto* f : {&s.OptionsFile, &s.AccountsFile, &s.TemplatesFile, &s.ContactsFile,
                    &s.SignaturesFile, &s.IncomingRulesFile, &s.OutgoingRulesFile}) {
      // Each file is reset after flushing, so a later call skips files that are already closed.
      if (*f) {
        (*f)->Flush();
        f->reset();
      }
    }
    if (save_fetched_uids) SaveFetchedUIDList(s);
  } catch (...) {
    // Exit goes on whatever failed.
  }
}

std::string ResolveLocation(const cSettingsFiles& s, const std::string& key) {
  // Example: with HomeFolder "/home/u/rp/", the value "$APPDIR/Mail" becomes "/home/u/rp/Mail"; a
  // missing key gives an empty location.
  return ReplaceAll(s.OptionsFile->ReadString("Locations", key, ""), "$APPDIR",
                    platform::WithoutTrailingSlash(s.HomeFolder));
}

void ResolveLocations(cSettingsFiles& s) {
  s.MailFolder = ResolveLocation(s, "Mail");
  s.AttachmentsFolder = ResolveLocation(s, "Attachments");
  s.SignaturesFolder = ResolveLocation(s, "Signatures");
  s.ContactsFolder = ResolveLocation(s, "Contacts");
}

void LoadContactGroups(cSettingsFiles& s) {
  s.ContactGroups.clear();
  if (s.ContactsFolder.empty()) return;
  try {
    for (auto& e : s.fs->ListDirectory(s.ContactsFolder)) {
      // The length test keeps a file named just ".mcg" out; "Friends.MCG" matches in any letter
      // case and is listed as "Friends".
      if (!e.is_dir && e.name.size() > 4 && SameTextAscii(e.name.substr(e.name.size() - 4), ".mcg"))
        s.ContactGroups.push_back(e.name.substr(0, e.name.size() - 4));
    }
  } catch (const platform::IoError&) {
    // A missing contacts folder shows as no groups.
  }
}

std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement) {
  if (pattern.empty()) return text;
  std::string out;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(pattern, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += replacement;
    // Searching resumes after the match in the original text, so replacing "a" by "aa" in "aXa"
    // gives "aaXaa" without looping.
    from = at + pattern.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

void RenameSection(IniFile& file, const std::string& old_name, const std::string& new_name) {
  // Pending changes are written out first so that the serialized text includes them.
  file.UpdateFile();
  std::string text = file.Serialize();
  std::vector<std::string> lines = SplitLines(text);
  const std::string wanted = "[" + old_name + "]";
  for (auto& line : lines) {
    // Only the first matching header is renamed, and the lines are rejoined with CR LF before the
    // file's contents are replaced.
    if (SameTextAscii(line, wanted)) {
      line = "[" + new_name + "]";
      std::string out;
      for (auto& l : lines) out += l + "\r\n";
      file.ReplaceContents(out);
      return;
    }
  }
}

std::string Translate(const std::string& text) {
  return text;
}

}  // namespace rp
