// queue and import, run as a user's script would. (fetch and send need the
// mail servers; the end-to-end tests drive the same sessions against them.)
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

class CliSessions : public ::testing::Test {
 protected:
  CliSessions() {
    mail = dir.path() + "/mail/";
    home = dir.path() + "/home";
    auto& fs = platform::DefaultFileSystem();
    platform::CreateDirectories(fs, mail);
    platform::CreateDirectories(fs, dir.path() + "/att");
    platform::CreateDirectories(fs, home);
    test::WriteFileBytes(home + "/DA3_Options.ini", "[Locations]\r\nMail=" + mail +
                                                        "\r\nAttachments=" + dir.path() +
                                                        "/att/\r\n");
  }
  test::ProcessResult Cli(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--home", home});
    return test::RunProcess(RP_CLI, args, in);
  }
  std::vector<std::vector<std::string>> Rows(const std::string& mailbox) {
    auto r = Cli({"ls", mailbox});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::vector<std::string>> rows;
    for (auto& line : SplitLines(r.out)) {
      std::vector<std::string> f(1);
      for (char c : line) {
        if (c == '\t') f.emplace_back();
        else f.back() += c;
      }
      rows.push_back(f);
    }
    return rows;
  }
  test::TempDir dir;
  std::string mail, home;
};

TEST_F(CliSessions, QueueFilesIntoUnsentWithTheAccountsIdentity) {
  test::WriteFileBytes(dir.file("pw"), "secret\n");
  ASSERT_EQ(Cli({"account", "add", "Work", "--name", "Ann Example", "--email", "ann@example.org",
                 "--pop3", "pop.example.org", "--smtp", "smtp.example.org", "--user", "ann",
                 "--password-file", dir.file("pw")})
                .exit_code,
            0);
  test::WriteFileBytes(dir.file("body.txt"), "Hello Bob,\nsee attached.\n");
  test::WriteFileBytes(dir.file("report.pdf"), "%PDF-1.4 fake");
  auto q = Cli({"queue", "--account", "Work", "--to", "bob@example.org", "--subject", "Report",
                "--attach", dir.file("report.pdf"), "--body-file", dir.file("body.txt")});
  ASSERT_EQ(q.exit_code, 0) << q.err;
  const std::string key = Trim(q.out);
  EXPECT_EQ(key.rfind("DA3Message_", 0), 0u) << q.out;

  auto rows = Rows("Unsent");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_GE(rows[0].size(), 7u);
  EXPECT_EQ(rows[0][0], key);
  EXPECT_EQ(rows[0][2], "A");
  EXPECT_EQ(rows[0][5], "Work");
  EXPECT_EQ(rows[0][6], "Report");
  auto show = Cli({"show", "Unsent", key});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("From: Ann Example <ann@example.org>"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find(dir.file("report.pdf")), std::string::npos);
  EXPECT_NE(show.out.find("see attached."), std::string::npos);

  // An unknown account is "does not exist".
  EXPECT_EQ(Cli({"queue", "--account", "Nobody", "--to", "b@x", "--subject", "s"}, "body").exit_code, 2);
}

TEST_F(CliSessions, ImportReadsAnMboxWithItsFromLineConventions) {
  test::WriteFileBytes(dir.file("box.mbox"),
                       "From ann@example.org Mon Dec  7 10:00:00 2026\n"
                       "From: ann@example.org\nSubject: first\nDate: Mon, 7 Dec 2026 10:00:00 +0000\n\n"
                       ">From the start of a body line\nbye\n\n"
                       "From bob@example.org Mon Dec  7 11:00:00 2026\n"
                       "From: bob@example.org\nSubject: second\nDate: Mon, 7 Dec 2026 11:00:00 +0000\n\n"
                       "two\n");
  auto r = Cli({"import", "Inbox", "--mbox", dir.file("box.mbox")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "2\n");
  auto rows = Rows("Inbox");
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> subjects = {rows[0].back(), rows[1].back()};
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"first", "second"}));
  for (auto& row : rows) EXPECT_EQ(row[1], "U");
  const std::string first_key = rows[0].back() == "first" ? rows[0][0] : rows[1][0];
  auto show = Cli({"show", "Inbox", first_key});
  // mboxrd: one ">" is taken off a quoted "From " line.
  EXPECT_NE(show.out.find("\nFrom the start of a body line\n"), std::string::npos) << show.out;
  EXPECT_EQ(show.out.find(">From the start"), std::string::npos) << show.out;

  EXPECT_EQ(Cli({"import", "NoSuchBox", "--mbox", dir.file("box.mbox")}).exit_code, 2);
  EXPECT_EQ(Rows("Inbox").size(), 2u);
}

}  // namespace
}  // namespace rp
