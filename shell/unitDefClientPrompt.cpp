/*
 * Makes this program the desktop's handler for mailto links and asks the user about it at
 * start-up. cXdgMailClientRegistry writes its own desktop entry into the user's applications
 * folder under DataHome. It then points xdg-mime's default for the mailto type at that entry id.
 * Success is confirmed through IsDefault, which requires two things: xdg-mime must name the id,
 * and the entry found for that id must start this executable. CheckDefaultMailClient shows the
 * question through the view and reports any failure of Register in a message box.
 */
#include "shell/unitDefClientPrompt.h"

#include <stdexcept>

#include "platform/Text.h"
#include "shell/unitOptions.h"
#include "shell/unitUtils.h"

namespace rp {

cXdgMailClientRegistry::cXdgMailClientRegistry(platform::FileSystem& fs,
                                               platform::ProgramRunner& runner, cXdgDirs dirs,
                                               std::string executable)
    : fs_(fs), runner_(runner), dirs_(std::move(dirs)), exe_(std::move(executable)) {}

std::string cXdgMailClientRegistry::EntryPath() const {
  return platform::JoinPath(platform::JoinPath(dirs_.DataHome, "applications"), kDesktopEntryId);
}

std::string cXdgMailClientRegistry::EntryText() const {
  // The same entry as the installed one, but starting this very program:
  // it takes the installed one's place for this user.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Raven Post\n"
         "GenericName=Mail Client\n"
         "Comment=Fetch, file, read and send e-mail through POP3 and SMTP accounts\n"
         "Icon=ravenpost\n"
         "Exec=" +
         ExecArgument(exe_) +
         " -NewMail %u\n"
         "Terminal=false\n"
         "Categories=Network;Email;\n"
         "MimeType=x-scheme-handler/mailto;\n"
         "Keywords=mail;e-mail;email;POP3;SMTP;mailbox;\n"
         "StartupNotify=true\n";
}

std::string cXdgMailClientRegistry::DefaultEntryId() {
  // A nonzero exit gives an empty id, which never equals kDesktopEntryId, so IsDefault then
  // answers false.
  const platform::ProgramResult r = runner_.Run("xdg-mime", {"query", "default", kMailtoType});
  if (r.exit_code != 0) return {};
  return Trim(r.out);
}

// An unreadable entry, a missing Exec key, or an Exec line that cannot be split all count as not
// starting this program. Only the first word of Exec, the program, is compared.
bool cXdgMailClientRegistry::EntryStartsUs(const std::string& path) {
  std::string text;
  try {
    text = platform::ReadFile(fs_, path);
  } catch (const platform::IoError&) {
    return false;
  }
  const auto exec = DesktopEntryValue(text, "Exec");
  if (!exec) return false;
  const auto args = SplitExecLine(*exec);
  if (!args || args->empty()) return false;
  const std::string& program = args->front();
  // This is an exact text comparison with the executable path given at construction.
  if (program == exe_) return true;
  // An entry that names the program without a folder starts whatever PATH
  // finds first.
  return program.find('/') == std::string::npos && platform::FindProgram(program) == exe_;
}

bool cXdgMailClientRegistry::IsDefault() {
  // An empty exe_ means the program's own path is unknown, so no entry can be shown to start it.
  if (exe_.empty() || DefaultEntryId() != kDesktopEntryId) return false;
  // An empty path means no entry was found for the id, and the answer is false.
  const std::string path = FindDesktopEntry(fs_, dirs_, kDesktopEntryId);
  return !path.empty() && EntryStartsUs(path);
}

void cXdgMailClientRegistry::Register() {
  // This throws before anything is written.
  if (exe_.empty()) throw std::runtime_error("the program's own path is not known");
  const std::string dir = platform::DirName(EntryPath());
  // An IoError is rethrown as std::runtime_error, so callers only ever see the exception type that
  // IMailClientRegistry promises.
  try {
    platform::CreateDirectories(fs_, dir);
    platform::AtomicWriteFile(fs_, EntryPath(), EntryText());
  } catch (const platform::IoError& e) {
    throw std::runtime_error(e.what());
  }
  const platform::ProgramResult r =
      runner_.Run("xdg-mime", {"default", kDesktopEntryId, kMailtoType});
  if (r.exit_code != 0) {
    // The reason is the trimmed error output of xdg-mime, or else its exit code, for example
    // "xdg-mime ended with code 2".
    std::string why = Trim(r.error);
    if (why.empty()) why = "xdg-mime ended with code " + std::to_string(r.exit_code);
    throw std::runtime_error("xdg-mime could not make it the default (" + why + ")");
  }
  // Keeps the desktop's cache of types current; not every desktop has it.
  if (!platform::FindProgram("update-desktop-database").empty())
    runner_.Run("update-desktop-database", {dir});
  // The final check reuses IsDefault. A default that xdg-mime accepted but that still resolves to
  // another entry or another executable is therefore reported as a failure, naming the id xdg-mime
  // now answers.
  if (!IsDefault()) {
    const std::string other = DefaultEntryId();
    throw std::runtime_error("the desktop still sends mail links to " +
                             (other.empty() ? std::string("another program") : other));
  }
}

const cDefClientPromptTexts& DefClientPromptTexts() {
  // The texts are built once, on the first call, and are untranslated. Callers translate their own
  // copy.
  static const cDefClientPromptTexts t{
      "Raven Post",
      "Raven Post is currently not your default Mail Client. Would you like to register it as "
      "the default one?",
      "&Dont ask me this again", "&Yes", "&No"};
  return t;
}

TDefClientOutcome CheckDefaultMailClient(platform::IniFile& options, IMailClientRegistry& registry,
                                         IDefClientPromptView& view, IDialogs& dialogs) {
  if (registry.IsDefault()) return TDefClientOutcome::kAlreadyDefault;
  // This copies the texts, so the shared static ones stay untranslated. Only Caption and Text are
  // translated here.
  cDefClientPromptTexts texts = DefClientPromptTexts();
  texts.Caption = Translate(texts.Caption);
  texts.Text = Translate(texts.Text);
  bool dont_ask = false;
  const bool yes = view.Ask(texts, &dont_ask);
  // The option is written before the answer is looked at, so a checked box counts for both "&Yes"
  // and "&No".
  if (dont_ask) WriteOption(options, opt::VerifyDefClient, false);
  if (!yes) return TDefClientOutcome::kDeclined;
  try {
    registry.Register();
  } catch (const std::exception& e) {
    dialogs.MessageBox(Translate("Raven Post"),
                       Translate("Raven Post could not be registered as the default mail "
                                 "client: ") +
                           e.what(),
                       MsgIcon::kError);
    return TDefClientOutcome::kFailed;
  }
  return TDefClientOutcome::kRegistered;
}

}  // namespace rp
