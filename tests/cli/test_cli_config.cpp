/*
 * Runs the command-line binary to check its version line, config get and set, usage errors,
 * waiting on the home lock and the permissions of files it creates, each test in its own temporary
 * home.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/FileSystem.h"
#include "platform/HomeLock.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

test::ProcessResult Cli(const std::vector<std::string>& args, const std::string& in = "") {
  return test::RunProcess(RP_CLI, args, in);
}

TEST(CliConfig, VersionIsOneLine) {
  auto r = Cli({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string("ravenpost-cli ") + RP_VERSION + "\n");
}

TEST(CliConfig, SetThenGetThroughTheSettingsDialect) {
  test::TempDir home;
  // The value is passed with its quotes and written as given. A get with lowercase names finds it
  // and prints it unquoted, and a missing key prints the supplied default, or an empty line when
  // none is supplied.
  auto set = Cli({"--home", home.path(), "config", "set", "Message", "MsgQuoteChar", "\"> \""});
  EXPECT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(test::ReadFileBytes(home.file("DA3_Options.ini")),
            "[Message]\r\nMsgQuoteChar=\"> \"\r\n");
  auto get = Cli({"--home", home.path(), "config", "get", "message", "msgquotechar"});
  EXPECT_EQ(get.exit_code, 0);
  EXPECT_EQ(get.out, "> \n");
  auto missing = Cli({"--home", home.path(), "config", "get", "Message", "Nope", "dflt"});
  EXPECT_EQ(missing.exit_code, 0);
  EXPECT_EQ(missing.out, "dflt\n");
  auto empty = Cli({"--home", home.path(), "config", "get", "Message", "Nope"});
  EXPECT_EQ(empty.out, "\n");
}

TEST(CliConfig, UsageErrorsExit64) {
  test::TempDir home;
  EXPECT_EQ(Cli({"--home", home.path(), "config", "get", "OnlySection"}).exit_code, 64);
  EXPECT_EQ(Cli({"--home", home.path(), "config", "frob"}).exit_code, 64);
  EXPECT_EQ(Cli({"no-such-command"}).exit_code, 64);
  EXPECT_EQ(Cli({"--home"}).exit_code, 64);
}

// The test holds the home lock itself. A read still goes through, but a write gives up with exit
// 1, mentions "in use", and creates no options file.
TEST(CliConfig, WritesWaitForTheHomeLockAndReadsDoNot) {
  test::TempDir home;
  auto lock = platform::HomeLock::Acquire(platform::DefaultFileSystem(), home.path(), 0);
  ASSERT_TRUE(lock);
  // A read goes through at once.
  EXPECT_EQ(Cli({"--home", home.path(), "config", "get", "A", "B", "x"}).out, "x\n");
  // A write gives up after its wait and says why.
  auto r = Cli({"--home", home.path(), "config", "set", "A", "B", "C"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("in use"), std::string::npos);
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(home.file("DA3_Options.ini")));
}

// A home that does not exist yet is created. Both it and its options file must have no group or
// other permission bits, that is mode & 077 == 0.
TEST(CliConfig, FilesArePrivate) {
  test::TempDir dir;
  const std::string home = dir.path() + "/newhome";
  ASSERT_EQ(Cli({"--home", home, "config", "set", "A", "B", "C"}).exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat((home + "/DA3_Options.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(stat(home.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace rp
