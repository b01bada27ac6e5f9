// The program body's start-up sequence, up to the point where the main
// window is created. The windows it needs (start-up password, first run,
// message boxes) and the desktop services (hand-over to a running instance)
// are reached through IStartupHost, so the sequence runs headless in tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HomeLock.h"
#include "shell/unitDialogs.h"
#include "shell/unitParamStrSupport.h"
#include "shell/unitUtils.h"

namespace rp {

class IStartupHost {
 public:
  virtual ~IStartupHost() = default;
  // Looks for an instance running on this home folder; when there is one,
  // hands it the pending request (if any) and returns true.
  virtual bool HandOverToRunningInstance(const std::string& home_folder,
                                         const std::optional<CustomDataRecord>& request) = 0;
  // Shows the start-up password window; false when it was cancelled.
  virtual bool AskStartupPassword(std::string* typed) = 0;
  virtual void ShowMessage(const std::string& caption, const std::string& text, MsgIcon icon) = 0;
  // Shows the first-run window; true when it completed.
  virtual bool RunFirstRunSetup(cSettingsFiles& s) = 0;
  // Asks whether to become the default mail client, when it is not.
  virtual void CheckDefaultMailClient(cSettingsFiles& s) = 0;
};

struct StartupOutcome {
  bool run = false;  // false: the run ends here
  std::unique_ptr<cSettingsFiles> settings;
  std::unique_ptr<platform::HomeLock> lock;  // held for the program's life
  bool first_run = false;                    // open the add-account window after the main window
  bool start_hidden = false;                 // "StartInTray"
  std::optional<CustomDataRecord> pending_request;
};

// Runs the start-up steps from the command line to the dial-up support:
// parse the arguments, hand over to a running instance, take the home
// folder's lock, open the settings files, resolve the locations, load the
// contact groups, ask for the start-up password, run the first-run set-up,
// and check the default mail client. default_home is the home folder used
// without "-ForceHomeDir"; it is created when missing.
StartupOutcome RunStartupSequence(platform::FileSystem& fs, const std::vector<std::string>& args,
                                  const std::string& default_home, IStartupHost& host);

// The home folder of a run: "-ForceHomeDir" when given, else default_home
// (with a trailing "/").
std::string StartupHomeFolder(const cCommandLine& cl, const std::string& default_home);

// The program's closing step for the settings (after the main window has
// done its own): flushes and closes the settings files.
void FinishRun(StartupOutcome& outcome);

}  // namespace rp
