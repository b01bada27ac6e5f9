// A send of twenty queued messages killed at every sync point, killed at
// every change to the disk, and run on a disk whose writes fail from every
// write on. The send window keeps Unsent and Sent Items open for its run and
// files each sent message with one synced record in its send journal; after
// the next run (which replays the journal, finishes what the first cut
// short and sends the rest) every message is in Sent Items exactly once,
// Unsent is empty, every message reached the server and at most the one in
// flight at the crash twice. Right after the crash no message is missing
// from both mailboxes. The same with the mailboxes made durable every few
// messages, with outgoing rules that move or copy into another mailbox, a
// journal whose last record a crash cut short, and a disk that fills up
// while the journal is written.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "test_program_run.h"
#include "tests/support/DyingFs.h"
#include "transport/unitSendJournal.h"
#include "transport/unitSendMailSupport.h"

namespace rp::test {
namespace {

const char kUnsent[] = "/home/mail/Unsent.rvm";
const char kSentItems[] = "/home/mail/Sent Items.rvm";
const char kArchive[] = "/home/mail/Archive.rvm";
const char kWork[] = "/home/work";
constexpr int kMessages = 20;

std::string Subject(int i) {
  return "note " + std::to_string(100 + i);
}

class SendMailCrash : public ::testing::Test {
 protected:
  SendMailCrash() { smtps["smtp.test"] = &smtp; }

