// The mail folder commands, run as a user's script would.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Each test gets a mail folder and a home whose options point Mail at it. Cli runs the program
// with that home. Msg builds a message with a fixed date, so ls and show lines can be compared
// exactly. Fill writes messages straight into a mailbox file through the storage engine, bypassing
// the command line.
class CliMail : public ::testing::Test {
 protected:
  CliMail() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, home);
    test::WriteFileBytes(home + "/DA3_Options.ini", "[Locations]\r\nMail=" + mail + "\r\n");
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args);
  }
  static cDA3Message Msg(const std::string& subject, bool read, bool attached = false) {
    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = subject;
    m.From = "Ann Example <ann@example.org>";
    m.FromName = "Ann Example";
    m.SendTo = "bob@example.org";
    m.Account = "Work";
    // The fixed date appears in output as 2026-03-04 05:06:07.
    m.Date = platform::EncodeDateTime({2026, 3, 4, 5, 6, 7, 0});
    m.Read = read;
    m.HasAttachments = attached;
    if (attached) m.Attachments = {"/att/report.pdf"};
    m.Headers = {"X-Test: 1"};
    m.Body = {"Hello", "world"};
    return m;
  }
  void Fill(const std::string& file, const std::vector<std::pair<std::string, cDA3Message>>& msgs,
            const std::string& password = "") {
    TQDB e(platform::DefaultFileSystem(), platform::WorkFolder(home + "/"));
    e.SetFileName(mail + file);
    for (const auto& [k, m] : msgs) e.AddItem(MessageToStream(m, platform::SystemClock()), k);
    // The password is set after the messages are added, and the mailbox is then closed by setting
    // an empty file name.
    if (!password.empty()) e.SetPassword(password);
    e.SetFileName("");
  }
  test::TempDir dir;
  std::string mail, home;
};

