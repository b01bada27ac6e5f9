/*
 * Turns the folder the user typed into an absolute path and checks that it is a folder. It then
 * derives the four data folders from it, stores them in the options file and in cSettingsFiles,
 * and creates them. Errors from creating folders are swallowed; only the IsDirectory test decides
 * success.
 */
#include "shell/unitFirstRunWizard.h"

#include <cstdlib>

#include "shell/unitOptions.h"

namespace rp {
namespace {

std::string Absolute(platform::FileSystem& fs, const std::string& path) {
  // "~/" is expanded only when HOME is set and non-empty. Otherwise the path counts as relative
  // and goes to fs.AbsolutePath.
  if (path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home && *home) return platform::JoinPath(home, path.substr(2));
  }
  if (!path.empty() && path[0] != '/') return fs.AbsolutePath(path);
  return path;
}

}  // namespace

cFirstRunWizard::NextResult cFirstRunWizard::Next(cSettingsFiles& s, const std::string& text) {
  NextResult r;
  const std::string folder = platform::WithoutTrailingSlash(Absolute(*s.fs, text));
  try {
    s.fs->CreateDirectory(folder);
  } catch (const platform::IoError&) {
    // Only the test below decides.
  }
  // Empty text yields an empty folder and fails here. Example: "~/mail" with HOME=/home/u gives
  // the box text "/home/u/mail/" and the Mail folder "/home/u/mail/Mail/".
  if (folder.empty() || !s.fs->IsDirectory(folder)) {
    r.error_caption = Translate("Not a folder");
    r.error_text = Translate("Invalid path! The entered path is not of a valid folder.");
    return r;
  }
  const std::string f = platform::WithTrailingSlash(folder);
  r.box_text = f;
  s.MailFolder = f + "Mail/";
  s.AttachmentsFolder = f + "Attachments/";
  s.SignaturesFolder = f + "Signatures/";
  s.ContactsFolder = f + "Contacts/";
  {
    platform::IniFile::BatchUpdate batch(*s.OptionsFile);
    WriteOption(*s.OptionsFile, opt::LocationMail, s.MailFolder);
    WriteOption(*s.OptionsFile, opt::LocationAttachments, s.AttachmentsFolder);
    WriteOption(*s.OptionsFile, opt::LocationSignatures, s.SignaturesFolder);
    WriteOption(*s.OptionsFile, opt::LocationContacts, s.ContactsFolder);
  }
  for (auto* dir : {&s.MailFolder, &s.AttachmentsFolder, &s.SignaturesFolder, &s.ContactsFolder}) {
    try {
      s.fs->CreateDirectory(*dir);
    } catch (const platform::IoError&) {
      // An existing folder is fine; a missing one shows where it is used.
    }
  }
  r.ok = true;
  return r;
}

}  // namespace rp
