// rules list and rules test, run as a user's script would.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// The outputs below show this message's Subject as "Big sale today" and a body containing "invoice
// paid".
const std::string kSale = std::string(RP_TEST_DATA) + "/rules/sale-newsletter.eml";

class CliRules : public ::testing::Test {
 protected:
  // The options file points Mail at the temporary mail folder; "Jobs" is made as a folder holding
  // the mailbox "Work", stored as Jobs.FLD/Work.rvm, which is the path the rules name.
  CliRules() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, home);
    test::WriteFileBytes(home + "/DA3_Options.ini", "[Locations]\r\nMail=" + mail + "\r\n");
    EXPECT_EQ(Cli({"mkdir", "Jobs"}).exit_code, 0);
    EXPECT_EQ(Cli({"mkbox", "Jobs/Work"}).exit_code, 0);
    EXPECT_EQ(Cli({"mkbox", "Junk"}).exit_code, 0);
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args);
  }
  // One section per rule: criteria, type, field, action, destination.
  struct R {
    std::string criteria;
    int type, field, action;
    std::string dest;
  };
  // Sections are numbered in vector order from 1, and that number is what the command reports as
  // "rule:". dest_key differs by direction: DownloadDestination for incoming rules,
  // MoveDestination for outgoing ones.
  void Rules(const char* file, const char* dest_key, const std::vector<R>& rules) {
    std::string text;
    for (size_t i = 0; i < rules.size(); ++i) {
      const R& r = rules[i];
      text += "[Rule #" + std::to_string(i + 1) + "]\r\nCriteria=" + r.criteria +
              "\r\nCriteriaType=" + std::to_string(r.type) +
              "\r\nCriteriaField=" + std::to_string(r.field) +
              "\r\nActionType=" + std::to_string(r.action) + "\r\n" + dest_key + "=" + r.dest +
              "\r\n";
    }
    test::WriteFileBytes(home + "/" + file, text);
  }
  void Incoming(const std::vector<R>& rules) {
    Rules("DA3_IncomingRules.ini", "DownloadDestination", rules);
  }
  // Every file below the temporary folder with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      files[e.path().string()] = e.is_regular_file() ? test::ReadFileBytes(e.path().string()) : "/";
    return files;
  }
  // Writes the message straight into the mailbox file through TQDB, not through the command line;
  // the password, when given, is set after the item is added.
  void Store(const std::string& file, const std::string& key, const cDA3Message& m,
             const std::string& password = "") {
    TQDB e(platform::DefaultFileSystem(), platform::WorkFolder(home + "/"));
    e.SetFileName(mail + file);
    e.AddItem(MessageToStream(m, platform::SystemClock()), key);
    if (!password.empty()) e.SetPassword(password);
    e.SetFileName("");
  }
  test::TempDir dir;
  std::string mail, home;
};

