/*
 * Keeps message templates as sections of the settings' templates file and turns one into composer
 * content. ReadTemplate and WriteTemplate map the eight keys to and from a cMessageTemplate.
 * SaveTemplate checks the name and handles renames before and after calling WriteTemplate.
 * TemplateContent builds what a new message shows from a template, and StartFromTemplate chains
 * ReadTemplate, TemplateContent and the composer's Fill.
 */
#include "compose/unitTemplatesSupport.h"

#include "compose/unitSignaturesSupport.h"
#include "platform/Text.h"

namespace rp {

std::vector<std::string> TemplateNames(const cSettingsFiles& s) {
  // Without a templates file the list is empty, and ReadTemplate gives a record holding only the
  // name.
  if (!s.TemplatesFile) return {};
  return s.TemplatesFile->ReadSections();
}

cMessageTemplate ReadTemplate(const cSettingsFiles& s, const std::string& name) {
  cMessageTemplate t;
  t.Name = name;
  if (!s.TemplatesFile) return t;
  const platform::IniFile& f = *s.TemplatesFile;
  t.Subject = f.ReadString(name, "Subject", "");
  t.To = f.ReadString(name, "To", "");
  t.CC = f.ReadString(name, "CC", "");
  t.BCC = f.ReadString(name, "BCC", "");
  t.Signature = f.ReadString(name, "Signature", "");
  t.Account = f.ReadString(name, "Account", "");
  t.TextFile = f.ReadString(name, "TextFile", "");
  t.FocusedItem = f.ReadInteger(name, "FocusedItem", 0);
  return t;
}

void WriteTemplate(cSettingsFiles& s, const cMessageTemplate& t) {
  platform::IniFile& f = *s.TemplatesFile;
  {
    // Each key is written inside the batch, and the flush after the block reports a failed write
    // as a throw.
    platform::IniFile::BatchUpdate batch(f);
    f.WriteString(t.Name, "Subject", t.Subject);
    f.WriteString(t.Name, "To", t.To);
    f.WriteString(t.Name, "CC", t.CC);
    f.WriteString(t.Name, "BCC", t.BCC);
    f.WriteString(t.Name, "Signature", t.Signature);
    f.WriteString(t.Name, "Account", t.Account);
    f.WriteString(t.Name, "TextFile", t.TextFile);
    f.WriteInteger(t.Name, "FocusedItem", t.FocusedItem);
  }
  // The batch's end cannot report a failed write; this does.
  f.Flush();
}

std::string SaveTemplate(cSettingsFiles& s, const std::string& old_name, cMessageTemplate& t) {
  std::string error;
  const std::string name = CheckSignatureName(t.Name, error);
  if (name.empty()) return error;
  // A clash is checked ignoring ASCII case, and the template's own old section is not counted.
  // Editing "Work" into "work" finds "Work", which is old_name, so the save is not refused.
  for (const std::string& n : TemplateNames(s))
    if (SameTextAscii(n, name) && (old_name.empty() || !SameTextAscii(n, old_name)))
      return kTemplateExists;
  t.Name = name;
  // A change of case alone renames the section in place.
  if (!old_name.empty() && old_name != name && SameTextAscii(old_name, name))
    RenameSection(*s.TemplatesFile, old_name, name);
  WriteTemplate(s, t);
  // Another name replaces the old section, erased only once the new one is
  // written, so a failed write never loses the template.
  if (!old_name.empty() && !SameTextAscii(old_name, name)) s.TemplatesFile->EraseSection(old_name);
  return {};
}

void DeleteTemplate(cSettingsFiles& s, const std::string& name) {
  if (s.TemplatesFile) s.TemplatesFile->EraseSection(name);
}

cComposeContent TemplateContent(const cSettingsFiles& s, platform::FileSystem& fs,
                                const cMessageTemplate& t, std::string& error) {
  cComposeContent c;
  error.clear();
  c.Body.clear();
  // An unreadable text file only sets error; the body stays empty and the remaining fields are
  // still filled.
  if (!t.TextFile.empty()) {
    try {
      c.Body = BodyText(SplitLines(platform::ReadFile(fs, t.TextFile)));
    } catch (const std::exception& e) {
      error = "Cannot read the text file " + t.TextFile + ": " + e.what();
    }
  }
  c.Subject = t.Subject;
  c.To = t.To;
  c.CC = t.CC;
  c.BCC = t.BCC;
  if (!t.Signature.empty()) {
    // The signature always follows a blank line, even when no text file gave a body.
    c.Body += "\n\n" + BodyText(SignatureLines(s, fs, t.Signature));
  }
  c.Account = t.Account;
  c.Modified = true;
  c.AddressCompletion = false;
  switch (t.FocusedItem) {
    case kTemplateFocusSubject:
      c.FocusField = kFocusSubject;
      break;
    case kTemplateFocusTo:
      c.FocusField = kFocusTo;
      break;
    case kTemplateFocusCC:
      c.FocusField = kFocusCC;
      c.ShowCC = true;
      break;
    case kTemplateFocusBCC:
      c.FocusField = kFocusBCC;
      c.ShowBCC = true;
      break;
    // FocusedItem values outside 1 to 4, including 0, put the focus on the body.
    default:
      c.FocusField = kFocusBody;
      break;
  }
  return c;
}

std::string StartFromTemplate(const cSettingsFiles& s, platform::FileSystem& fs,
                              const std::string& name, cNewMessageLogic& composer) {
  std::string error;
  composer.Fill(TemplateContent(s, fs, ReadTemplate(s, name), error));
  return error;
}

}  // namespace rp
