/*
 * Runs the CLI's signature commands as a chain of steps against one temporary home, checking each
 * exit status: 0 on success, 1 for a refused change, 2 for a missing signature and 64 for a usage
 * error. Steps depend on earlier ones, so their order matters. SetUp first points the Signatures
 * location at a folder under the home. The final list must show Private as the default, and its
 * file must hold the text with CRLF line ends.
 */
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

class CliSignatures : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RunProcess(RP_CLI, {"--home", home.path(), "config", "set", "Locations", "Signatures",
                              "$APPDIR/sigs/"});
  }
  test::ProcessResult Run(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--home", home.path(), "signatures"});
    return test::RunProcess(RP_CLI, args, in);
  }
  test::TempDir home;
};

TEST_F(CliSignatures, ManagesTheIndexWithItsExitStatuses) {
  struct Step {
    std::vector<std::string> args;
    std::string in;
    int code;
    std::string out;  // checked on success
  };
  // "work" is refused as a name differing only in case from "Work", and renaming Home to Work is
  // refused as a clash.
  const Step steps[] = {
      {{"list"}, "", 0, ""},
      {{"add", "Work"}, "-- \nAnn\n", 0, ""},
      {{"add", "work"}, "x\n", 1, ""},
      {{"add", "Bad]Name"}, "x\n", 1, ""},
      {{"add", "Home"}, "Grüße\n", 0, ""},
      {{"show", "Work"}, "", 0, "-- \nAnn\n"},
      {{"show", "Nope"}, "", 2, ""},
      {{"default", "Home"}, "", 0, ""},
      {{"rename", "Home", "Work"}, "", 1, ""},
      {{"rename", "Home", "Private"}, "", 0, ""},
      {{"set", "Private"}, "Ciao\n", 0, ""},
      {{"show", "Private"}, "", 0, "Ciao\n"},
      {{"rm", "Work"}, "", 0, ""},
      {{"rm", "Work"}, "", 2, ""},
      {{"rename", "Private"}, "", 64, ""},
      {{"frob"}, "", 64, ""},
  };
  for (const auto& s : steps) {
    auto r = Run(s.args, s.in);
    EXPECT_EQ(r.exit_code, s.code) << s.args[0] << " " << r.err;
    if (s.code == 0) {
      EXPECT_EQ(r.out, s.out) << s.args[0];
    } else if (s.code != 64) {
      EXPECT_FALSE(r.err.empty()) << s.args[0];
    }
  }
  auto r = Run({"list"});
  ASSERT_EQ(r.exit_code, 0);
  const size_t tab = r.out.rfind('\t');
  ASSERT_EQ(r.out.rfind("Private\t*\t", 0), 0u) << r.out;
  // The path is the text after the last TAB, minus the final newline (size - tab - 2).
  const std::string path = r.out.substr(tab + 1, r.out.size() - tab - 2);
  auto& fs = platform::DefaultFileSystem();
  EXPECT_EQ(platform::ReadFile(fs, path), "Ciao\r\n");
}

}  // namespace
}  // namespace rp
