// "--demo" and "--demo-keep DIR" of the desktop program: it runs itself on a
// demo set-up that "ravenpost-cli demo run" makes (private mail servers, the
// sample mail, a demo home folder) and removes again when it ends.
#pragma once

#include <string>
#include <vector>

namespace rp {

struct cDemoRequest {
  bool asked = false;  // --demo or --demo-keep DIR was given
  std::string keep;    // --demo-keep: the folder to keep the demo in
  std::string error;   // a usage error, when not empty
};

// Reads the program's arguments (without its name). The options match in
// any letter case, as the program's other options do; with them no other
// argument is taken.
cDemoRequest ParseDemoRequest(const std::vector<std::string>& args);

// The arguments of ravenpost-cli that run program in a demo.
std::vector<std::string> DemoRunArguments(const cDemoRequest& request, const std::string& program);

// The companion program name: beside self_exe when it is there (an
// installed program), else built_path (the build tree), else name alone (the
// PATH).
std::string FindCompanionProgram(const std::string& self_exe, const std::string& name,
                                 const std::string& built_path);

// Replaces this process by ravenpost-cli running the program in a demo.
// Returns only when that fails: the exit status to end with (64 for a usage
// error, 1 otherwise), the reason printed on stderr.
int ExecDemo(const cDemoRequest& request, const std::string& built_cli);

}  // namespace rp
