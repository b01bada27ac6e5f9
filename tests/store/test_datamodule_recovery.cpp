// The access layer after a crash: the mailbox a killed run had open comes
// back with every message stored into it at the next opening, with no
// command typed; a window can ask first (OrphanedWorkFiles) and keep the
// work file aside on No (SetAsideWorkFiles), and RecoverMailbox still finds
// it later; RecoverMailbox never takes another mailbox's work file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "platform/Paths.h"
#include "store/unitQDBDataModule.h"
#include "test_datamodule_support.h"
#include "tests/support/DyingFs.h"

namespace rp {
namespace {

using test::kHome;
using test::kMail;
using test::SampleMessage;

const std::string kInbox = "/home/mail/Inbox.rvm";
const std::string kOther = "/home/mail/Other.rvm";

// One home on an in-memory disk, and the runs of the program over it.
class Runs : public ::testing::Test {
 protected:
  Runs() {
    platform::CreateDirectories(mem, std::string(kMail));
    Start();
    tree->NewMailbox(tree->Root(), "Other");
  }
  // A new run: settings, tree and access layer made afresh over the disk.
  void Start() {
    dm.reset();
    tree.reset();
    settings = std::make_unique<cSettingsFiles>();
    settings->fs = &mem;
    settings->HomeFolder = kHome;
    settings->MailFolder = kMail;
    settings->OptionsFile =
        std::make_unique<platform::IniFile>(mem, std::string(kHome) + "DA3_Options.ini");
    tree = std::make_unique<cMailTree>(mem, kMail, std::string(kHome) + "work");
    tree->BuildMailTree();
    view = test::RecordingView();
    dm =
        std::make_unique<TQDBDataModule>(*settings, platform::SystemClock(), *tree, dialogs, &view);
    recovered.clear();
    dm->WorkFileRecovered = [this](const std::string& path, const std::string&) {
      recovered.push_back(path);
    };
  }
  // The process is killed: nothing it did not sync survives, its files are
  // closed without being written back.
  void Kill() {
    mem.Crash();
    if (dm->CurrentEngine()) dm->CurrentEngine()->Abandon();
    Start();
  }
  std::vector<std::string> Subjects(const std::string& path) {
    std::vector<std::string> out;
    TQDB e(mem, std::string(kHome) + "work");
    e.SetReadOnly(true);
    e.SetFileName(path);
    ForEachMessageHeader(
        mem, e, [&](const std::string&, const cDA3Message& m) { out.push_back(m.Subject); });
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> ShownSubjects() {
    std::vector<std::string> out;
    for (const auto& r : view.rows) out.push_back(r.Subject);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
    std::sort(out.begin(), out.end());
    return out;
  }

  platform::MemFileSystem mem;
  std::unique_ptr<cSettingsFiles> settings;
  std::unique_ptr<cMailTree> tree;
  test::RecordingDialogs dialogs;
  test::RecordingView view;
  std::unique_ptr<TQDBDataModule> dm;
  std::vector<std::string> recovered;
};

// The fault as found: 100 messages filed into the shown Inbox, the program
// killed, started again: the Inbox showed none of them, and "recover"
// rebuilt it from the new run's empty work file.
TEST_F(Runs, TheShownInboxComesBackWithEveryMessageAfterAKill) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  for (int i = 0; i < 100; ++i)
    dm->StoreMessage(kInbox, SampleMessage("fetched " + std::to_string(i)), "");
  Kill();
  // A window could ask here.
  ASSERT_EQ(dm->OrphanedWorkFiles(kInbox).size(), 1u);
  EXPECT_TRUE(dm->OrphanedWorkFiles(kOther).empty());
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  EXPECT_EQ(ShownSubjects(), Numbered("fetched ", 0, 100));
  EXPECT_EQ(recovered, std::vector<std::string>{kInbox});
  EXPECT_FALSE(mem.Exists("/home/mail/Inbox (1).rvm"));
  EXPECT_FALSE(dm->HasOrphanedWorkFile(kInbox));
  // Nothing is left for "recover" to take: least of all this run's own
  // work file, which would rebuild the Inbox empty.
  EXPECT_EQ(dm->RecoverMailbox(kInbox), TQDBDataModule::TRecoverResult::kNothingToRecover);
  EXPECT_EQ(Subjects(kInbox), Numbered("fetched ", 0, 100));
}

// Flags rewritten in the shown mailbox and flushed survive a kill; the
// file itself was never written in between.
TEST_F(Runs, RewrittenFlagsFlushedBeforeAKillAreKept) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  const std::string a = dm->StoreMessage(kInbox, SampleMessage("a"), "");
  const std::string b = dm->StoreMessage(kInbox, SampleMessage("b"), "");
  dm->CloseCurrentMailbox();
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  for (const std::string& key : {a, b}) {
    cDA3Message m;
    ASSERT_TRUE(dm->LoadMessage(key, "", m, true));
    m.Read = true;
    dm->RewriteMessage(m, key);
  }
  dm->FlushCurrentMailbox();
  Kill();
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  for (const std::string& key : {a, b}) {
    cDA3Message m;
    ASSERT_TRUE(dm->LoadMessage(key, "", m, true));
    EXPECT_TRUE(m.Read) << key;
  }
  EXPECT_EQ(recovered, std::vector<std::string>{kInbox});
}

TEST_F(Runs, CrashRestartAndCrashAgainKeepsBothRunsMessages) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  for (int i = 0; i < 3; ++i)
    dm->StoreMessage(kInbox, SampleMessage("first " + std::to_string(i)), "");
  dm->StoreMessage(kOther, SampleMessage("other"), "");
  Kill();
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  for (int i = 0; i < 2; ++i)
    dm->StoreMessage(kInbox, SampleMessage("second " + std::to_string(i)), "");
  Kill();
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  std::vector<std::string> want = Numbered("first ", 0, 3);
  for (const auto& s : Numbered("second ", 0, 2)) want.push_back(s);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ShownSubjects(), want);
  dm->CloseCurrentMailbox();
  EXPECT_EQ(Subjects(kOther), std::vector<std::string>{"other"});
  EXPECT_TRUE(mem.ListDirectory("/home/work").empty());
}

