#include "ui/QtStartupHost.h"

#include "platform/Paths.h"
#include "shell/unitDefClientPrompt.h"
#include "ui/HandOver.h"
#include "ui/QtDialogs.h"
#include "ui/QtText.h"
#include "ui/TfrmDefClientPrompt.h"
#include "ui/TfrmFirstRunWizard.h"
#include "ui/TfrmStartupPasswordPrompt.h"

namespace rp::ui {

bool QtStartupHost::HandOverToRunningInstance(const std::string& home_folder,
                                              const std::optional<CustomDataRecord>& request) {
  return ui::HandOverToRunningInstance(fs_, home_folder, request);
}

bool QtStartupHost::AskStartupPassword(std::string* typed) {
  TfrmStartupPasswordPrompt prompt;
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
  cXdgMailClientRegistry registry(fs_, runner_, cXdgDirs::FromEnvironment(),
                                  platform::ExecutablePath());
  QtDefClientPromptView view;
  rp::CheckDefaultMailClient(*s.OptionsFile, registry, view, AppDialogs());
}

}  // namespace rp::ui
