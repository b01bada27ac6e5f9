// ravenpost-cli mailto and register, run as a process. Registration runs in
// a clean environment whose HOME and XDG folders are a temporary folder, so
// the user's own desktop settings are never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

test::ProcessResult Cli(const std::vector<std::string>& args) {
  return test::RunProcess(RP_CLI, args);
}

TEST(CliMailto, PrintsTheRequestALinkMakes) {
  struct Row {
    const char* link;
    const char* out;
  };
  const Row rows[] = {
      {"mailto:ann@example.org?subject=Hi%20there",
       "to: ann@example.org\ncc: \nbcc: \nsubject: Hi there\nbody: \nfocus: 4\n"},
      {"MAILTO:ann@example.org,bo@example.org?to=cy@example.org&cc=di@example.org&bcc=ed@x.org",
       "to: ann@example.org,bo@example.org, cy@example.org\ncc: di@example.org\n"
       "bcc: ed@x.org\nsubject: \nbody: \nfocus: 3\n"},
      {"mailto:ann@example.org?body=line%201%0D%0Aline%202%0Aback%5Cslash&attach=/etc/passwd",
       "to: ann@example.org\ncc: \nbcc: \nsubject: \nbody: line 1\\nline 2\\nback\\\\slash\n"
       "focus: 3\n"},
      // An encoded line break cannot add a header line.
      {"mailto:ann@example.org?subject=Hi%0D%0ABcc:%20eve@example.org",
       "to: ann@example.org\ncc: \nbcc: \nsubject: Hi  Bcc: eve@example.org\nbody: \nfocus: 4\n"},
      {"mailto:?subject=caf%C3%A9", "to: \ncc: \nbcc: \nsubject: caf\xC3\xA9\nbody: \nfocus: 4\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.link);
    const auto p = Cli({"mailto", r.link});
    EXPECT_EQ(p.exit_code, 0) << p.err;
    EXPECT_EQ(p.out, r.out);
  }
}

TEST(CliMailto, AnythingElseExitsOneAndPrintsNothing) {
  for (const char* text : {"ann@example.org", "http://example.org/", "mail:ann@example.org", ""}) {
    SCOPED_TRACE(text);
    const auto p = Cli({"mailto", text});
    EXPECT_EQ(p.exit_code, 1);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
  }
  EXPECT_EQ(Cli({"mailto"}).exit_code, 64);
}

class CliRegister : public ::testing::Test {
 protected:
  CliRegister() {
    // A program path with a blank in it, to be quoted in the entry.
    mkdir(tmp_.file("My Apps").c_str(), 0700);
    program_ = tmp_.file("My Apps/ravenpost");
    test::WriteFileBytes(program_, "#!/bin/sh\nexit 0\n");
    chmod(program_.c_str(), 0700);
  }
  // Runs a program in an environment made of the temporary folder alone.
  test::ProcessResult InEnv(const std::vector<std::string>& command,
                            const std::string& data_home = "") {
    std::vector<std::string> args = {
        "-i",
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + tmp_.path(),
        "XDG_CONFIG_HOME=" + tmp_.file("config"),
        "XDG_DATA_HOME=" + (data_home.empty() ? tmp_.file("data") : data_home),
        "XDG_DATA_DIRS=" + tmp_.file("system"),
        "XDG_CONFIG_DIRS=" + tmp_.file("system-config"),
    };
    args.insert(args.end(), command.begin(), command.end());
    return test::RunProcess("/usr/bin/env", args);
  }
  test::ProcessResult Register(const std::vector<std::string>& extra,
                               const std::string& data_home = "") {
    std::vector<std::string> cmd = {RP_CLI,     "--home",    tmp_.file("home"),
                                    "register", "--program", program_};
    cmd.insert(cmd.end(), extra.begin(), extra.end());
    return InEnv(cmd, data_home);
  }
  test::TempDir tmp_;
  std::string program_;
};

TEST_F(CliRegister, RegistersThenChecksAsDefault) {
  auto p = Register({"--check"});
  ASSERT_EQ(p.exit_code, 0) << p.err;
  EXPECT_EQ(p.out, "not default\n");

  p = Register({});
  ASSERT_EQ(p.exit_code, 0) << p.err;
  const std::string entry = tmp_.file("data/applications/ravenpost.desktop");
  EXPECT_EQ(p.out, "registered: " + entry + "\n");
  const std::string text = test::ReadFileBytes(entry);
  EXPECT_NE(text.find("\nExec=\"" + program_ + "\" -NewMail %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/mailto;\n"), std::string::npos);
  const auto valid = InEnv({"desktop-file-validate", entry});
  EXPECT_EQ(valid.exit_code, 0) << valid.out << valid.err;
  // The desktop itself now sends mail links to the entry.
  const auto query = InEnv({"xdg-mime", "query", "default", "x-scheme-handler/mailto"});
  EXPECT_EQ(query.out, "ravenpost.desktop\n");
  EXPECT_NE(test::ReadFileBytes(tmp_.file("config/mimeapps.list"))
                .find("x-scheme-handler/mailto=ravenpost.desktop"),
            std::string::npos);

  p = Register({"--check"});
  EXPECT_EQ(p.exit_code, 0) << p.err;
  EXPECT_EQ(p.out, "default\n");
  // Nothing was written in the home folder: it was not even made.
  struct stat st;
  EXPECT_NE(stat(tmp_.file("home").c_str(), &st), 0);
}

TEST_F(CliRegister, AnotherProgramsEntryIsNotOurs) {
  ASSERT_EQ(Register({}).exit_code, 0);
  // The same entry id starting another copy of the program.
  const auto p = InEnv({RP_CLI, "register", "--check", "--program", "/usr/bin/ravenpost"});
  EXPECT_EQ(p.exit_code, 0) << p.err;
  EXPECT_EQ(p.out, "not default\n");
}

TEST_F(CliRegister, AFailureExitsOneWithTheReason) {
  // The user's data folder is a file: no entry can be written there.
  test::WriteFileBytes(tmp_.file("blocked"), "x");
  const auto p = Register({}, tmp_.file("blocked"));
  EXPECT_EQ(p.exit_code, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_NE(p.err.find("ravenpost-cli: "), std::string::npos);
  EXPECT_NE(p.err.find("blocked"), std::string::npos) << p.err;
}

}  // namespace
}  // namespace rp
