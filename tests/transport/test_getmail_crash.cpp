// A fetch killed at every sync point in turn, while it files into the
// shown Inbox (the access layer's engine) and, through an incoming rule,
// into a second mailbox that the session holds open with an engine of its
// own. The next run, opening each mailbox, must show every message the
// server no longer has; a fetch after that brings the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "test_program_run.h"
#include "tests/support/DyingFs.h"

namespace rp::test {
namespace {

const char kArchive[] = "/home/mail/Archive.rvm";
const char kInboxPath[] = "/home/mail/Inbox.rvm";

class GetMailCrash : public ::testing::Test {
 protected:
  GetMailCrash() {
    pops["pop.test"] = &pop;
    smtps["smtp.test"] = &smtp;
  }

  // A home with the account, the Archive mailbox and the rule that files
  // "list" messages there; the server holds the four messages.
  void Prepare(platform::MemFileSystem& mem) {
    mem.CreateDirectory("/home");
    mem.CreateDirectory("/home/mail");
    mem.CreateDirectory("/home/att");
    ProgramRun run(mem, pops, smtps);
    auto& a = *run.settings->AccountsFile;
    a.WriteString("Work", "name", "Ann");
    a.WriteString("Work", "Email", "ann@example.org");
    a.WriteString("Work", "POP3Server", "pop.test");
    a.WriteString("Work", "SMTPServer", "smtp.test");
    a.WriteString("Work", "UserID", "ann");
    WriteScrambled(a, "Work", "Password", "secret");
    run.tree->NewMailbox(run.tree->Root(), "Archive");
    cIncomingRule r;
    r.Criteria = "list";
    r.CriteriaType = 2;  // contains
    r.CriteriaField = 1;
    r.ActionType = kInActionDownload;
    r.DownloadDestination = kArchive;
    run.in_rules->AddIncomingRule(r);
    pop.maildrop.clear();
    for (const char* s : {"personal 1", "list 1", "personal 2", "list 2"}) pop.Add(s, Mail(s));
  }

  static std::string Home(const std::string& subject) {
    return subject.rfind("list", 0) == 0 ? kArchive : kInboxPath;
  }

  // Kills the fetch at every sync point in turn and checks what the next
  // run finds and fetches.
  void KillAtEverySyncPoint() {
    const std::vector<std::string> all = {"list 1", "list 2", "personal 1", "personal 2"};
    long points = 0;
    {
      platform::MemFileSystem mem;
      Prepare(mem);
      DyingFs disk(mem);
      ProgramRun run(disk, pops, smtps);
      ASSERT_TRUE(run.data->OpenCurrentMailbox(kInboxPath));
      const long start = disk.SyncPoints();
      run.Fetch();
      points = disk.SyncPoints() - start;
      ASSERT_TRUE(pop.maildrop.empty());
      run.data->CloseCurrentMailbox();
      EXPECT_EQ(run.Shown(kArchive), (std::multiset<std::string>{"list 1", "list 2"}));
    }
    ASSERT_GT(points, 4);
    for (long k = 1; k <= points; ++k) {
      const std::string where = "killed at sync " + std::to_string(k);
      platform::MemFileSystem mem;
      Prepare(mem);
      {
        DyingFs disk(mem);
        ProgramRun run(disk, pops, smtps);
        ASSERT_TRUE(run.data->OpenCurrentMailbox(kInboxPath));  // the window shows the Inbox
        disk.DieAtSync(k);
        try {
          run.Fetch();
        } catch (const platform::SimulatedCrash&) {
        }
        ASSERT_TRUE(disk.Dead()) << where;
      }
      mem.Crash();
      std::set<std::string> on_server;
      for (const auto& m : pop.maildrop) on_server.insert(m.uid);
      {
        ProgramRun next(mem, pops, smtps);
        const auto inbox = next.Shown(kInboxPath);
        const auto archive = next.Shown(kArchive);
        for (const std::string& s : all) {
          const auto& box = Home(s) == kArchive ? archive : inbox;
          const auto& wrong = Home(s) == kArchive ? inbox : archive;
          // Gone from the server: it must be in its mailbox.
          if (!on_server.count(s)) {
            EXPECT_TRUE(box.count(s)) << where << ": lost " << s;
          }
          EXPECT_FALSE(wrong.count(s)) << where << ": " << s << " filed in the wrong mailbox";
        }
        EXPECT_TRUE(next.data->OrphanedWorkFiles(kInboxPath).empty()) << where;
        EXPECT_TRUE(next.data->OrphanedWorkFiles(kArchive).empty()) << where;
        // The next fetch brings what the killed one left on the server.
        next.Fetch();
        EXPECT_TRUE(pop.maildrop.empty()) << where;
        const auto inbox2 = next.Shown(kInboxPath);
        const auto archive2 = next.Shown(kArchive);
        for (const std::string& s : all)
          EXPECT_GE((Home(s) == kArchive ? archive2 : inbox2).count(s), 1u) << where << ": " << s;
      }
    }
  }

  std::map<std::string, FakePopServer*> pops;
  std::map<std::string, FakeSmtpServer*> smtps;
  FakePopServer pop;
  FakeSmtpServer smtp;
};

TEST_F(GetMailCrash, AKillDuringAFetchIntoTheShownInboxAndAHeldMailboxLosesNothing) {
  KillAtEverySyncPoint();
}

// The same with the next message asked for before the current one is filed.
TEST_F(GetMailCrash, AKillWhileTheNextMessageIsAskedForAheadLosesNothing) {
  pop.pipelining = true;
  KillAtEverySyncPoint();
}

}  // namespace
}  // namespace rp::test
