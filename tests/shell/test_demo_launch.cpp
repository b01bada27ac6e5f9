// "--demo" and "--demo-keep DIR" of the desktop program: what is read from
// the arguments, and how ravenpost-cli is asked to run the demo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/unitDemoLaunch.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// ParseDemoRequest reads --demo case-insensitively and treats --demo-keep as a demo request too.
// It reports an error when --demo-keep lacks a non-empty folder, or when other arguments come with
// a demo request. Argument lists without a demo flag are left alone.
TEST(DemoLaunch, ArgumentsAreRead) {
  struct Case {
    std::vector<std::string> args;
    bool asked;
    std::string keep;
    bool error;
  } cases[] = {
      {{}, false, "", false},
      {{"-ForceHomeDir", "/x"}, false, "", false},
      {{"--demo"}, true, "", false},
      {{"--DEMO"}, true, "", false},
      {{"--demo-keep", "/tmp/keep"}, true, "/tmp/keep", false},
      {{"--demo", "--demo-keep", "k"}, true, "k", false},
      {{"--demo-keep"}, true, "", true},
      {{"--demo-keep", ""}, true, "", true},
      {{"--demo", "-ForceHomeDir", "/x"}, true, "", true},
      {{"--demo", "mailto:a@b"}, true, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const cDemoRequest r = ParseDemoRequest(c.args);
    EXPECT_EQ(r.asked, c.asked);
    EXPECT_EQ(r.keep, c.keep);
    EXPECT_EQ(!r.error.empty(), c.error);
  }
}

// The program path always comes after "--". A keep folder adds "--keep" and the folder as two
// arguments ahead of it, and the folder's space stays inside its one argument.
TEST(DemoLaunch, RunArgumentsNameTheProgramAfterTheDashes) {
  cDemoRequest plain;
  plain.asked = true;
  EXPECT_EQ(DemoRunArguments(plain, "/usr/bin/ravenpost"),
            (std::vector<std::string>{"demo", "run", "--", "/usr/bin/ravenpost"}));
  cDemoRequest keep = plain;
  keep.keep = "/tmp/bug report";
  EXPECT_EQ(DemoRunArguments(keep, "/usr/bin/ravenpost"),
            (std::vector<std::string>{"demo", "run", "--keep", "/tmp/bug report", "--",
                                      "/usr/bin/ravenpost"}));
}

// FindCompanionProgram prefers a program of that name beside the given program, then the fallback
// path when it exists, and otherwise returns the bare name.
TEST(DemoLaunch, CompanionBesideTheProgramComesFirst) {
  test::TempDir dir;
  const std::string bin = dir.path() + "/bin";
  const std::string build = dir.path() + "/build";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(build);
  // Each file gets a shell line and owner permissions so that it stands as a runnable program.
  auto make_exe = [](const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  };
  make_exe(build + "/ravenpost-cli");
  EXPECT_EQ(FindCompanionProgram(bin + "/ravenpost", "ravenpost-cli", build + "/ravenpost-cli"),
            build + "/ravenpost-cli");
  make_exe(bin + "/ravenpost-cli");
  EXPECT_EQ(FindCompanionProgram(bin + "/ravenpost", "ravenpost-cli", build + "/ravenpost-cli"),
            bin + "/ravenpost-cli");
  EXPECT_EQ(FindCompanionProgram(dir.path() + "/none/ravenpost", "ravenpost-cli",
                                 dir.path() + "/missing"),
            "ravenpost-cli");
}

}  // namespace
}  // namespace rp