// The crash-recovery question answered No: the work file goes into the
// kept folder, the mailbox opens as it was last closed, and an explicit
// recovery later still finds the work file and keeps the mailbox of the
// meantime as a backup.
TEST_F(Runs, AWorkFileSetAsideIsKeptAndRecoverableLater) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->StoreMessage(kInbox, SampleMessage("crashed 1"), "");
  dm->StoreMessage(kInbox, SampleMessage("crashed 2"), "");
  Kill();
  ASSERT_TRUE(dm->HasOrphanedWorkFile(kInbox));
  const auto kept = dm->SetAsideWorkFiles(kInbox);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(mem.Exists(kept[0]));
  EXPECT_EQ(platform::DirName(kept[0]), "/home/work/kept");
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  EXPECT_TRUE(view.rows.empty());
  EXPECT_TRUE(recovered.empty());
  dm->StoreMessage(kInbox, SampleMessage("meanwhile"), "");
  dm->CloseCurrentMailbox();
  EXPECT_TRUE(mem.Exists(kept[0]));  // a clean run leaves it alone
  std::string backup;
  EXPECT_EQ(dm->RecoverMailbox(kInbox, &backup), TQDBDataModule::TRecoverResult::kRecovered);
  EXPECT_EQ(Subjects(kInbox), (std::vector<std::string>{"crashed 1", "crashed 2"}));
  EXPECT_EQ(backup, "/home/mail/Inbox (1).rvm");
  EXPECT_EQ(Subjects(backup), std::vector<std::string>{"meanwhile"});
  EXPECT_FALSE(mem.Exists(kept[0]));
}