  // A home with the account and the messages queued in Unsent; with a
  // rule, the messages with an odd number go to Archive by it (moved or
  // copied).
  void Prepare(platform::MemFileSystem& mem, int rule_action = -1) {
    mem.CreateDirectory("/home");
    mem.CreateDirectory("/home/mail");
    mem.CreateDirectory("/home/att");
    if (rule_action >= 0) {
      TQDB e(mem, kWork);
      e.SetFileName(kArchive);
      e.SetFileName("");
    }
    ProgramRun run(mem, pops, smtps);
    auto& a = *run.settings->AccountsFile;
    a.WriteString("Work", "name", "Ann");
    a.WriteString("Work", "Email", "ann@example.org");
    a.WriteString("Work", "SMTPServer", "smtp.test");
    if (rule_action >= 0) {
      for (int i = 1; i < 10; i += 2) {
        cOutgoingRule r;
        r.Criteria = Subject(i);
        r.CriteriaType = 2;  // contains
        r.CriteriaField = 1;
        r.ActionType = rule_action;
        r.MoveDestination = kArchive;
        run.core->OutgoingRules().AddOutgoingRule(r);
      }
    }
    for (int i = 0; i < messages; ++i) {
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

  // The subject the server received last: the message in flight when the
  // run died ("" when none).
  std::string LastDelivered() const {
    if (smtp.delivered.empty()) return "";
    const std::string& data = smtp.delivered.back().data;
    const size_t at = data.find("Subject: ");
    return data.substr(at + 9, data.find("\r\n", at) - at - 9);
  }

  // Where message i ends up: Archive for a moved one; Archive and Sent
  // Items for a copied one.
  bool InArchive(int i, int rule_action) const { return rule_action >= 0 && i % 2 == 1 && i < 10; }
  bool InSent(int i, int rule_action) const {
    return !InArchive(i, rule_action) || rule_action == kOutActionCopy;
  }

  // Right after the crash nothing is missing; after the next send every
  // message is filed once and sent once, but for the one in flight at the
  // crash (in_flight), which may have been sent twice. No journal is left.
  void CheckRecovery(platform::MemFileSystem& mem, const std::string& where,
                     const std::string& in_flight = "", int rule_action = -1) {
    ProgramRun next(mem, pops, smtps);
    {
      const auto unsent = next.Shown(kUnsent);
      const auto sent = next.Shown(kSentItems);
      const auto archive = rule_action >= 0 ? next.Shown(kArchive) : std::multiset<std::string>();
      for (int i = 0; i < messages; ++i)
        EXPECT_GE(unsent.count(Subject(i)) + sent.count(Subject(i)) + archive.count(Subject(i)), 1u)
            << where << ": lost " << Subject(i);
    }
    // At the start of the program the journals are replayed: each message
    // is then either in Unsent or where it was filed, once.
    EXPECT_TRUE(next.sessions->RecoverSendJournals()) << where;
    {
      const auto unsent = next.Shown(kUnsent);
      const auto sent = next.Shown(kSentItems);
      const auto archive = rule_action >= 0 ? next.Shown(kArchive) : std::multiset<std::string>();
      for (int i = 0; i < messages; ++i) {
        const std::string s = Subject(i);
        const size_t filed = InSent(i, rule_action) ? sent.count(s) : archive.count(s);
        EXPECT_EQ(unsent.count(s) + filed, 1u) << where << ": " << s;
        if (rule_action == kOutActionCopy && InArchive(i, rule_action)) {
          EXPECT_EQ(archive.count(s), filed) << where << ": the copy of " << s;
        }
      }
    }
    next.Send();
    EXPECT_TRUE(next.host.errors.empty()) << where << ": " << next.host.errors.front();
    EXPECT_TRUE(next.Shown(kUnsent).empty()) << where;
    const auto sent = next.Shown(kSentItems);
    const auto archive = rule_action >= 0 ? next.Shown(kArchive) : std::multiset<std::string>();
    int twice = 0, in_sent = 0;
    const auto delivered = Deliveries();
    for (int i = 0; i < messages; ++i) {
      const std::string s = Subject(i);
      const bool to_sent = InSent(i, rule_action);
      in_sent += to_sent ? 1 : 0;
      EXPECT_EQ(sent.count(s), to_sent ? 1u : 0u) << where << ": " << s << " in Sent Items";
      EXPECT_EQ(archive.count(s), InArchive(i, rule_action) ? 1u : 0u)
          << where << ": " << s << " in Archive";
      const auto d = delivered.find(s);
      const int n = d == delivered.end() ? 0 : d->second;
      EXPECT_GE(n, 1) << where << ": " << s << " never sent";
      EXPECT_LE(n, 2) << where << ": " << s;
      if (n == 2) {
        ++twice;
        if (!in_flight.empty()) {
          EXPECT_EQ(s, in_flight) << where << ": sent twice, but not the one in flight";
        }
      }
    }
    EXPECT_LE(twice, 1) << where << ": messages sent twice";
    EXPECT_EQ(sent.size(), static_cast<size_t>(in_sent)) << where;
    EXPECT_TRUE(LeftoverSendJournals(mem, kWork).empty()) << where << ": a journal is left";
  }

  // Sends once to count the sync points and changes, then kills the send at
  // each of them (and fails the writes from each on) and checks the next
  // run.
  void CrashLoop(int batch, int rule_action) {
    long syncs = 0, changes = 0;
    {
      platform::MemFileSystem mem;
      Prepare(mem, rule_action);
      DyingFs disk(mem);
      ProgramRun run(disk, pops, smtps);
      run.sessions->SendJournalBatch = batch;
      const long s0 = disk.SyncPoints(), c0 = disk.Changes();
      run.Send();
      syncs = disk.SyncPoints() - s0;
      changes = disk.Changes() - c0;
      EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
      EXPECT_EQ(smtp.delivered.size(), static_cast<size_t>(messages));
    }
    // Each message is filed durably before the next one goes out.
    ASSERT_GE(syncs, messages);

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
        Prepare(mem, rule_action);
        std::string in_flight;
        if (c.fault == TFault::kWritesFail) {
          {
            ProgramRun run(mem, pops, smtps);
            run.sessions->SendJournalBatch = batch;
            mem.FailWritesAfter(k - 1);
            run.Send();
            in_flight = LastDelivered();
          }
          mem.ClearFaults();
        } else {
          {
            DyingFs disk(mem);
            ProgramRun run(disk, pops, smtps);
            run.sessions->SendJournalBatch = batch;
            if (c.fault == TFault::kKillAtSync)
              disk.DieAtSync(k);
            else
              disk.DieAtChange(k);
            try {
              run.Send();
            } catch (const platform::SimulatedCrash&) {
            }
            // The keys a rule's copy gets are drawn at random, and their
            // lengths can move the count of changes by a few at the end.
            ASSERT_TRUE(disk.Dead() || (rule_action >= 0 && k > c.points - 8)) << where;
            in_flight = LastDelivered();
          }
          mem.Crash();
        }
        CheckRecovery(mem, where, in_flight, rule_action);
        if (HasFailure()) return;  // one case's report is enough
      }
    }
  }

