// ravenpost: the program a user, a desktop entry or a mail link starts. It
// links no toolkit, so that a second start, which only hands its request to
// the instance already running, ends without loading the ~75 libraries of
// the desktop program. Anything else replaces this process by the desktop
// program (ravenpost-desktop), with the same arguments and process id.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "shell/unitDA3UniqueMessageIDWindow.h"
#include "shell/unitDemoLaunch.h"
#include "shell/unitParamStrSupport.h"
#include "shell/unitStartup.h"

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The desktop program: in its private folder when installed
// (RP_DESKTOP_FROM_LAUNCHER, relative to this program's folder), else beside
// this program (the build tree).
std::string DesktopProgram() {
  const std::string dir = rp::platform::DirName(rp::platform::ExecutablePath());
  if (dir.empty()) return {};
  for (const std::string& candidate :
       {rp::platform::JoinPath(rp::platform::JoinPath(dir, RP_DESKTOP_FROM_LAUNCHER),
                               "ravenpost-desktop"),
        rp::platform::JoinPath(dir, "ravenpost-desktop")}) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

int RunDesktop(char** argv) {
  const std::string desktop = DesktopProgram();
  if (desktop.empty()) {
    std::cerr << "ravenpost: the desktop program ravenpost-desktop is not installed\n";
    return 127;
  }
  execv(desktop.c_str(), argv);
  std::cerr << "ravenpost: cannot run " << desktop << ": " << std::strerror(errno) << "\n";
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // The desktop program answers --help and --version itself.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "--version") == 0))
    return RunDesktop(argv);
  // The demo runs this program again, so that ravenpost-cli is found beside
  // it when installed.
  if (const auto demo = rp::ParseDemoRequest(args); demo.asked)
    return rp::ExecDemo(demo, RP_CLI_PATH);
  umask(077);  // the request file is for the user alone
  {
    // The same hand-over the desktop program makes before its toolkit starts.
    rp::platform::FileSystem& fs = rp::platform::DefaultFileSystem();
    const rp::cCommandLine cl = rp::ParseCommandLine(args, fs.AbsolutePath("."));
    const std::string home = rp::StartupHomeFolder(cl, rp::platform::DefaultHomeFolder());
    if (rp::HandOverToRunningInstance(
            fs, home, rp::HandOverSocketPath(home, rp::platform::UserRuntimeFolder()),
            cl.PendingRequest))
      return 0;
  }
  return RunDesktop(argv);
}
