/*
 * Runs the command-line binary as a child process against a temporary home and checks the account
 * and rules subcommands by reading back the INI files they leave. The fixture writes a password
 * file first, and a helper adds accounts with the shared options so that tests pass only server
 * and security choices. The expected exit codes are 0 for success, 1 for a refused operation, 2
 * for removing a missing account and 64 for bad usage.
 */
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "shell/unitEncryptSupport.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Runs the binary at RP_CLI with empty standard input and returns its exit code and captured
// output.
test::ProcessResult Cli(const std::vector<std::string>& args) {
  return test::RunProcess(RP_CLI, args, "");
}

class CliAccount : public ::testing::Test {
 protected:
  // The password file ends in a newline, so the later check that the stored password has none
  // shows the newline is dropped on reading.
  CliAccount() { test::WriteFileBytes(home.file("pw"), "s3cret\n"); }
  // Each account gets the same display name, user and password file, plus an email built from the
  // account name, so callers add only the server and security options.
  test::ProcessResult Add(const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--home",       home.path(), "account",
                                     "add",          name,        "--name",
                                     "Ann Smith",    "--email",   name + "@example.com",
                                     "--user",       "ann",       "--password-file",
                                     home.file("pw")};
    args.insert(args.end(), extra.begin(), extra.end());
    return Cli(args);
  }
  // Opens the accounts file anew on each call so it sees what the last process wrote. "<missing>"
  // marks an absent key as distinct from an empty one.
  std::string Key(const std::string& section, const std::string& key) {
    platform::IniFile ini(platform::DefaultFileSystem(), home.file("DA3_Accounts.ini"));
    return ini.ReadString(section, key, "<missing>");
  }
  test::TempDir home;
};

