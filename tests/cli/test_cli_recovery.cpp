// Real processes killed with SIGKILL while they hold a mailbox open: the
// kernel drops their locks and leaves their work files, and the next
// command-line writer of that mailbox takes the work file in (saying so on
// stderr), with no recovery command typed.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

class CliRecovery : public ::testing::Test {
 protected:
  CliRecovery() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home/";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, home);
    test::WriteFileBytes(home + "DA3_Options.ini", "[Locations]\r\nMail=" + mail + "\r\n");
    EXPECT_EQ(Cli({"mkbox", "Archive"}).exit_code, 0);
  }
  test::ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args);
  }

  // A child process opens the Inbox as a window shows it, stores the
  // subjects into it (each made durable as the access layer does), says it
  // is ready and waits; it is then killed with SIGKILL.
  void StoreAndGetKilled(const std::vector<std::string>& subjects) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      int code = 0;
      try {
        auto& fs = platform::DefaultFileSystem();
        auto settings = OpenSettingsFiles(fs, home);
        ResolveLocations(*settings);
        cMailTree tree(fs, settings->MailFolder, platform::WorkFolder(settings->HomeFolder));
        tree.BuildMailTree();
        test::RecordingDialogs dialogs;
        TQDBDataModule dm(*settings, platform::SystemClock(), tree, dialogs);
        if (!dm.OpenCurrentMailbox(mail + "Inbox.rvm")) _exit(3);
        for (const auto& s : subjects) {
          cDA3Message m;
          ResetMessage(m, platform::Now(platform::SystemClock()));
          m.Subject = s;
          m.From = "Bob <bob@example.org>";
          m.Body = {"fetched"};
          dm.StoreMessage(mail + "Inbox.rvm", m, "");
        }
        if (write(ready[1], "r", 1) != 1) _exit(4);
        for (;;) pause();
      } catch (...) {
        code = 5;
      }
      _exit(code);
    }
    close(ready[1]);
    char c = 0;
    const ssize_t got = read(ready[0], &c, 1);
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, 1) << "the child did not get ready (status " << status << ")";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

  test::TempDir dir;
  std::string mail, home;
};

TEST_F(CliRecovery, TheNextWriterTakesInTheWorkFileOfAKilledProcess) {
  StoreAndGetKilled({"one", "two", "three"});
  // A reader changes nothing but says what waits.
  auto ls = Cli({"ls", "Inbox"});
  ASSERT_EQ(ls.exit_code, 0) << ls.err;
  EXPECT_EQ(ls.out, "");
  EXPECT_NE(ls.err.find("a work file of a crashed session holds changes"), std::string::npos)
      << ls.err;
  // The work file names its mailbox.
  auto listed = Cli({"qdb", "workfiles"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind("orphan\t" + mail + "Inbox.rvm\t3\t3\t", 0), 0u) << listed.out;
  EXPECT_EQ(Lines(listed.out), 1);
  // Any writer of the Inbox takes it in first.
  auto mark = Cli({"mark", "Inbox", "DA3Message_none", "--read"});
  EXPECT_EQ(mark.exit_code, 2);  // the key is made up; the recovery is not
  EXPECT_NE(mark.err.find("recovered the changes a crashed session left in"), std::string::npos)
      << mark.err;
  ls = Cli({"ls", "Inbox"});
  EXPECT_EQ(ls.err, "");
  EXPECT_EQ(Lines(ls.out), 3) << ls.out;
  // Nothing of the dead process is left, and no backup was needed.
  EXPECT_TRUE(platform::DefaultFileSystem().ListDirectory(home + "work").empty());
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(mail + "Inbox (1).rvm"));
  EXPECT_EQ(Cli({"recover", "Inbox"}).exit_code, 1);  // nothing to recover
  EXPECT_EQ(Cli({"qdb", "workfiles"}).out, "");
}

