/*
 * Carries out the start-up sequence's host interface with Qt: the password prompt and first-run
 * setup run as modal dialogs, messages go through AppDialogs(), and handing over to a running
 * instance is passed on to a shared helper with the FileSystem given at construction. Checking the
 * default mail client builds a registry over that FileSystem and ProgramRunner, pointed at the
 * program a mail link should start.
 */
#include "ui/QtStartupHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "shell/unitDefClientPrompt.h"
#include "ui/HandOver.h"
#include "ui/QtDialogs.h"
#include "ui/QtText.h"
#include "ui/TfrmDefClientPrompt.h"
#include "ui/TfrmFirstRunWizard.h"
#include "ui/TfrmStartupPasswordPrompt.h"

namespace rp::ui {

namespace {

// What a mail link should start: the ravenpost launcher (beside this program
// in the build tree, in RP_LAUNCHER_FROM_DESKTOP when installed), which
// hands the link over without loading the toolkit; this program when it is
// not there.
std::string LauncherPath() {
  const std::string self = platform::ExecutablePath();
  const std::string dir = platform::DirName(self);
  for (const std::string& candidate :
       {platform::JoinPath(dir, "ravenpost"),
        platform::JoinPath(platform::JoinPath(dir, RP_LAUNCHER_FROM_DESKTOP), "ravenpost")}) {
    // realpath resolves links and relative parts; a candidate that does not exist yields null,
    // which is kept as an empty path and skipped.
    char* real = realpath(candidate.c_str(), nullptr);
    const std::string path = real ? real : "";
    free(real);
    struct stat st {};
    // Only a regular file this user may execute counts; a directory of that name does not.
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(path.c_str(), X_OK) == 0)
      return path;
  }
  return self;
}

}  // namespace

bool QtStartupHost::HandOverToRunningInstance(const std::string& home_folder,
                                              const std::optional<CustomDataRecord>& request) {
  return ui::HandOverToRunningInstance(fs_, home_folder, request);
}

bool QtStartupHost::AskStartupPassword(std::string* typed) {
  TfrmStartupPasswordPrompt prompt;
  // On cancel *typed is left as it was.
  if (prompt.exec() != QDialog::Accepted) return false;
  *typed = S(prompt.text());
  return true;
}

void QtStartupHost::ShowMessage(const std::string& caption, const std::string& text, MsgIcon icon) {
  AppDialogs().MessageBox(caption, text, icon);
}

bool QtStartupHost::RunFirstRunSetup(cSettingsFiles& s) {
  return ui::RunFirstRunSetup(s, AppDialogs());
}

void QtStartupHost::CheckDefaultMailClient(cSettingsFiles& s) {
  cXdgMailClientRegistry registry(fs_, runner_, cXdgDirs::FromEnvironment(), LauncherPath());
  QtDefClientPromptView view;
  rp::CheckDefaultMailClient(*s.OptionsFile, registry, view, AppDialogs());
}

}  // namespace rp::ui
