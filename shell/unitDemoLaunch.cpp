/*
 * Handles the --demo and --demo-keep start options by replacing this process with the companion
 * command-line program, which runs the demo around this program. ParseDemoRequest reads the
 * arguments, and DemoRunArguments builds the companion's argument list. FindCompanionProgram
 * chooses which companion file to start. ExecDemo ties these together with execvp and returns only
 * when the request is faulty or the exec fails.
 */
#include "shell/unitDemoLaunch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/Text.h"

namespace rp {

// For example, {"--demo-keep", "/d"} gives asked with keep "/d", and {"--demo", "x"} gives an
// error. Other arguments without a demo flag are not an error; asked simply stays false.
cDemoRequest ParseDemoRequest(const std::vector<std::string>& args) {
  cDemoRequest r;
  bool other = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (SameTextAscii(args[i], "--demo")) {
      r.asked = true;
    } else if (SameTextAscii(args[i], "--demo-keep")) {
      r.asked = true;
      // A missing or empty folder returns at once with the error set, so the arguments after it
      // are not examined.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        r.error = "--demo-keep needs a folder";
        return r;
      }
      r.keep = args[++i];
    } else {
      other = true;
    }
  }
  if (r.asked && other) r.error = "--demo and --demo-keep DIR take no other argument";
  return r;
}

std::vector<std::string> DemoRunArguments(const cDemoRequest& request, const std::string& program) {
  // For example, keep "/k" with program "/p" gives {"demo", "run", "--keep", "/k", "--", "/p"}.
  // Without keep, the two "--keep" items are left out.
  std::vector<std::string> out = {"demo", "run"};
  if (!request.keep.empty()) {
    out.push_back("--keep");
    out.push_back(request.keep);
  }
  out.push_back("--");
  out.push_back(program);
  return out;
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string SelfExe() {
  char buf[4096];
  // readlink does not add a terminator, so the string is built from the returned length. A failure
  // or an empty result gives "".
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::string FindCompanionProgram(const std::string& self_exe, const std::string& name,
                                 const std::string& built_path) {
  // The search order is: the file beside this executable, then built_path, and finally the bare
  // name, which execvp looks up on PATH.
  const size_t slash = self_exe.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = self_exe.substr(0, slash + 1) + name;
    if (IsExecutableFile(beside)) return beside;
  }
  if (IsExecutableFile(built_path)) return built_path;
  return name;
}

int ExecDemo(const cDemoRequest& request, const std::string& built_cli) {
  if (!request.error.empty()) {
    std::cerr << "ravenpost: " << request.error << "\n";
    // 64 is the usage-error status of sysexits.
    return 64;
  }
  const std::string self = SelfExe();
  if (self.empty()) {
    std::cerr << "ravenpost: cannot find the program's own file for the demo\n";
    return 1;
  }
  const std::string cli = FindCompanionProgram(self, "ravenpost-cli", built_cli);
  std::vector<std::string> args = DemoRunArguments(request, self);
  // The companion's path becomes argv[0], ahead of "demo run".
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  // The pointers point into args, which stays alive until execvp. The null entry ends argv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // execvp returns only when it failed, with errno set.
  std::cerr << "ravenpost: cannot run " << cli << " for the demo: " << std::strerror(errno) << "\n";
  return 1;
}

}  // namespace rp