// The first tree on a fresh home prints nothing and creates no file under mail. ls of Inbox then
// exits 2, since no mailbox file exists.
TEST_F(CliMail, ReadingCommandsWriteNothing) {
  auto r = Cli({"tree"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(platform::DefaultFileSystem().ListDirectory(dir.path() + "/mail").empty());
  EXPECT_EQ(Cli({"ls", "Inbox"}).exit_code, 2);
}

TEST_F(CliMail, TreeListsNodesInDisplayOrderWithUnreadCounts) {
  ASSERT_EQ(Cli({"mkdir", "Jobs"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkdir", "Jobs/Clients"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Jobs/Clients/Work"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "inbox"}).exit_code, 0);
  // The folder "Nowhere" does not exist, so the mailbox cannot be made inside it.
  EXPECT_EQ(Cli({"mkbox", "Nowhere/Box"}).exit_code, 2);
  Fill("Inbox.rvm", {{"DA3Message_1", Msg("a", false)}, {"DA3Message_2", Msg("b", false)}});
  auto r = Cli({"tree"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The five default mailboxes come first, Inbox showing its 2 unread. "inbox" coexists with
  // "Inbox" as an ordinary mailbox. Mailbox lines carry 5, folder lines carry 7 and end with "/",
  // and a folder's contents follow it.
  EXPECT_EQ(r.out,
            "0\tInbox\t2\n1\tUnsent\t0\n2\tSent Items\t0\n3\tUnfinished\t0\n4\tTrash\t0\n"
            "5\tinbox\t0\n7\tJobs/\t0\n7\tJobs/Clients/\t0\n5\tJobs/Clients/Work\t0\n");
}

TEST_F(CliMail, LsAndShowPrintTheRecord) {
  ASSERT_EQ(Cli({"tree"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Other"}).exit_code, 0);
  Fill("Other.rvm",
       {{"DA3Message_1", Msg("first", true)}, {"DA3Message_2", Msg("second\tpart", false, true)}});
  auto ls = Cli({"ls", "Other"});
  ASSERT_EQ(ls.exit_code, 0) << ls.err;
  // Fields are key, R or U, A or -, date, sender name, account and subject. Keys run in descending
  // order, and the tab in the subject is printed as a space. show, below, keeps the tab.
  EXPECT_EQ(ls.out,
            "DA3Message_2\tU\tA\t2026-03-04 05:06:07\tAnn Example\tWork\tsecond part\n"
            "DA3Message_1\tR\t-\t2026-03-04 05:06:07\tAnn Example\tWork\tfirst\n");
  auto show = Cli({"show", "Other", "DA3Message_2"});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_EQ(show.out,
            "Subject: second\tpart\nFrom: Ann Example <ann@example.org>\nFromName: Ann Example\n"
            "FromAddress: \nReplyTo: \nSendTo: bob@example.org\nCC: \nBCC: \nMessageID: \n"
            "Account: Work\nContentType: Text/Plain\nSender: \nDate: 2026-03-04 05:06:07\n"
            "IsHTML: no\nRead: no\nHasAttachments: yes\n--headers--\nX-Test: 1\n"
            "--attachments--\n/att/report.pdf\n--body--\nHello\nworld\n");
  EXPECT_EQ(Cli({"show", "Other", "DA3Message_9"}).exit_code, 2);
  // Sent Items shows the recipients.
  Fill("Sent Items.rvm", {{"DA3Message_1", Msg("s", true)}});
  // In Sent Items the recipient appears as a listing field.
  EXPECT_NE(Cli({"ls", "Sent Items"}).out.find("\tbob@example.org\t"), std::string::npos);
}

TEST_F(CliMail, MovingCopyingRemovingAndMarking) {
  ASSERT_EQ(Cli({"tree"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Other"}).exit_code, 0);
  Fill("Inbox.rvm", {{"DA3Message_1", Msg("one", false)}, {"DA3Message_2", Msg("two", false)}});
  Fill("Other.rvm", {{"DA3Message_1", Msg("resident", true)}});
  auto mv = Cli({"mv", "Inbox", "DA3Message_1", "--to", "Other"});
  ASSERT_EQ(mv.exit_code, 0) << mv.err;
  // mv prints the old key and the new key on one line.
  ASSERT_TRUE(StartsWith(mv.out, "DA3Message_1\tDA3Message_"));
  // Other already held DA3Message_1, so the moved message got a different key.
  EXPECT_NE(mv.out, "DA3Message_1\tDA3Message_1\n");  // the target had the key
  EXPECT_EQ(Cli({"ls", "Other"}).out.size() > 0, true);
  EXPECT_EQ(SplitLines(Cli({"ls", "Other"}).out).size(), 2u);
  EXPECT_EQ(SplitLines(Cli({"ls", "Inbox"}).out).size(), 1u);

  auto cp = Cli({"cp", "Inbox", "DA3Message_2", "DA3Message_7", "--to", "Other"});
  // The missing key makes the status 2, yet the existing one is still copied under its own key.
  EXPECT_EQ(cp.exit_code, 2);  // one key is missing; the other is copied
  EXPECT_EQ(cp.out, "DA3Message_2\tDA3Message_2\n");
  EXPECT_EQ(SplitLines(Cli({"ls", "Inbox"}).out).size(), 1u);

  ASSERT_EQ(Cli({"mark", "Inbox", "DA3Message_2", "--read"}).exit_code, 0);
  EXPECT_EQ(Cli({"ls", "Inbox"}).out.substr(0, 15), "DA3Message_2\tR\t");
  // mark without a state flag is a usage error.
  EXPECT_EQ(Cli({"mark", "Inbox", "DA3Message_2"}).exit_code, 64);

  ASSERT_EQ(Cli({"rm", "Inbox", "DA3Message_2"}).exit_code, 0);
  EXPECT_EQ(Cli({"ls", "Inbox"}).out, "");
  // rm outside Trash moves the message to Trash. rm inside Trash, below, deletes it.
  EXPECT_EQ(SplitLines(Cli({"ls", "Trash"}).out).size(), 1u);
  ASSERT_EQ(Cli({"rm", "Trash", "DA3Message_2"}).exit_code, 0);
  EXPECT_EQ(Cli({"ls", "Trash"}).out, "");

  ASSERT_EQ(Cli({"compress", "Other"}).exit_code, 0);
  // Compressing keeps all three messages: the resident one, the moved one and the copied one.
  EXPECT_EQ(SplitLines(Cli({"ls", "Other"}).out).size(), 3u);
  ASSERT_EQ(Cli({"empty", "Other"}).exit_code, 0);
  EXPECT_EQ(Cli({"ls", "Other"}).out, "");
}

TEST_F(CliMail, AProtectedMailboxWantsItsPassword) {
  ASSERT_EQ(Cli({"tree"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Secret"}).exit_code, 0);
  Fill("Secret.rvm", {{"DA3Message_1", Msg("hidden", false)}}, "s3cret");
  // The trailing newline in the password file is not taken as part of the password, since "good"
  // is accepted.
  test::WriteFileBytes(dir.file("good"), "s3cret\n");
  test::WriteFileBytes(dir.file("bad"), "nope\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"ls", "Secret"},
           {"ls", "Secret", "--password-file", dir.file("bad")},
           {"mark", "Secret", "DA3Message_1", "--read", "--password-file", dir.file("bad")},
           {"mv", "Secret", "DA3Message_1", "--to", "Inbox", "--password-file", dir.file("bad")}}) {
    auto r = Cli(args);
    // Having no password file fails the same way as having a wrong one.
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_NE(r.err.find("The password you've entered is invalid."), std::string::npos) << args[0];
  }
  auto ok = Cli({"ls", "Secret", "--password-file", dir.file("good")});
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_NE(ok.out.find("hidden"), std::string::npos);
  ASSERT_EQ(Cli({"mark", "Secret", "DA3Message_1", "--read", "--password-file", dir.file("good")})
                .exit_code,
            0);
  // Marking with the password leaves the mailbox protected.
  EXPECT_EQ(Cli({"ls", "Secret"}).exit_code, 1);  // still protected
}

TEST_F(CliMail, RecoverTakesTheWorkFilesOfACrashedSession) {
  ASSERT_EQ(Cli({"tree"}).exit_code, 0);
  // With no work files, recover exits 1 and creates no "Inbox (1)" mailbox.
  auto none = Cli({"recover", "Inbox"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_NE(none.err.find("nothing to recover"), std::string::npos);
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(mail + "Inbox (1).rvm"));
  {
    TQDB e(platform::DefaultFileSystem(), platform::WorkFolder(home + "/"));
    e.SetFileName(mail + "Inbox.rvm");
    e.AddItem(MessageToStream(Msg("saved", false), platform::SystemClock()), "DA3Message_5");
    // The index is written out before Abandon, so the work files hold the item when the engine
    // stops without closing.
    e.FlushIndex();
    e.Abandon();  // as a process that dies
  }
  auto r = Cli({"recover", "Inbox"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(Cli({"ls", "Inbox"}).out.find("saved"), std::string::npos);
  // After recover the message can be read in Inbox, and a new ordinary mailbox "Inbox (1)" appears
  // with 0 unread.
  EXPECT_TRUE(platform::DefaultFileSystem().Exists(mail + "Inbox (1).rvm"));
  EXPECT_NE(Cli({"tree"}).out.find("5\tInbox (1)\t0\n"), std::string::npos);
}

TEST_F(CliMail, RenameGivesAMailboxOrFolderANewNameAndKeepsItsMail) {
  auto& fs = platform::DefaultFileSystem();
  ASSERT_EQ(Cli({"mkdir", "Jobs"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Jobs/Work"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Other"}).exit_code, 0);
  // The folder "Jobs" is stored on disk as the directory Jobs.FLD.
  Fill("Jobs.FLD/Work.rvm", {{"DA3Message_1", Msg("in the folder", false)}});
  Fill("Other.rvm", {{"DA3Message_4", Msg("kept", true)}});

  auto box = Cli({"rename", "Other", "Kept"});
  ASSERT_EQ(box.exit_code, 0) << box.err;
  // A successful rename prints nothing on either stream.
  EXPECT_EQ(box.out + box.err, "");
  EXPECT_FALSE(fs.Exists(mail + "Other.rvm"));
  EXPECT_EQ(Cli({"ls", "Kept"}).out.substr(0, 13), "DA3Message_4\t");

  auto folder = Cli({"rename", "Jobs/", "Clients"});
  ASSERT_EQ(folder.exit_code, 0) << folder.err;
  EXPECT_EQ(folder.out + folder.err, "");
  EXPECT_FALSE(fs.Exists(mail + "Jobs.FLD"));
  EXPECT_NE(Cli({"ls", "Clients/Work"}).out.find("in the folder"), std::string::npos);
  EXPECT_EQ(Cli({"rename", "Clients/Work", "Done"}).exit_code, 0);
  EXPECT_TRUE(fs.Exists(mail + "Clients.FLD/Done.rvm"));
  // Renaming to the same name succeeds and changes nothing.
  EXPECT_EQ(Cli({"rename", "Kept", "Kept"}).exit_code, 0);  // its own name: nothing to do
  EXPECT_EQ(Cli({"rename", "Clients/", "Clients/"}).exit_code, 0);
  // Clients/Done shows 1 unread, so its mail came along through both renames.
  EXPECT_EQ(Cli({"tree"}).out,
            "0\tInbox\t0\n1\tUnsent\t0\n2\tSent Items\t0\n3\tUnfinished\t0\n4\tTrash\t0\n"
            "5\tKept\t0\n7\tClients/\t0\n5\tClients/Done\t1\n");
}

TEST_F(CliMail, RenameRefusesMissingTakenAndInvalidNames) {
  ASSERT_EQ(Cli({"mkdir", "Jobs"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkdir", "Home"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Other"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Taken"}).exit_code, 0);
  Fill("Other.rvm", {{"DA3Message_1", Msg("mine", false)}});
  Fill("Taken.rvm", {{"DA3Message_1", Msg("theirs", false)}});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    const char* message;  // part of stderr
  } cases[] = {
      {"missing mailbox", {"rename", "Nowhere", "X"}, 2, "no such mailbox: Nowhere"},
      {"missing folder", {"rename", "Nowhere/", "X"}, 2, "no such folder: Nowhere/"},
      {"a mailbox named as a folder", {"rename", "Other/", "X"}, 2, "no such folder"},
      {"a folder named as a mailbox", {"rename", "Jobs", "X"}, 2, "no such mailbox"},
      {"mailbox name taken",
       {"rename", "Other", "Taken"},
       1,
       "A mailbox named \"Taken\" already exists here."},
      {"folder name taken",
       {"rename", "Jobs/", "Home"},
       1,
       "A folder named \"Home\" already exists here."},
      {"name with a slash", {"rename", "Other", "a/b"}, 1, "The name \"a/b\" cannot be used"},
      {"dot dot", {"rename", "Jobs/", ".."}, 1, "The name \"..\" cannot be used"},
      {"empty name", {"rename", "Other", ""}, 1, "Please enter a name."},
      {"default mailbox",
       {"rename", "Inbox", "Post"},
       1,
       "Only an ordinary mailbox can be renamed."},
      {"the root", {"rename", "/", "Top"}, 1, "Only a folder can be renamed here."},
      {"one argument", {"rename", "Other"}, 64, "rename takes MAILBOX|FOLDER/ NEWNAME"},
  };
  for (const auto& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
  // Nothing moved: each mailbox still holds its own mail.
  EXPECT_NE(Cli({"ls", "Other"}).out.find("mine"), std::string::npos);
  EXPECT_NE(Cli({"ls", "Taken"}).out.find("theirs"), std::string::npos);
  EXPECT_EQ(Cli({"tree"}).out,
            "0\tInbox\t0\n1\tUnsent\t0\n2\tSent Items\t0\n3\tUnfinished\t0\n4\tTrash\t0\n"
            "5\tOther\t1\n5\tTaken\t1\n7\tHome/\t0\n7\tJobs/\t0\n");
}

TEST_F(CliMail, RenameOfAProtectedMailboxWantsItsPasswordAndKeepsIt) {
  ASSERT_EQ(Cli({"mkbox", "Secret"}).exit_code, 0);
  Fill("Secret.rvm", {{"DA3Message_1", Msg("hidden", false)}}, "s3cret");
  test::WriteFileBytes(dir.file("good"), "s3cret\n");
  // Without the password file the rename is refused and Secret.rvm stays in place.
  auto refused = Cli({"rename", "Secret", "Vault"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("The password you've entered is invalid."), std::string::npos);
  EXPECT_TRUE(platform::DefaultFileSystem().Exists(mail + "Secret.rvm"));
  auto r = Cli({"rename", "Secret", "Vault", "--password-file", dir.file("good")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(mail + "Secret.rvm"));
  // The renamed mailbox keeps its password protection.
  EXPECT_EQ(Cli({"ls", "Vault"}).exit_code, 1);  // still protected
  EXPECT_NE(Cli({"ls", "Vault", "--password-file", dir.file("good")}).out.find("hidden"),
            std::string::npos);
}

TEST_F(CliMail, RenameCarriesTheBoldMarksAndTheLastOpenMailbox) {
  ASSERT_EQ(Cli({"mkdir", "Jobs"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Jobs/Work"}).exit_code, 0);
  ASSERT_EQ(Cli({"mkbox", "Other"}).exit_code, 0);
  // Bold marks are config keys named by a mailbox's full file path, so a rename must move the
  // keys.
  ASSERT_EQ(Cli({"config", "set", "BoldedFolders", mail + "Jobs.FLD/Work.rvm", "1"}).exit_code, 0);
  ASSERT_EQ(Cli({"config", "set", "BoldedFolders", mail + "Other.rvm", "1"}).exit_code, 0);
  ASSERT_EQ(Cli({"config", "set", "BoldedFolders", mail + "Inbox.rvm", "1"}).exit_code, 0);
  ASSERT_EQ(
      Cli({"config", "set", "Recovery", "LastOpenMailbox", mail + "Jobs.FLD/Work.rvm"}).exit_code,
      0);
  ASSERT_EQ(Cli({"rename", "Jobs/", "Clients"}).exit_code, 0);
  ASSERT_EQ(Cli({"rename", "Other", "Kept"}).exit_code, 0);
  auto bold = [&](const std::string& path) {
    // The trailing "0" is the default that get prints when the key is absent, so a mark moved away
    // reads as "0".
    return Cli({"config", "get", "BoldedFolders", path, "0"}).out;
  };
  EXPECT_EQ(bold(mail + "Clients.FLD/Work.rvm"), "1\n");
  EXPECT_EQ(bold(mail + "Jobs.FLD/Work.rvm"), "0\n");
  EXPECT_EQ(bold(mail + "Kept.rvm"), "1\n");
  EXPECT_EQ(bold(mail + "Other.rvm"), "0\n");
  // Inbox was not renamed, so its mark stays where it was.
  EXPECT_EQ(bold(mail + "Inbox.rvm"), "1\n");
  // The last open mailbox path follows the folder rename.
  EXPECT_EQ(Cli({"config", "get", "Recovery", "LastOpenMailbox"}).out,
            mail + "Clients.FLD/Work.rvm\n");
}

}  // namespace
}  // namespace rp
