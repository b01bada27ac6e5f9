// "draft": what a composer opens with, printed without a window, and saved
// into Unfinished with --save.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Each test gets a mail folder and a home whose options set a default BCC, plus two accounts with
// Work listed first. The Inbox holds one message, DA3Message_7, which belongs to account Home and
// is written directly through the storage engine.
class CliDraft : public ::testing::Test {
 protected:
  CliDraft() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, home);
    test::WriteFileBytes(home + "/DA3_Options.ini",
                         "[Locations]\r\nMail=" + mail +
                             "\r\n[Message]\r\nDefBCC=archive@example.org\r\n"
                             "InsertDefSig=0\r\n");
    test::WriteFileBytes(home + "/DA3_Accounts.ini",
                         "[Work]\r\nname=Bob\r\nemail=bob@work.example\r\n"
                         "[Home]\r\nemail=bob@home.example\r\n");
    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = "Lunch";
    m.FromName = "Ann";
    m.FromAddress = "ann@example.org";
    m.From = "Ann <ann@example.org>";
    // One recipient is the Work account's own address. reply-all leaves that address out of cc and
    // takes Work as its account.
    m.SendTo = "bob@work.example, carl@example.org";
    // reply and forward keep this account, so their drafts show Home.
    m.Account = "Home";
    m.Attachments = {"/att/menu.pdf", "/att/map.png"};
    m.HasAttachments = true;
    m.Body = {"Noon?"};
    TQDB e(platform::DefaultFileSystem(), platform::WorkFolder(home + "/"));
    e.SetFileName(mail + "Inbox.rvm");
    e.AddItem(MessageToStream(m, platform::SystemClock()), "DA3Message_7");
    e.SetFileName("");
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args);
  }
  test::TempDir dir;
  std::string mail, home;
};

// new takes the first account and puts focus on "to". reply and reply-all address the sender, add
// "RE:", put focus on the body and quote each original line with '>'. forward adds "FW:" and one
// attach line for each attachment. The default BCC appears in every kind of draft.
TEST_F(CliDraft, PrintsTheFieldsOfEachKind) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"draft", "new"},
       "account: Work\nto: \ncc: \nbcc: archive@example.org\nsubject: \nfocus: to\n--body--\n\n\n"},
      {{"draft", "reply", "Inbox", "DA3Message_7"},
       "account: Home\nto: ann@example.org\ncc: \nbcc: archive@example.org\nsubject: RE:Lunch\n"
       "focus: body\n--body--\n\n\n\nOriginal message from: Ann\n>Noon?\n"},
      {{"draft", "reply-all", "Inbox", "DA3Message_7"},
       "account: Work\nto: ann@example.org\ncc: carl@example.org\nbcc: archive@example.org\n"
       "subject: RE:Lunch\nfocus: body\n--body--\n\n\n\nOriginal message from: Ann\n>Noon?\n"},
      {{"draft", "forward", "Inbox", "DA3Message_7"},
       "account: Home\nto: \ncc: \nbcc: archive@example.org\nsubject: FW:Lunch\nfocus: to\n"
       "attach: /att/menu.pdf\nattach: /att/map.png\n--body--\n\n\n\n"
       "Original message from: Ann\n>Noon?\n"},
  };
  for (const Case& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
  // Reading wrote nothing: no Unfinished mailbox appeared.
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(mail + "Unfinished.rvm"));
}

TEST_F(CliDraft, MissingMailboxOrMessageExitsTwoAndWrongUsage64) {
  EXPECT_EQ(Cli({"draft", "reply", "Nowhere", "DA3Message_7"}).exit_code, 2);
  EXPECT_EQ(Cli({"draft", "reply", "Inbox", "DA3Message_8"}).exit_code, 2);
  EXPECT_EQ(Cli({"draft", "reply"}).exit_code, 64);
  // new takes no mailbox or message, so passing them is a usage error.
  EXPECT_EQ(Cli({"draft", "new", "Inbox", "DA3Message_7"}).exit_code, 64);
  EXPECT_EQ(Cli({"draft", "later"}).exit_code, 64);
}

TEST_F(CliDraft, SaveStoresIntoUnfinishedAndPrintsTheKeyLast) {
  auto r = Cli({"draft", "forward", "Inbox", "DA3Message_7", "--save"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const size_t at = r.out.rfind("key: ");
  ASSERT_NE(at, std::string::npos);
  // The key runs from just after "key: " up to the trailing newline. The length size-at-6 leaves
  // out that newline, which the next check confirms.
  const std::string key = r.out.substr(at + 5, r.out.size() - at - 6);
  EXPECT_EQ(r.out.back(), '\n');
  auto shown = Cli({"show", "Unfinished", key});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.out.find("Subject: FW:Lunch\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("--attachments--\n/att/menu.pdf\n/att/map.png\n"), std::string::npos);
  // The saved draft is sent from the Home account's address, because forward keeps the message's
  // account.
  EXPECT_NE(shown.out.find("From: bob@home.example\n"), std::string::npos);
}

}  // namespace
}  // namespace rp