// "[::1]:1110" is split into the bracketed IPv6 host and its port. A host without a port gets the
// default for its security, 587 for SMTP under the default STARTTLS, stored as security 1. The
// password must read back through ReadScrambled but must not appear in plain text in the file, and
// --default records the account in the options file.
TEST_F(CliAccount, AddWritesWhatTheNewAccountWindowWrites) {
  auto r = Add("Home", {"--pop3", "[::1]:1110", "--smtp", "127.0.0.1", "--default"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Key("Home", "Name"), "Ann Smith");
  EXPECT_EQ(Key("Home", "Email"), "Home@example.com");
  EXPECT_EQ(Key("Home", "UserID"), "ann");
  EXPECT_EQ(Key("Home", "POP3Server"), "::1");
  EXPECT_EQ(Key("Home", "POP3Port"), "1110");
  EXPECT_EQ(Key("Home", "SMTPServer"), "127.0.0.1");
  EXPECT_EQ(Key("Home", "SMTPPort"), "587");  // STARTTLS by default
  EXPECT_EQ(Key("Home", "POP3Security"), "1");
  EXPECT_EQ(Key("Home", "SMTPSecurity"), "1");
  EXPECT_EQ(Key("Home", "SMTPAuth"), "1");
  EXPECT_EQ(Key("Home", "LeaveMailOnServer"), "<missing>");
  platform::IniFile ini(platform::DefaultFileSystem(), home.file("DA3_Accounts.ini"));
  EXPECT_EQ(ReadScrambled(ini, "Home", "Password"), "s3cret");
  EXPECT_EQ(test::ReadFileBytes(home.file("DA3_Accounts.ini")).find("s3cret"), std::string::npos);
  platform::IniFile options(platform::DefaultFileSystem(), home.file("DA3_Options.ini"));
  EXPECT_EQ(options.ReadString("Accounts", "DefaultAccount"), "Home");
}

// Without a port, none gives 110/25, tls gives 995/465 and starttls gives 110/587. Each case uses
// a fresh account name so earlier adds cause no clash. The final add shows that the two switches
// turn SMTP auth off and write LeaveMailOnServer, which is otherwise absent.
TEST_F(CliAccount, PortsDefaultBySecurity) {
  struct Case {
    std::vector<std::string> opts;
    const char* pop3;
    const char* smtp;
  } cases[] = {
      {{"--pop3-security", "none", "--smtp-security", "none"}, "110", "25"},
      {{"--pop3-security", "tls", "--smtp-security", "tls"}, "995", "465"},
      {{"--pop3-security", "starttls", "--smtp-security", "starttls"}, "110", "587"},
  };
  int n = 0;
  for (auto& c : cases) {
    const std::string name = "A" + std::to_string(n++);
    std::vector<std::string> opts = {"--pop3", "pop.example.com", "--smtp", "smtp.example.com"};
    opts.insert(opts.end(), c.opts.begin(), c.opts.end());
    ASSERT_EQ(Add(name, opts).exit_code, 0);
    EXPECT_EQ(Key(name, "POP3Port"), c.pop3) << name;
    EXPECT_EQ(Key(name, "SMTPPort"), c.smtp) << name;
  }
  ASSERT_EQ(
      Add("B", {"--pop3", "p", "--smtp", "s", "--no-smtp-auth", "--leave-on-server"}).exit_code, 0);
  EXPECT_EQ(Key("B", "SMTPAuth"), "0");
  EXPECT_EQ(Key("B", "LeaveMailOnServer"), "1");
}

// list prints the name, the email and a "*" on the default, separated by tabs. Removing a missing
// account exits 2, and removing the default makes the first remaining account show as default.
TEST_F(CliAccount, ListShowsNameEmailAndTheDefaultThenRmRemoves) {
  ASSERT_EQ(Add("Home", {"--pop3", "p", "--smtp", "s"}).exit_code, 0);
  ASSERT_EQ(Add("Work", {"--pop3", "p", "--smtp", "s", "--default"}).exit_code, 0);
  auto list = Cli({"--home", home.path(), "account", "list"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.out, "Home\tHome@example.com\t\nWork\tWork@example.com\t*\n");
  EXPECT_EQ(Cli({"--home", home.path(), "account", "rm", "Nope"}).exit_code, 2);
  EXPECT_EQ(Cli({"--home", home.path(), "account", "rm", "Work"}).exit_code, 0);
  // The default is gone: the first account stands in.
  EXPECT_EQ(Cli({"--home", home.path(), "account", "list"}).out, "Home\tHome@example.com\t*\n");
}

// Account names clash case-insensitively, and a duplicate exits 1 with "already exists". Ports 0
// and 70000, an unclosed or trailing-junk IPv6 bracket, an unknown security word, a missing --smtp
// and an unknown option each exit 64, and the last check shows none of them wrote the account.
TEST_F(CliAccount, RefusesDuplicatesAndBadArguments) {
  ASSERT_EQ(Add("Home", {"--pop3", "p", "--smtp", "s"}).exit_code, 0);
  auto dup = Add("HOME", {"--pop3", "p", "--smtp", "s"});
  EXPECT_EQ(dup.exit_code, 1);
  EXPECT_NE(dup.err.find("already exists"), std::string::npos);
  for (auto bad : std::vector<std::vector<std::string>>{
           {"--pop3", "p:0", "--smtp", "s"},
           {"--pop3", "p:70000", "--smtp", "s"},
           {"--pop3", "[::1", "--smtp", "s"},
           {"--pop3", "[::1]x", "--smtp", "s"},
           {"--pop3", "p", "--smtp", "s", "--smtp-security", "ssl"},
           {"--pop3", "p"},
           {"--pop3", "p", "--smtp", "s", "--bogus"},
       })
    EXPECT_EQ(Add("X", bad).exit_code, 64);
  EXPECT_EQ(Key("X", "POP3Server"), "<missing>");
}

// The mail location uses $APPDIR, which is expected to resolve to the home, so the existing
// Junk.rvm shows as folder Junk while the absent Gone.rvm is flagged invalid. Rule #2 has no
// CriteriaType and prints as "is". An unknown rule set exits 64.
TEST_F(CliAccount, RulesListPrintsEachRuleText) {
  test::WriteFileBytes(home.file("DA3_Options.ini"), "[Locations]\r\nMail=$APPDIR/mail/\r\n");
  platform::CreateDirectories(platform::DefaultFileSystem(), home.file("mail"));
  test::WriteFileBytes(home.file("mail/Junk.rvm"), "");
  test::WriteFileBytes(
      home.file("DA3_IncomingRules.ini"),
      "[Rule #1]\r\nCriteria=sale\r\nCriteriaType=2\r\nCriteriaField=1\r\nActionType=1\r\n"
      "DownloadDestination=" +
          home.file("mail/Junk.rvm") +
          "\r\n"
          "[Rule #2]\r\nCriteria=x@y\r\nCriteriaField=0\r\nActionType=0\r\n");
  test::WriteFileBytes(home.file("DA3_OutgoingRules.ini"),
                       "[Rule #1]\r\nCriteria=Home\r\nCriteriaField=5\r\nActionType=0\r\n"
                       "MoveDestination=" +
                           home.file("mail/Gone.rvm") + "\r\n");
  auto in = Cli({"--home", home.path(), "rules", "list", "incoming"});
  EXPECT_EQ(in.exit_code, 0) << in.err;
  EXPECT_EQ(in.out,
            "If the SUBJECT contains sale then Download to folder Junk\n"
            "If the AUTHOR is x@y then Delete from server and don't download\n");
  auto out = Cli({"--home", home.path(), "rules", "list", "outgoing"});
  EXPECT_EQ(out.out,
            "If the ACCOUNT ON WHICH IT WAS RECEIVED is Home then move to folder Gone.rvm <-- "
            "invalid file!\n");
  EXPECT_EQ(Cli({"--home", home.path(), "rules", "list", "sideways"}).exit_code, 64);
}

}  // namespace
}  // namespace rp