// Two runs held the Inbox at once and died: the one that only opened it
// wrote its index last, but "recover" takes the one holding messages.
TEST_F(Runs, RecoverNeverTakesAnEmptyNewerWorkFileOverAFullerOlderOne) {
  TQDB fuller(mem, std::string(kHome) + "work"), empty(mem, std::string(kHome) + "work");
  fuller.SetFileName(kInbox);
  empty.SetFileName(kInbox);
  for (int i = 0; i < 4; ++i)
    fuller.AddItem(
        MessageToStream(SampleMessage("kept " + std::to_string(i)), platform::SystemClock()),
        "DA3Message_" + std::to_string(i));
  fuller.FlushIndex();
  const std::string want = fuller.DataWorkFile();
  fuller.Abandon();
  empty.Pack();  // its unchanged index is written after the other's
  empty.Abandon();
  EXPECT_EQ(dm->NewestWorkFile(kInbox), want);
  EXPECT_EQ(dm->RecoverMailbox(kInbox), TQDBDataModule::TRecoverResult::kRecovered);
  EXPECT_EQ(Subjects(kInbox), Numbered("kept ", 0, 4));
}

TEST_F(Runs, RecoverTakesOnlyAWorkFileOfItsOwnMailbox) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  dm->StoreMessage(kOther, SampleMessage("other's"), "");
  Kill();
  test::WriteMailbox(mem, kInbox, {{"DA3Message_1", SampleMessage("inbox's")}});
  EXPECT_EQ(dm->NewestWorkFile(kInbox), "");
  EXPECT_EQ(dm->RecoverMailbox(kInbox), TQDBDataModule::TRecoverResult::kNothingToRecover);
  EXPECT_EQ(Subjects(kInbox), std::vector<std::string>{"inbox's"});
  EXPECT_FALSE(mem.Exists("/home/mail/Inbox (1).rvm"));
  EXPECT_EQ(dm->RecoverMailbox(kOther), TQDBDataModule::TRecoverResult::kRecovered);
  EXPECT_EQ(Subjects(kOther), std::vector<std::string>{"other's"});
}

// Emptying a mailbox whose work file a crash left keeps that work file
// aside: the emptied messages must not come back at the next opening.
TEST_F(Runs, EmptyingAMailboxKeepsALeftWorkFileAside) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  dm->StoreMessage(kOther, SampleMessage("trash"), "");
  Kill();
  dm->EmptyMailbox(kOther);
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  EXPECT_EQ(dm->CurrentEngine()->Count(), 0);
  dm->CloseCurrentMailbox();
  EXPECT_EQ(mem.ListDirectory("/home/work/kept").size(), 2u);
}

// A mailbox renamed, moved or deleted in the tree before its work file
// was taken in: the work file follows it, or goes into the kept folder.
TEST_F(Runs, WorkFilesFollowTheirMailboxThroughTheTree) {
  tree->NewFolder(tree->Root(), "Jobs");
  for (const char* box : {"Renamed", "Moved", "Gone"}) tree->NewMailbox(tree->Root(), box);
  const std::string renamed = "/home/mail/Renamed.rvm", moved = "/home/mail/Moved.rvm";
  for (const std::string& path : {renamed, moved, std::string("/home/mail/Gone.rvm")}) {
    ASSERT_TRUE(dm->OpenCurrentMailbox(path));
    dm->StoreMessage(path, SampleMessage("in " + platform::BaseName(path)), "");
    Kill();
  }
  tree->RenameMailbox(tree->FindNodeByPath(renamed), "Kept");
  tree->MoveTreeNode(tree->FindNodeByPath(moved), tree->FindNodeByPath("/home/mail/Jobs.FLD/"));
  tree->RenameFolder(tree->FindNodeByPath("/home/mail/Jobs.FLD/"), "Work");
  tree->DeleteMailbox(tree->FindNodeByPath("/home/mail/Gone.rvm"));
  tree->NewMailbox(tree->Root(), "Renamed");  // the old name, new and empty
  tree->NewMailbox(tree->Root(), "Gone");
  EXPECT_TRUE(Subjects(renamed).empty());
  EXPECT_TRUE(Subjects("/home/mail/Gone.rvm").empty());
  for (const std::string& path : {renamed, std::string("/home/mail/Gone.rvm")}) {
    ASSERT_TRUE(dm->OpenCurrentMailbox(path));
    EXPECT_EQ(dm->CurrentEngine()->Count(), 0) << path;
  }
  ASSERT_TRUE(dm->OpenCurrentMailbox("/home/mail/Kept.rvm"));
  EXPECT_EQ(dm->CurrentEngine()->Count(), 1);
  ASSERT_TRUE(dm->OpenCurrentMailbox("/home/mail/Work.FLD/Moved.rvm"));
  EXPECT_EQ(dm->CurrentEngine()->Count(), 1);
  dm->CloseCurrentMailbox();
  // The deleted mailbox's work file is kept, never deleted.
  EXPECT_EQ(mem.ListDirectory("/home/work/kept").size(), 2u);
}