TEST_F(CliRules, TestPrintsTheRuleThatFiresAndWhy) {
  // Per the expected text, field 1 is SUBJECT, type 2 is "contains", and actions 3, 1 and 0 read
  // as ignore, download to folder, and delete without download. Rule 3 also matches ("big" in
  // "Big"), but rule 2 is reported because it is the first that matches.
  Incoming({{"nothing", 2, 1, 3, ""},
            {"SALE", 2, 1, 1, mail + "Jobs.FLD/Work.rvm"},
            {"big", 2, 1, 0, ""}});
  auto r = Cli({"rules", "test", "incoming", kSale});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "rule: 2\n"
            "text: If the SUBJECT contains SALE then Download to folder Work\n"
            "why: SUBJECT \"Big sale today\" contains \"SALE\" at offset 4\n"
            "action: 1\n"
            "destination: Jobs/Work\n");
  EXPECT_EQ(r.err, "");

  r = Cli({"rules", "test", "incoming", kSale, "--all"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With --all, one tab-separated line per rule comes before the usual report, so the text up to
  // the first "rule: " is that list.
  EXPECT_EQ(r.out.substr(0, r.out.find("rule: ")),
            "1\tno match\tIf the SUBJECT contains nothing then Ignore message\n"
            "2\tmatch\tIf the SUBJECT contains SALE then Download to folder Work\n"
            "3\tmatch\tIf the SUBJECT contains big then Delete from server and don't download\n");
}

TEST_F(CliRules, TestReportsNoRuleAnInvalidFolderAndTheAccount) {
  struct Case {
    std::vector<R> rules;
    std::vector<std::string> extra;
    std::string out;
  } cases[] = {
      {{{"zzz", 2, 1, 0, ""}},
       {},
       "rule: none\nwhy: no rule matched\naction: 1\ndestination: Inbox\n"},
      {{{"sale", 2, 1, 2, mail + "Gone.rvm"}},
       {},
       "rule: 1\ntext: If the SUBJECT contains sale then Download but do not delete from server\n"
       "why: SUBJECT \"Big sale today\" contains \"sale\" at offset 4\n"
       "warning: invalid folder " +
           mail + "Gone.rvm\naction: 2\ndestination: Inbox\n"},
      {{{"home", 0, 5, 3, ""}},
       {"--account", "Home"},
       "rule: 1\ntext: If the ACCOUNT ON WHICH IT WAS RECEIVED is home then Ignore message\n"
       "why: ACCOUNT ON WHICH IT WAS RECEIVED \"Home\" is \"home\"\naction: 3\n"},
      {{{"invoice paid", 2, 6, 0, ""}},
       {},
       "rule: 1\ntext: If the BODY contains invoice paid then Delete from server and don't "
       "download\nwhy: BODY \"ring sale starts today: every invoice paid\\r\\nbefore Friday gets "
       "ten perce\" contains \"invoice paid\" at offset 47\naction: 0\n"},
  };
  for (const Case& c : cases) {
    // The rules file is rewritten each time, so each case sees only its own rules.
    Incoming(c.rules);
    std::vector<std::string> args = {"rules", "test", "incoming", kSale};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = Cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(CliRules, OutgoingTestOfAStoredMessage) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "Invoice 42";
  m.SendTo = "client@example.org";
  m.Account = "Work";
  Store("Sent Items.rvm", "DA3Message_7", m);
  // Outgoing reads per the expected text: field 2 is RECIPIENT, action 1 copies and action 0
  // moves; type 1 is "is not", which "Invoice 42" satisfies against "x".
  Rules("DA3_OutgoingRules.ini", "MoveDestination",
        {{"client@", 2, 2, 1, mail + "Junk.rvm"}, {"x", 1, 1, 0, mail + "Gone.rvm"}});
  auto r = Cli({"rules", "test", "outgoing", "--message", "Sent Items", "DA3Message_7"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "rule: 1\ntext: If the RECIPIENT contains client@ then copy to folder Junk\n"
            "why: RECIPIENT \"client@example.org\" contains \"client@\" at offset 0\n"
            "action: 1\ndestination: Junk\n");
  r = Cli({"rules", "test", "outgoing", "--message", "Sent Items", "DA3Message_7", "--account",
           "Home", "--all"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // In the --all list, an invalid destination is named by its file with a marker rather than by
  // folder name.
  EXPECT_NE(r.out.find("2\tmatch\tIf the SUBJECT is not x then move to folder Gone.rvm <-- "
                       "invalid file!\n"),
            std::string::npos);
}

// The cases expect 2 for a missing file, mailbox or message, 1 for a wrong password, 0 for the
// right one, and 64 for argument mistakes: no source, an unknown direction, two files, a file
// together with --message, a password file without --message, --message with one name, an unknown
// option, or --account without a value.
TEST_F(CliRules, ExitCodesOfTest) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "secret";
  Store("Junk.rvm", "DA3Message_1", m, "pw");
  test::WriteFileBytes(dir.path() + "/wrong", "nope\n");
  test::WriteFileBytes(dir.path() + "/right", "pw\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err_part;
  } cases[] = {
      {{"test", "incoming", dir.path() + "/missing.eml"}, 2, ""},
      {{"test", "incoming", "--message", "Nowhere", "DA3Message_1"}, 2, "no such mailbox"},
      {{"test", "incoming", "--message", "Inbox", "DA3Message_99"}, 2, "no such message"},
      {{"test", "incoming", "--message", "Junk", "DA3Message_1", "--password-file",
        dir.path() + "/wrong"},
       1,
       "The password you've entered is invalid.\n"},
      {{"test", "incoming", "--message", "Junk", "DA3Message_1", "--password-file",
        dir.path() + "/right"},
       0,
       ""},
      {{"test", "incoming"}, 64, ""},
      {{"test", "sideways", kSale}, 64, ""},
      {{"test", "incoming", kSale, kSale}, 64, ""},
      {{"test", "incoming", kSale, "--message", "Inbox", "DA3Message_1"}, 64, ""},
      {{"test", "incoming", kSale, "--password-file", dir.path() + "/right"}, 64, ""},
      {{"test", "incoming", "--message", "Inbox"}, 64, ""},
      {{"test", "incoming", kSale, "--bogus"}, 64, ""},
      {{"test", "incoming", kSale, "--account"}, 64, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"rules"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Cli(args);
    EXPECT_EQ(r.exit_code, c.code) << c.args[2] << " " << r.err;
    // A case with an empty err_part checks only the exit code, since an empty string is found in
    // any text.
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
}

TEST_F(CliRules, TestLeavesEveryFileOfHomeAndMailAsItWas) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "Big sale";
  Store("Junk.rvm", "DA3Message_3", m);
  // The incoming rule names a mailbox that does not exist, so each run below is expected to print
  // the invalid-folder warning.
  Incoming({{"sale", 2, 1, 1, mail + "Gone.rvm"}, {"x", 2, 4, 4, ""}});
  Rules("DA3_OutgoingRules.ini", "MoveDestination", {{"sale", 2, 1, 0, ""}});
  const auto before = Snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"rules", "test", "incoming", kSale, "--all"},
        std::vector<std::string>{"rules", "test", "outgoing", kSale},
        std::vector<std::string>{"rules", "test", "incoming", "--message", "Junk",
                                 "DA3Message_3"}}) {
    auto r = Cli(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("warning: invalid folder"), std::string::npos) << r.out;
  }
  // The snapshot taken before the three runs must equal the one after, so none of them wrote,
  // created or removed any file under home or mail.
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace rp
