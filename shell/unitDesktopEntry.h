// Desktop entries (freedesktop "Desktop Entry" files) and the folders the
// desktop looks for them in: what registering as the mail client and
// finding the default browser need.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rp {

// The freedesktop base folders, each with a trailing "/".
struct cXdgDirs {
  std::string DataHome;               // $XDG_DATA_HOME or ~/.local/share/
  std::vector<std::string> DataDirs;  // $XDG_DATA_DIRS or /usr/local/share/, /usr/share/
  std::string ConfigHome;             // $XDG_CONFIG_HOME or ~/.config/
  // The folders as this process's environment names them.
  static cXdgDirs FromEnvironment();
};

// One argument of an Exec line: as it is when it holds none of the
// characters the Desktop Entry rules reserve; otherwise in double quotes,
// with """, "`", "$" and "\" escaped by a backslash and "%" doubled, then
// escaped once more as a value of the key file (a backslash written twice).
std::string ExecArgument(const std::string& arg);

// The arguments of an Exec value as read from the file: the key file's
// escapes undone, then quoted arguments unquoted. Field codes ("%u") stay as
// they are, "%%" becomes "%". nullopt when a quote is not closed.
std::optional<std::vector<std::string>> SplitExecLine(const std::string& value);

// The same arguments without field codes ("%u", "%F", ...): the command
// that starts the program with nothing to open.
std::optional<std::vector<std::string>> ExecCommandAlone(const std::string& value);

// The value of key in the group "[Desktop Entry]" of a desktop entry's
// text, as written (escapes kept); nullopt when the key is missing.
std::optional<std::string> DesktopEntryValue(const std::string& text, const std::string& key);

// The file a desktop entry id ("ravenpost.desktop") stands for: the first
// "applications/" folder that holds it, DataHome before DataDirs; empty
// when none does.
std::string FindDesktopEntry(platform::FileSystem& fs, const cXdgDirs& dirs, const std::string& id);

}  // namespace rp