// Storing into the shown mailbox and into another one, killed at every
// sync point in turn: the next run, opening each mailbox, shows every
// message whose storing had returned.
TEST(DataModuleCrashLoop, EveryStoredMessageIsBackAfterAKillAtAnySyncPoint) {
  bool completed = false;
  for (long k = 1; !completed && k < 400; ++k) {
    platform::MemFileSystem mem;
    // The access layer swallows some errors (a failed opening answers
    // false): the dying disk makes sure nothing after the kill lands.
    test::DyingFs disk(mem);
    platform::CreateDirectories(mem, std::string(kMail));
    auto settings = [&](platform::FileSystem& fs) {
      auto s = std::make_unique<cSettingsFiles>();
      s->fs = &fs;
      s->HomeFolder = kHome;
      s->OptionsFile =
          std::make_unique<platform::IniFile>(fs, std::string(kHome) + "DA3_Options.ini");
      return s;
    };
    test::RecordingDialogs dialogs;
    std::set<std::string> stored;
    {
      auto run = settings(disk);
      cMailTree tree(disk, kMail, std::string(kHome) + "work");
      tree.BuildMailTree();
      tree.NewMailbox(tree.Root(), "Other");
      TQDBDataModule dm(*run, platform::SystemClock(), tree, dialogs);
      disk.DieAtSync(k);
      try {
        dm.OpenCurrentMailbox(kInbox);
        for (int i = 0; i < 3; ++i) {
          const std::string a = "inbox " + std::to_string(i), b = "other " + std::to_string(i);
          dm.StoreMessage(kInbox, SampleMessage(a), "");
          stored.insert(a);
          dm.StoreMessage(kOther, SampleMessage(b), "");
          stored.insert(b);
        }
        completed = !disk.Dead();
      } catch (const platform::SimulatedCrash&) {
      }
      if (dm.CurrentEngine()) dm.CurrentEngine()->Abandon();
    }
    mem.Crash();
    auto run = settings(mem);
    cMailTree tree(mem, kMail, std::string(kHome) + "work");
    tree.BuildMailTree();
    TQDBDataModule next(*run, platform::SystemClock(), tree, dialogs);
    std::set<std::string> found;
    for (const std::string& box : {kInbox, kOther}) {
      if (!tree.FindNodeByPath(box)) continue;  // killed before it was made
      ASSERT_TRUE(next.OpenCurrentMailbox(box))
          << "crash at sync " << k << ": " << next.LastOpenError();
      ForEachMessageHeader(
          mem, *next.CurrentEngine(),
          [&](const std::string&, const cDA3Message& m) { found.insert(m.Subject); });
      next.CloseCurrentMailbox();
    }
    for (const auto& s : stored)
      EXPECT_TRUE(found.count(s)) << "crash at sync " << k << ": lost " << s;
    EXPECT_TRUE(next.OrphanedWorkFiles(kInbox).empty() && next.OrphanedWorkFiles(kOther).empty())
        << "crash at sync " << k;
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace rp
