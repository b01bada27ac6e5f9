/*
 * Reads the freedesktop base folders from the environment, and builds, splits and reads desktop
 * entries. ExecArgument and SplitExecLine are inverse steps: one quotes an argument and escapes it
 * for the key file, the other undoes the key file's escapes and then the quoting.
 * DesktopEntryValue returns a value as written, so an Exec value it finds still has to go through
 * SplitExecLine or ExecCommandAlone. FindDesktopEntry finds the file for an id in the folders that
 * FromEnvironment gives.
 */
#include "shell/unitDesktopEntry.h"

#include <cstdlib>

#include "platform/Text.h"

namespace rp {
namespace {

std::string EnvFolder(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // Relative values are invalid and ignored, as the base folder rules say.
  if (v && *v == '/') return platform::WithTrailingSlash(v);
  return platform::WithTrailingSlash(fallback);
}

// An unset or empty HOME counts as "/", so the fallback folders built from it are still absolute.
std::string HomeDir() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "/";
}

}  // namespace

cXdgDirs cXdgDirs::FromEnvironment() {
  cXdgDirs d;
  d.DataHome = EnvFolder("XDG_DATA_HOME", platform::JoinPath(HomeDir(), ".local/share"));
  d.ConfigHome = EnvFolder("XDG_CONFIG_HOME", platform::JoinPath(HomeDir(), ".config"));
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
  size_t start = 0;
  // Using "<=" lets the loop read the entry after the last ":". Empty and relative entries are
  // dropped, so "/usr/share:rel::/opt" gives "/usr/share/" and "/opt/".
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') d.DataDirs.push_back(platform::WithTrailingSlash(dir));
    start = end + 1;
  }
  return d;
}

std::string ExecArgument(const std::string& arg) {
  // Quoted only when it must be: some launchers (xdg-open of xdg-utils
  // 1.1) take the first word of the line as it stands, quotes and all.
  if (!arg.empty() && arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`%") == std::string::npos)
    return arg;
  // Example: a$b gets a backslash before "$" inside double quotes here, and the key-file pass
  // below doubles that backslash, so the result is a\\$b in quotes. An empty argument gives just
  // two quotes.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The value of a key file: a backslash is written as two.
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::optional<std::vector<std::string>> SplitExecLine(const std::string& value) {
  // Undo the key file's escapes first.
  std::string s;
  // A backslash at the very end is kept as it is. Any other escaped character stands for itself,
  // so a doubled backslash gives one.
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      s += value[i];
    }
  }
  std::vector<std::string> args;
  std::string cur;
  bool in_arg = false, quoted = false;
  // Outside quotes a backslash is an ordinary character, and only spaces and tabs separate
  // arguments. A quote sets in_arg, so an empty pair of quotes alone still yields one empty
  // argument. The quoted a\\$b from ExecArgument reads back as a$b.
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < s.size()) {
        cur += s[++i];
      } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
        cur += '%';
        ++i;
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else if (c == '"') {
      quoted = in_arg = true;
    } else if (c == '%' && i + 1 < s.size() && s[i + 1] == '%') {
      cur += '%';
      in_arg = true;
      ++i;
    } else {
      cur += c;
      in_arg = true;
    }
  }
  if (quoted) return std::nullopt;
  if (in_arg) args.push_back(cur);
  return args;
}

std::optional<std::vector<std::string>> ExecCommandAlone(const std::string& value) {
  auto args = SplitExecLine(value);
  if (!args) return std::nullopt;
  std::vector<std::string> kept;
  for (const auto& a : *args) {
    // Any two-character argument that starts with "%" counts as a field code. A "%%" was already
    // reduced to "%" by SplitExecLine, so it is kept.
    const bool field_code = a.size() == 2 && a[0] == '%';
    if (!field_code) kept.push_back(a);
  }
  return kept;
}

std::optional<std::string> DesktopEntryValue(const std::string& text, const std::string& key) {
  bool in_group = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // CR is dropped so that files with CR LF line ends match. Only the first "=" splits a line,
    // and the first matching key in the group wins. Keys are compared whole after Trim, so
    // "Name[de]" never matches "Name". A later "[Desktop Entry]" header opens the group again.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_group) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (Trim(line.substr(0, eq)) == key) return Trim(line.substr(eq + 1));
  }
  return std::nullopt;
}

std::string FindDesktopEntry(platform::FileSystem& fs, const cXdgDirs& dirs,
                             const std::string& id) {
  std::vector<std::string> roots{dirs.DataHome};
  roots.insert(roots.end(), dirs.DataDirs.begin(), dirs.DataDirs.end());
  for (const auto& root : roots) {
    const std::string path = platform::JoinPath(platform::JoinPath(root, "applications"), id);
    // An entry of that name that is a directory is passed over, and the search goes on to the next
    // root.
    if (fs.Exists(path) && !fs.IsDirectory(path)) return path;
  }
  return {};
}

}  // namespace rp
