// One run of the desktop program after the toolkit is up: the start-up
// sequence, then the main window and the hand-over server that later starts
// reach it through. main() runs the message loop in between; the window
// tests build the same run in their own process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "platform/Process.h"
#include "shell/unitStartup.h"

namespace rp::ui {

class HandOverServer;
class TfrmMain;

class DesktopRun {
 public:
  // args: the command line without the program name. env and runner must
  // outlive the object. When the start-up sequence ends the run (a request
  // handed to a running instance, a wrong password, a cancelled first
  // run), running() is false and nothing else is made.
  DesktopRun(const platform::Env& env, platform::ProgramRunner& runner,
             const std::vector<std::string>& args, const std::string& default_home);
  // Closes the main window's part, then the settings files.
  ~DesktopRun();
  DesktopRun(const DesktopRun&) = delete;
  DesktopRun& operator=(const DesktopRun&) = delete;

  bool running() const { return main_ != nullptr; }
  TfrmMain& main() { return *main_; }
  // False when the hand-over socket could not be made: later starts then
  // run as instances of their own.
  bool listening() const { return listening_; }

 private:
  StartupOutcome outcome_;
  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<HandOverServer> handover_;
  bool listening_ = false;
};

}  // namespace rp::ui
