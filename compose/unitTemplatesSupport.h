// Message templates: named sets of composer values kept in
// "DA3_Templates.ini", one section per template, and the composer content
// a template starts a message with.
#pragma once

#include <string>
#include <vector>

#include "compose/unitMessageAssembly.h"
#include "compose/unitNewMessage.h"
#include "platform/FileSystem.h"
#include "shell/unitUtils.h"

namespace rp {

// "FocusedItem": the field that gets the focus.
enum : int {
  kTemplateFocusBody = 0,
  kTemplateFocusSubject = 1,
  kTemplateFocusTo = 2,
  kTemplateFocusCC = 3,
  kTemplateFocusBCC = 4,
};

struct cMessageTemplate {
  std::string Name;  // the section name
  std::string Subject, To, CC, BCC;
  std::string Signature;  // empty: none
  std::string Account;    // as stored; not resolved
  std::string TextFile;   // path of the body's lines; empty: none
  int FocusedItem = kTemplateFocusBody;
};

inline constexpr const char* kTemplateExists = "A template with this name already exists!";

// The template names, in the order of the file.
std::vector<std::string> TemplateNames(const cSettingsFiles& s);
// The record of a section; missing keys read as empty texts and 0.
cMessageTemplate ReadTemplate(const cSettingsFiles& s, const std::string& name);
// Writes all eight keys into the section named by t.Name; throws when the
// file cannot be written.
void WriteTemplate(cSettingsFiles& s, const cMessageTemplate& t);
// Stores an edited template whose section was old_name (empty for a new
// one). Returns the message for the user when refused: a name a section
// cannot hold, or the name of another template (a change of letter case
// alone renames the same section). t.Name is trimmed on success.
std::string SaveTemplate(cSettingsFiles& s, const std::string& old_name, cMessageTemplate& t);
// Erases the template's section.
void DeleteTemplate(cSettingsFiles& s, const std::string& name);

// What a composer started from a template shows: the text file's lines,
// the subject and recipients, the signature appended as the composer
// appends one, the account exactly as stored, and the focus (showing the
// CC or BCC line for this window when the focus goes there). error
// receives the message when the text file cannot be read; what was filled
// before is kept.
cComposeContent TemplateContent(const cSettingsFiles& s, platform::FileSystem& fs,
                                const cMessageTemplate& t, std::string& error);

// Fills an opened composer from the named template. Returns the message
// for the user when the text file could not be read; the composer then
// holds everything else.
std::string StartFromTemplate(const cSettingsFiles& s, platform::FileSystem& fs,
                              const std::string& name, cNewMessageLogic& composer);

}  // namespace rp
