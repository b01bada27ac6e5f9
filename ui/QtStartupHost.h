// The start-up sequence's windows and desktop services, with Qt.
#pragma once

#include "platform/Process.h"
#include "shell/unitStartup.h"

namespace rp::ui {

class QtStartupHost : public IStartupHost {
 public:
  // fs: where a request for a running instance is left, and where the
  // mail-client registration writes; runner: what runs xdg-mime.
  QtStartupHost(platform::FileSystem& fs, platform::ProgramRunner& runner)
      : fs_(fs), runner_(runner) {}
  bool HandOverToRunningInstance(const std::string& home_folder,
                                 const std::optional<CustomDataRecord>& request) override;
  bool AskStartupPassword(std::string* typed) override;
  void ShowMessage(const std::string& caption, const std::string& text, MsgIcon icon) override;
  bool RunFirstRunSetup(cSettingsFiles& s) override;
  void CheckDefaultMailClient(cSettingsFiles& s) override;

 private:
  platform::FileSystem& fs_;
  platform::ProgramRunner& runner_;
};

}  // namespace rp::ui
