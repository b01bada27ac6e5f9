/*
 * Works out the program's folders from environment variables, falling back to the password
 * database or fixed paths, and returns each with a trailing slash; only the runtime folder is
 * checked on disk, and none is created.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/FileSystem.h"

namespace rp::platform {

std::string DefaultHomeFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute XDG_CONFIG_HOME counts; an empty or relative one falls back to HOME.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      struct passwd* pw = getpwuid(getuid());
      // A user with no password entry ends up with "/tmp" as home.
      home = pw ? pw->pw_dir : "/tmp";
    }
    base = JoinPath(home, ".config");
  }
  return WithTrailingSlash(JoinPath(base, "ravenpost"));
}

std::string WorkFolder(const std::string& home_folder) {
  return WithTrailingSlash(JoinPath(home_folder, "work"));
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  return WithTrailingSlash(t && *t ? t : "/tmp");
}

std::string UserRuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || *dir != '/') return {};
  struct stat st;
  // Refused unless it is a directory owned by this user with every group and other permission bit
  // clear.
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return WithTrailingSlash(dir);
}

std::string ExecutablePath() {
  char buf[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace rp::platform
