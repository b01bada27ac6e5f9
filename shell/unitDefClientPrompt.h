// Registration as the desktop's mail client for "mailto" links, and the
// start-up question that offers it.
//
// On this desktop a mail client is a desktop entry that names
// "x-scheme-handler/mailto" among its types; the default one is the entry
// that xdg-mime answers for that type. Registering writes our entry into the
// user's own applications folder (never a system folder) and makes it the
// default there with xdg-mime.
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "shell/unitDesktopEntry.h"
#include "shell/unitDialogs.h"

namespace rp {

inline constexpr const char* kDesktopEntryId = "ravenpost.desktop";
inline constexpr const char* kMailtoType = "x-scheme-handler/mailto";

class IMailClientRegistry {
 public:
  virtual ~IMailClientRegistry() = default;
  // True when mail links go to this program as it runs now.
  virtual bool IsDefault() = 0;
  // Makes this program the mail client; throws std::runtime_error with the
  // reason when that fails.
  virtual void Register() = 0;
};

class cXdgMailClientRegistry : public IMailClientRegistry {
 public:
  // executable: this program's full path, the one mail links are to start.
  // fs, runner: where the entry is written and what runs xdg-mime; both
  // must outlive the object.
  cXdgMailClientRegistry(platform::FileSystem& fs, platform::ProgramRunner& runner, cXdgDirs dirs,
                         std::string executable);
  // Where Register writes the entry: DataHome + "applications/ravenpost.desktop".
  std::string EntryPath() const;
  // The entry's text; its Exec line is the quoted executable, then
  // "-NewMail %u".
  std::string EntryText() const;
  // The desktop entry id xdg-mime names for mail links; empty when none or
  // when xdg-mime cannot be run.
  std::string DefaultEntryId();
  // True when xdg-mime names our entry id and the entry it stands for
  // starts this executable.
  bool IsDefault() override;
  void Register() override;

 private:
  bool EntryStartsUs(const std::string& path);
  platform::FileSystem& fs_;
  platform::ProgramRunner& runner_;
  cXdgDirs dirs_;
  std::string exe_;
};

struct cDefClientPromptTexts {
  std::string Caption, Text, DontAsk, Yes, No;
};
const cDefClientPromptTexts& DefClientPromptTexts();

// The question window (TfrmDefClientPrompt).
class IDefClientPromptView {
 public:
  virtual ~IDefClientPromptView() = default;
  // Shows the question modally; true for "&Yes", false for "&No" or the
  // close box. *dont_ask_again: whether "&Dont ask me this again" was
  // checked when it closed.
  virtual bool Ask(const cDefClientPromptTexts& texts, bool* dont_ask_again) = 0;
};

enum class TDefClientOutcome { kAlreadyDefault, kDeclined, kRegistered, kFailed };

// The start-up check: when this program is not the mail client, asks; a
// checked "don't ask" box writes "VerifyDefClient" as false whichever way
// the question closed; "&Yes" registers, and a failure is told in a message
// box (otherwise the question would only come back at every start).
TDefClientOutcome CheckDefaultMailClient(platform::IniFile& options, IMailClientRegistry& registry,
                                         IDefClientPromptView& view, IDialogs& dialogs);

}  // namespace rp