TEST_F(CliRecovery, TwoKilledRunsInARowLoseNothing) {
  StoreAndGetKilled({"first a", "first b"});
  StoreAndGetKilled({"second"});
  // The second run's opening merged the first run's work file into the
  // mailbox file; its own message waits in its own work file.
  auto ls = Cli({"ls", "Inbox"});
  EXPECT_EQ(Lines(ls.out), 2) << ls.out;
  EXPECT_EQ(ls.out.find("second"), std::string::npos);
  // "recover" takes this mailbox's work file, the one of the last run.
  auto r = Cli({"recover", "Inbox"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ls = Cli({"ls", "Inbox"});
  EXPECT_EQ(Lines(ls.out), 3) << ls.out;
  EXPECT_NE(ls.out.find("first a"), std::string::npos);
  EXPECT_NE(ls.out.find("second"), std::string::npos);
}

// "recovery" reads the two keys the desktop program keeps; "recovery run"
// rebuilds the last open mailbox from a killed run's work file and marks
// the run as closed.
TEST_F(CliRecovery, RecoveryReportsAndRunsTheDesktopProgramsRecovery) {
  auto r = Cli({"recovery"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "clean\n");
  EXPECT_EQ(Cli({"recovery", "run"}).exit_code, 1);  // nothing to do

  StoreAndGetKilled({"one", "two", "three"});
  ASSERT_EQ(Cli({"config", "set", "Recovery", "ClosedCorrectly", "0"}).exit_code, 0);
  ASSERT_EQ(Cli({"config", "set", "Recovery", "LastOpenMailbox", mail + "Inbox.rvm"}).exit_code, 0);
  r = Cli({"recovery"});
  EXPECT_EQ(r.out, "unclean\tInbox\n");
  r = Cli({"recovery", "run"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "recovered Inbox; the previous file is kept as " + mail + "Inbox (1).rvm\n");
  EXPECT_EQ(Cli({"recovery"}).out, "clean\n");
  EXPECT_EQ(Lines(Cli({"ls", "Inbox"}).out), 3);

  // A last open mailbox that is gone, or none at all.
  ASSERT_EQ(Cli({"config", "set", "Recovery", "ClosedCorrectly", "0"}).exit_code, 0);
  ASSERT_EQ(Cli({"config", "set", "Recovery", "LastOpenMailbox", mail + "Gone.rvm"}).exit_code, 0);
  EXPECT_EQ(Cli({"recovery"}).out, "unclean\tGone\n");
  EXPECT_EQ(Cli({"recovery", "run"}).exit_code, 2);
  ASSERT_EQ(Cli({"config", "set", "Recovery", "LastOpenMailbox", ""}).exit_code, 0);
  EXPECT_EQ(Cli({"recovery"}).out, "unclean\t-\n");
}

TEST_F(CliRecovery, SaveTextWritesTheSaveAsLinesWithCrLf) {
  StoreAndGetKilled({"hello"});
  ASSERT_EQ(Cli({"recover", "Inbox"}).exit_code, 0);
  const std::string ls = Cli({"ls", "Inbox"}).out;
  const std::string key = ls.substr(0, ls.find('\t'));
  auto r = Cli({"save-text", "Inbox", key});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Subject:\thello\r\nFrom:   \tBob <bob@example.org>\r\nTo:     \t\r\n"
                        "Date:   \t",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\r\n\r\nfetched\r\n"), std::string::npos) << r.out;
  const std::string file = dir.path() + "/saved.txt";
  EXPECT_EQ(Cli({"save-text", "Inbox", key, file}).exit_code, 0);
  EXPECT_EQ(test::ReadFileBytes(file), r.out);
  EXPECT_EQ(Cli({"save-text", "Inbox", "DA3Message_none"}).exit_code, 2);
  EXPECT_EQ(Cli({"save-text", "Nowhere", key}).exit_code, 2);
  EXPECT_EQ(Cli({"save-text", "Inbox", key, dir.path() + "/no/such/folder/x.txt"}).exit_code, 1);
}

}  // namespace
}  // namespace rp
