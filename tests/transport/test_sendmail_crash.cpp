// A send of twenty queued messages killed at every sync point, killed at
// every change to the disk, and run on a disk whose writes fail from every
// write on. The send window keeps Unsent and Sent Items open for its run and
// files each sent message with one index flush; after the next run (which
// finishes what the first cut short and sends the rest) every message is
// in Sent Items exactly once, Unsent is empty, every message reached the
// server and at most one of them twice. Right after the crash no message is
// missing from both mailboxes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "test_program_run.h"
#include "tests/support/DyingFs.h"
#include "transport/unitSendMailSupport.h"

namespace rp::test {
namespace {

const char kUnsent[] = "/home/mail/Unsent.rvm";
const char kSentItems[] = "/home/mail/Sent Items.rvm";
constexpr int kMessages = 20;

std::string Subject(int i) {
  return "note " + std::to_string(100 + i);
}

class SendMailCrash : public ::testing::Test {
 protected:
  SendMailCrash() { smtps["smtp.test"] = &smtp; }

  // A home with the account and the twenty messages queued in Unsent.
  void Prepare(platform::MemFileSystem& mem) {
    mem.CreateDirectory("/home");
    mem.CreateDirectory("/home/mail");
    mem.CreateDirectory("/home/att");
    ProgramRun run(mem, pops, smtps);
    auto& a = *run.settings->AccountsFile;
    a.WriteString("Work", "name", "Ann");
    a.WriteString("Work", "Email", "ann@example.org");
    a.WriteString("Work", "SMTPServer", "smtp.test");
    for (int i = 0; i < kMessages; ++i) {
      cDA3Message m;
      ResetMessage(m, platform::Now(platform::SystemClock()));
      m.Subject = Subject(i);
      m.From = "Ann <ann@example.org>";
      m.SendTo = "bob@example.org";
      m.Account = "Work";
      m.Read = true;
      m.Body = {"Hello " + m.Subject};
      run.data->StoreMessage(kUnsent, m, "");
    }
    smtp.delivered.clear();
  }

  // How many times each subject reached the server.
  std::map<std::string, int> Deliveries() const {
    std::map<std::string, int> out;
    for (const auto& d : smtp.delivered) {
      const size_t at = d.data.find("Subject: ");
      if (at == std::string::npos) continue;
      ++out[d.data.substr(at + 9, d.data.find("\r\n", at) - at - 9)];
    }
    return out;
  }

  // Right after the crash nothing is missing; after the next send every
  // message is filed once and sent once, but for at most one sent twice.
  void CheckRecovery(platform::MemFileSystem& mem, const std::string& where) {
    ProgramRun next(mem, pops, smtps);
    {
      const auto unsent = next.Shown(kUnsent);
      const auto sent = next.Shown(kSentItems);
      for (int i = 0; i < kMessages; ++i)
        EXPECT_GE(unsent.count(Subject(i)) + sent.count(Subject(i)), 1u)
            << where << ": lost " << Subject(i);
    }
    next.Send();
    EXPECT_TRUE(next.host.errors.empty()) << where << ": " << next.host.errors.front();
    EXPECT_TRUE(next.Shown(kUnsent).empty()) << where;
    const auto sent = next.Shown(kSentItems);
    int twice = 0;
    const auto delivered = Deliveries();
    for (int i = 0; i < kMessages; ++i) {
      const std::string s = Subject(i);
      EXPECT_EQ(sent.count(s), 1u) << where << ": " << s << " in Sent Items";
      const auto d = delivered.find(s);
      const int n = d == delivered.end() ? 0 : d->second;
      EXPECT_GE(n, 1) << where << ": " << s << " never sent";
      EXPECT_LE(n, 2) << where << ": " << s;
      if (n == 2) ++twice;
    }
    EXPECT_LE(twice, 1) << where << ": messages sent twice";
    EXPECT_EQ(sent.size(), static_cast<size_t>(kMessages)) << where;
  }

  std::map<std::string, FakePopServer*> pops;
  std::map<std::string, FakeSmtpServer*> smtps;
  FakeSmtpServer smtp;
};

TEST_F(SendMailCrash, AKillOrAFailingDiskAtAnyPointLosesNoMessageAndResendsAtMostOne) {
  long syncs = 0, changes = 0;
  {
    platform::MemFileSystem mem;
    Prepare(mem);
    DyingFs disk(mem);
    ProgramRun run(disk, pops, smtps);
    const long s0 = disk.SyncPoints(), c0 = disk.Changes();
    run.Send();
    syncs = disk.SyncPoints() - s0;
    changes = disk.Changes() - c0;
    EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
    EXPECT_EQ(smtp.delivered.size(), static_cast<size_t>(kMessages));
  }
  // Each message is filed durably before the next one goes out.
  ASSERT_GE(syncs, kMessages);

  enum class TFault { kKillAtSync, kKillAtChange, kWritesFail };
  const struct {
    TFault fault;
    const char* name;
    long points;
  } cases[] = {{TFault::kKillAtSync, "killed at sync ", syncs},
               {TFault::kKillAtChange, "killed at change ", changes},
               {TFault::kWritesFail, "writes failing from write ", changes}};
  for (const auto& c : cases) {
    for (long k = 1; k <= c.points; ++k) {
      const std::string where = c.name + std::to_string(k);
      platform::MemFileSystem mem;
      Prepare(mem);
      if (c.fault == TFault::kWritesFail) {
        {
          ProgramRun run(mem, pops, smtps);
          mem.FailWritesAfter(k - 1);
          run.Send();
        }
        mem.ClearFaults();
      } else {
        {
          DyingFs disk(mem);
          ProgramRun run(disk, pops, smtps);
          if (c.fault == TFault::kKillAtSync)
            disk.DieAtSync(k);
          else
            disk.DieAtChange(k);
          try {
            run.Send();
          } catch (const platform::SimulatedCrash&) {
          }
          ASSERT_TRUE(disk.Dead()) << where;
        }
        mem.Crash();
      }
      CheckRecovery(mem, where);
      if (HasFailure()) return;  // one case's report is enough
    }
  }
}

}  // namespace
}  // namespace rp::test