  // A journal as a crash after the server accepted every queued message
  // leaves it: one whole record a message, filed where filing(record, i)
  // says (its subject is Subject(i)). Unsent and the targets were not
  // written. Answers the journal's path.
  std::string LeaveJournal(platform::MemFileSystem& mem,
                           const std::function<void(cSendJournalRecord&, int)>& filing) {
    TQDB unsent(mem, kWork);
    unsent.SetFileName(kUnsent);
    std::vector<std::string> keys;
    unsent.GetKeys(keys);
    std::vector<cSendJournalRecord> records;
    for (const std::string& key : keys) {
      EXPECT_TRUE(unsent.FindKey(key));
      cSendJournalRecord r;
      r.SourcePath = kUnsent;
      r.SourceKey = key;
      r.SourceItem = unsent.GetItem();
      cDA3Message m;
      MessageFromStream(r.SourceItem, false, m);
      int i = 0;
      while (i < messages && Subject(i) != m.Subject) ++i;
      filing(r, i);
      records.push_back(std::move(r));
    }
    unsent.SetFileName("");
    cSendJournal journal(mem, kWork);
    for (const auto& r : records) journal.Append(r);
    return journal.Path();
  }

  static std::string All(const std::vector<std::string>& lines) {
    std::string a;
    for (const auto& l : lines) a += l + "\n";
    return a;
  }

  int messages = kMessages;

  std::map<std::string, FakePopServer*> pops;
  std::map<std::string, FakeSmtpServer*> smtps;
  FakeSmtpServer smtp;
};

TEST_F(SendMailCrash, AKillOrAFailingDiskAtAnyPointLosesNoMessageAndResendsAtMostOne) {
  CrashLoop(50, -1);
}

TEST_F(SendMailCrash, MailboxesMadeDurableEveryFewMessagesSurviveAKillAtAnyPoint) {
  messages = 8;
  CrashLoop(3, -1);
}

TEST_F(SendMailCrash, RuleDestinationsSurviveAKillAtAnyPoint) {
  messages = 5;
  for (int action : {kOutActionMove, kOutActionCopy}) {
    SCOPED_TRACE(action == kOutActionMove ? "move rule" : "copy rule");
    smtp.delivered.clear();
    CrashLoop(2, action);
    if (HasFailure()) return;
  }
}

// A journal as a crash leaves it: two whole records of messages the server
// accepted and the start of a third. The next send files the first two
// without sending them and sends the third (the one in flight) again.
TEST_F(SendMailCrash, JournalRecordCutShortIsIgnoredAndTheWholeOnesAreFiled) {
  messages = 4;
  platform::MemFileSystem mem;
  Prepare(mem);
  std::vector<cSendJournalRecord> records;
  {
    TQDB unsent(mem, kWork);
    unsent.SetFileName(kUnsent);
    std::vector<std::string> keys;
    unsent.GetKeys(keys);
    ASSERT_EQ(keys.size(), 4u);
    for (const std::string& key : keys) {
      ASSERT_TRUE(unsent.FindKey(key));
      cSendJournalRecord r;
      r.SourcePath = kUnsent;
      r.SourceKey = key;
      r.SourceItem = unsent.GetItem();
      r.Filings.push_back({kSentItems, key, true, {}});
      records.push_back(std::move(r));
    }
    unsent.SetFileName("");
  }
  std::string journal_path;
  {
    // Left by a dead process: no lock, no removal.
    cSendJournal journal(mem, kWork);
    journal_path = journal.Path();
    journal.Append(records[0]);
    journal.Append(records[1]);
    journal.Append(records[2]);
  }
  {
    auto f = mem.Open(journal_path, platform::OpenMode::kReadWrite);
    f->Truncate(f->Size() - 7);
    f->Sync();
  }
  ASSERT_EQ(ReadSendJournal(mem, journal_path).size(), 2u);
  auto subject = [](const std::string& item) {
    cDA3Message m;
    MessageFromStream(item, false, m);
    return m.Subject;
  };
  const std::string first = subject(records[0].SourceItem);
  const std::string second = subject(records[1].SourceItem);

  ProgramRun run(mem, pops, smtps);
  run.Send();
  EXPECT_TRUE(run.host.errors.empty()) << run.host.errors.front();
  const auto delivered = Deliveries();
  EXPECT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered.count(first), 0u) << "accepted before the crash, sent again";
  EXPECT_EQ(delivered.count(second), 0u) << "accepted before the crash, sent again";
  EXPECT_TRUE(run.Shown(kUnsent).empty());
  const auto sent = run.Shown(kSentItems);
  EXPECT_EQ(sent.size(), 4u);
  for (int i = 0; i < messages; ++i) EXPECT_EQ(sent.count(Subject(i)), 1u) << Subject(i);
  EXPECT_FALSE(mem.Exists(journal_path));
}

// A file system whose send journal runs out of space at its n-th record:
// half the record is written, then ENOSPC.
class JournalFullFs : public platform::FileSystem {
 public:
  JournalFullFs(platform::FileSystem& inner, int full_at) : in_(inner), full_at_(full_at) {}
  std::unique_ptr<platform::File> Open(const std::string& p, platform::OpenMode m,
                                       bool l) override {
    return in_.Open(p, m, l);
  }
  std::unique_ptr<platform::File> CreateTemp(const std::string& d, const std::string& p,
                                             const std::string& s, bool l) override {
    auto f = in_.CreateTemp(d, p, s, l);
    if (p != kSendJournalPrefix) return f;
    return std::make_unique<FullFile>(*this, std::move(f));
  }
  bool Exists(const std::string& p) override { return in_.Exists(p); }
  bool IsDirectory(const std::string& p) override { return in_.IsDirectory(p); }
  uint64_t FileSize(const std::string& p) override { return in_.FileSize(p); }
  void Remove(const std::string& p) override { in_.Remove(p); }
  void Rename(const std::string& f, const std::string& t) override { in_.Rename(f, t); }
  bool CreateDirectory(const std::string& p) override { return in_.CreateDirectory(p); }
  void RemoveDirectory(const std::string& p) override { in_.RemoveDirectory(p); }
  std::vector<platform::DirEntry> ListDirectory(const std::string& p) override {
    return in_.ListDirectory(p);
  }
  void SyncDirectory(const std::string& p) override { in_.SyncDirectory(p); }
  bool IsLocked(const std::string& p) override { return in_.IsLocked(p); }

