// Where the program keeps its files.
#pragma once

#include <string>

namespace rp::platform {

// $XDG_CONFIG_HOME/ravenpost/ (or ~/.config/ravenpost/), with a trailing "/".
// Not created here.
std::string DefaultHomeFolder();
// The mailbox engine's work files: "work/" inside the home folder. They are
// what crash recovery reads, so they must survive a reboot (unlike /tmp).
std::string WorkFolder(const std::string& home_folder);
// Folder for other temporary files: $TMPDIR or /tmp, with a trailing "/".
std::string TempFolder();
// The user's private runtime folder: $XDG_RUNTIME_DIR when it names a
// folder of this user that nobody else may enter, with a trailing "/";
// empty otherwise.
std::string UserRuntimeFolder();
// The full path of the running executable.
std::string ExecutablePath();

}  // namespace rp::platform