 private:
  class FullFile : public platform::File {
   public:
    FullFile(JournalFullFs& fs, std::unique_ptr<platform::File> f) : fs_(fs), f_(std::move(f)) {}
    const std::string& path() const override { return f_->path(); }
    uint64_t Size() override { return f_->Size(); }
    size_t ReadAt(uint64_t o, void* b, size_t n) override { return f_->ReadAt(o, b, n); }
    void WriteAt(uint64_t o, const void* b, size_t n) override {
      // The first write is the header; records follow.
      if (writes_++ == fs_.full_at_) {
        f_->WriteAt(o, b, n / 2);
        throw platform::IoError("write", f_->path(), ENOSPC);
      }
      f_->WriteAt(o, b, n);
    }
    void Truncate(uint64_t s) override { f_->Truncate(s); }
    void Sync() override { f_->Sync(); }

   private:
    JournalFullFs& fs_;
    std::unique_ptr<platform::File> f_;
    int writes_ = 0;
  };

  platform::FileSystem& in_;
  int full_at_;
};

TEST_F(SendMailCrash, FullDiskWhileJournallingStopsTheSendAndLosesNothing) {
  messages = 6;
  platform::MemFileSystem mem;
  Prepare(mem);
  {
    JournalFullFs disk(mem, 3);
    ProgramRun run(disk, pops, smtps);
    run.sessions->SendJournalBatch = 2;
    run.Send();
    // The third message was accepted, its record did not fit: nothing more
    // went out and the error says so.
    EXPECT_EQ(smtp.delivered.size(), 3u);
    ASSERT_FALSE(run.host.errors.empty());
    const std::string all = [&] {
      std::string a;
      for (const auto& e : run.host.errors) a += e + "\n";
      return a;
    }();
    EXPECT_NE(all.find("Sending stopped: 4 message(s) left"), std::string::npos) << all;
    EXPECT_EQ(run.Shown(kUnsent).size(), 4u);
    EXPECT_EQ(run.Shown(kSentItems).size(), 2u);
  }
  const std::string in_flight = LastDelivered();
  mem.Crash();
  CheckRecovery(mem, "after the full disk", in_flight);
  EXPECT_EQ(Deliveries()[in_flight], 2);
}

// Where a journalled message is filed when its record's mailbox is gone
// (deleted or renamed since the crash), or asks for a password nobody gives:
// in Sent Items, as a sent message whose rule points to a missing mailbox;
// a copy rule's copy is not made. Each message is filed once, leaves
// Unsent, is not sent again, and the user is told once where it went.
TEST_F(SendMailCrash, ReplayFilesInSentItemsWhenTheRecordedMailboxIsGone) {
  const char kFolderBox[] = "/home/mail/Old.fld/Archive.rvm";
  const struct {
    const char* name;
    int action;          // kOutActionMove or kOutActionCopy
    const char* target;  // the rule's mailbox in the records
    bool protect;        // the target exists, with a password
    bool through_send;   // replayed by the send window, else at start
  } cases[] = {
      {"move, mailbox deleted, at start", kOutActionMove, kArchive, false, false},
      {"move, mailbox deleted, by the send", kOutActionMove, kArchive, false, true},
      {"copy, mailbox deleted, by the send", kOutActionCopy, kArchive, false, true},
      {"move, its folder deleted, at start", kOutActionMove, kFolderBox, false, false},
      {"move, mailbox protected, at start", kOutActionMove, kArchive, true, false},
      {"copy, mailbox protected, by the send", kOutActionCopy, kArchive, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages = 3;
    smtp.delivered.clear();
    platform::MemFileSystem mem;
    Prepare(mem);
    const std::string journal = LeaveJournal(mem, [&](cSendJournalRecord& r, int i) {
      if (i == 0) {
        r.Filings.push_back({kSentItems, r.SourceKey, true, {}});
      } else if (c.action == kOutActionMove) {
        r.Filings.push_back({c.target, r.SourceKey, true, {}});
      } else {
        r.Filings.push_back({c.target, r.SourceKey, false, r.SourceItem});
        r.Filings.push_back({kSentItems, r.SourceKey, true, {}});
      }
    });
    if (c.protect) {
      TQDB e(mem, kWork);
      e.SetPassword("secret");
      e.SetFileName(c.target);
      e.SetFileName("");
    }
    ProgramRun run(mem, pops, smtps);
    if (c.through_send) {
      run.Send();
    } else {
      EXPECT_TRUE(run.sessions->RecoverSendJournals()) << All(run.host.errors);
      run.Send();
    }
    EXPECT_TRUE(run.host.errors.empty()) << All(run.host.errors);
    EXPECT_TRUE(smtp.delivered.empty()) << "a message the server had accepted was sent again";
    EXPECT_TRUE(run.Shown(kUnsent).empty());
    const auto sent = run.Shown(kSentItems);
    EXPECT_EQ(sent.size(), 3u);
    for (int i = 0; i < messages; ++i) EXPECT_EQ(sent.count(Subject(i)), 1u) << Subject(i);
    EXPECT_FALSE(mem.Exists(journal));
    EXPECT_TRUE(LeftoverSendJournals(mem, kWork).empty());
    if (!c.protect) {
      EXPECT_FALSE(mem.Exists(c.target)) << "a deleted mailbox was made again";
    }
    // Told once, naming the mailbox the records named.
    int told = 0;
    for (const auto& b : run.dialogs.shown) {
      if (b.caption != kSendJournalNoticeCaption) continue;
      ++told;
      EXPECT_NE(b.text.find(c.target), std::string::npos) << b.text;
      EXPECT_NE(b.text.find("2 message(s)"), std::string::npos) << b.text;
      if (c.action == kOutActionMove) {
        EXPECT_NE(b.text.find(kSentItems), std::string::npos) << b.text;
      }
    }
    EXPECT_EQ(told, 1);
  }
}

// A queue mailbox or a Sent Items that is not in the folder tree at the
// replay (it could not be made at start): Sent Items is made as the program
// makes it, a missing Unsent has nothing to take out, and the replay ends.
TEST_F(SendMailCrash, ReplayMakesAMissingSentItemsAndSkipsAMissingUnsent) {
  for (const bool unsent_gone : {false, true}) {
    SCOPED_TRACE(unsent_gone ? "Unsent gone" : "Sent Items gone");
    messages = 2;
    platform::MemFileSystem mem;
    Prepare(mem);
    const std::string journal = LeaveJournal(mem, [&](cSendJournalRecord& r, int) {
      r.Filings.push_back({kSentItems, r.SourceKey, true, {}});
    });
    ProgramRun run(mem, pops, smtps);
    cMailNode* gone = unsent_gone ? run.tree->UnsentNode() : run.tree->SentItemsNode();
    ASSERT_NE(gone, nullptr);
    run.tree->RemoveNode(gone);
    mem.Remove(unsent_gone ? kUnsent : kSentItems);
    EXPECT_TRUE(run.sessions->RecoverSendJournals()) << All(run.host.errors);
    EXPECT_FALSE(mem.Exists(journal));
    ASSERT_NE(run.tree->FindNodeByPath(kSentItems), nullptr);
    const auto sent = run.Shown(kSentItems);
    EXPECT_EQ(sent.size(), 2u);
    for (int i = 0; i < messages; ++i) EXPECT_EQ(sent.count(Subject(i)), 1u) << Subject(i);
    EXPECT_TRUE(run.dialogs.shown.empty()) << All(run.dialogs.Lines());
  }
}

// A mailbox that cannot be written at the replay: nothing is lost, nothing
// is sent, the journal stays, and the error names the mailbox. Once the
// disk works, the next send files the messages without sending them.
TEST_F(SendMailCrash, ReplayIntoAnUnwritableMailboxFailsSafelyNamingIt) {
  for (const bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "Sent Items without write permission" : "every write failing");
    messages = 2;
    platform::MemFileSystem mem;
    Prepare(mem);
    const std::string journal = LeaveJournal(mem, [&](cSendJournalRecord& r, int) {
      r.Filings.push_back({kSentItems, r.SourceKey, true, {}});
    });
    {
      ProgramRun run(mem, pops, smtps);
      if (read_only)
        mem.SetReadOnlyFile(kSentItems, true);
      else
        mem.FailWritesAfter(0);
      EXPECT_FALSE(run.sessions->RecoverSendJournals());
      run.Send();
      mem.ClearFaults();
      mem.SetReadOnlyFile(kSentItems, false);
      EXPECT_TRUE(smtp.delivered.empty());
      ASSERT_FALSE(run.host.errors.empty());
      // Which mailbox failed first depends on the fault; the error names it.
      const std::string& error = run.host.errors.front();
      EXPECT_NE(error.find("The messages sent before the interruption could not be"),
                std::string::npos)
          << error;
      if (read_only) {
        EXPECT_NE(error.find(kSentItems), std::string::npos) << error;
      } else {
        EXPECT_TRUE(error.find(kSentItems) != std::string::npos ||
                    error.find(kUnsent) != std::string::npos)
            << error;
      }
      EXPECT_TRUE(mem.Exists(journal));
    }
    ProgramRun next(mem, pops, smtps);
    next.Send();
    EXPECT_TRUE(next.host.errors.empty()) << All(next.host.errors);
    EXPECT_TRUE(smtp.delivered.empty());
    EXPECT_TRUE(next.Shown(kUnsent).empty());
    EXPECT_EQ(next.Shown(kSentItems).size(), 2u);
    EXPECT_FALSE(mem.Exists(journal));
  }
}

// A record whose mailbox path leads out of the mail folder is refused: no
// file is made or written there, the other records are filed, and the
// journal is kept under another name, so that the send after the one that
// listed the error goes on.
TEST_F(SendMailCrash, JournalRecordOutsideTheMailFolderIsRefusedAndTheJournalKept) {
  const char* const outside[] = {"/home/mail/../Escaped.rvm", "/home/Escaped.rvm",
                                 "/home/mail/./Escaped.rvm"};
  for (const char* path : outside) {
    SCOPED_TRACE(path);
    messages = 2;
    smtp.delivered.clear();
    platform::MemFileSystem mem;
    Prepare(mem);
    const std::string journal = LeaveJournal(mem, [&](cSendJournalRecord& r, int i) {
      r.Filings.push_back({i == 0 ? std::string(kSentItems) : path, r.SourceKey, true, {}});
    });
    {
      ProgramRun run(mem, pops, smtps);
      run.Send();
      EXPECT_TRUE(smtp.delivered.empty()) << "sent although a record was refused";
      EXPECT_NE(All(run.host.errors).find(path), std::string::npos) << All(run.host.errors);
      EXPECT_FALSE(mem.Exists("/home/Escaped.rvm"));
      EXPECT_FALSE(mem.Exists("/home/mail/Escaped.rvm"));
      EXPECT_FALSE(mem.Exists(journal));
      EXPECT_TRUE(mem.Exists(journal + kRefusedSendJournalSuffix));
      EXPECT_EQ(run.Shown(kSentItems), std::multiset<std::string>{Subject(0)});
      EXPECT_EQ(run.Shown(kUnsent), std::multiset<std::string>{Subject(1)});
    }
    ProgramRun next(mem, pops, smtps);
    next.Send();
    EXPECT_TRUE(next.host.errors.empty()) << All(next.host.errors);
    EXPECT_EQ(Deliveries(), (std::map<std::string, int>{{Subject(1), 1}}));
    EXPECT_TRUE(mem.Exists(journal + kRefusedSendJournalSuffix));
  }
}

// A file system on which the send journals cannot be opened (no read
// permission).
class UnreadableJournalFs : public JournalFullFs {
 public:
  explicit UnreadableJournalFs(platform::FileSystem& inner) : JournalFullFs(inner, -1) {}
  std::unique_ptr<platform::File> Open(const std::string& p, platform::OpenMode m,
                                       bool l) override {
    if (platform::BaseName(p).rfind(kSendJournalPrefix, 0) == 0)
      throw platform::IoError("open", p, EACCES);
    return JournalFullFs::Open(p, m, l);
  }
};

// A journal that cannot be read may hold the only copy of a sent message:
// nothing is sent, it stays, and the error names it and says why.
TEST_F(SendMailCrash, UnreadableJournalStopsTheSendNamingIt) {
  messages = 2;
  platform::MemFileSystem mem;
  Prepare(mem);
  const std::string journal = LeaveJournal(mem, [&](cSendJournalRecord& r, int) {
    r.Filings.push_back({kSentItems, r.SourceKey, true, {}});
  });
  UnreadableJournalFs disk(mem);
  ProgramRun run(disk, pops, smtps);
  run.Send();
  EXPECT_TRUE(smtp.delivered.empty());
  const std::string all = All(run.host.errors);
  EXPECT_NE(all.find("The send journal " + journal + " could not be read"), std::string::npos)
      << all;
  EXPECT_NE(all.find("nothing is sent until it can be read"), std::string::npos) << all;
  EXPECT_TRUE(mem.Exists(journal));
  EXPECT_EQ(run.Shown(kUnsent).size(), 2u);
}

// A message the server accepted whose rule's mailbox could not be opened
// when it was filed: its record is in the journal, so it stays in Unsent
// only until the next send, which files it and does not send it again.
TEST_F(SendMailCrash, MessageSentButNotFiledIsFiledByTheNextSendNotSentAgain) {
  messages = 2;
  platform::MemFileSystem mem;
  Prepare(mem, kOutActionMove);  // Subject(1) is moved to Archive by a rule
  {
    ProgramRun run(mem, pops, smtps);
    // The file is there, but the tree lost it: it cannot be opened.
    run.tree->RemoveNode(run.tree->FindNodeByPath(kArchive));
    run.Send();
    const std::string all = All(run.host.errors);
    EXPECT_EQ(Deliveries()[Subject(1)], 1) << all;
    EXPECT_NE(all.find("Sent, but not filed: " + Subject(1)), std::string::npos) << all;
    EXPECT_NE(all.find("the next send, which files it"), std::string::npos) << all;
    EXPECT_EQ(run.Shown(kUnsent).count(Subject(1)), 1u);
  }
  ProgramRun next(mem, pops, smtps);
  next.Send();
  EXPECT_TRUE(next.host.errors.empty()) << All(next.host.errors);
  EXPECT_EQ(Deliveries(), (std::map<std::string, int>{{Subject(0), 1}, {Subject(1), 1}}));
  EXPECT_TRUE(next.Shown(kUnsent).empty());
  EXPECT_EQ(next.Shown(kArchive), std::multiset<std::string>{Subject(1)});
  EXPECT_EQ(next.Shown(kSentItems), std::multiset<std::string>{Subject(0)});
  EXPECT_TRUE(LeftoverSendJournals(mem, kWork).empty());
}

}  // namespace
}  // namespace rp::test
