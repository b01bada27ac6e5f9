// A move between mailboxes through the access layer, crashed part way.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "store/unitQDBDataModule.h"
#include "test_datamodule_support.h"

namespace rp {
namespace {

// Two mailboxes of a fresh home on a file system in memory, and an access
// layer over them (made anew after each crash).
struct CrashWorld {
  const std::string src = "/home/mail/Inbox.rvm", dst = "/home/mail/Other.rvm";
  platform::MemFileSystem mem;
  cSettingsFiles settings;
  std::unique_ptr<cMailTree> tree;
  test::RecordingDialogs dialogs;
  CrashWorld() {
    platform::CreateDirectories(mem, std::string(test::kMail));
    settings.fs = &mem;
    settings.HomeFolder = test::kHome;
    settings.OptionsFile =
        std::make_unique<platform::IniFile>(mem, std::string(test::kHome) + "DA3_Options.ini");
    tree = std::make_unique<cMailTree>(mem, test::kMail, std::string(test::kHome) + "work");
    tree->BuildMailTree();
    tree->NewMailbox(tree->Root(), "Other");
  }
  std::unique_ptr<TQDBDataModule> Data() {
    return std::make_unique<TQDBDataModule>(settings, platform::SystemClock(), *tree, dialogs);
  }
};

// A move between two mailboxes, crashed at every sync point in turn: the
// message is always in the source or the target (or both), and both
// mailbox files still open.
TEST(DataModuleCrashTest, AMoveCrashedAtAnySyncPointNeverLosesTheMessage) {
  bool completed = false;
  long crashes = 0;
  for (long k = 1; !completed && k < 200; ++k) {
    CrashWorld w;
    const std::string &src = w.src, &dst = w.dst;
    test::WriteMailbox(w.mem, src, {{"DA3Message_1", test::SampleMessage("precious")}});
    test::WriteMailbox(w.mem, dst, {{"DA3Message_1", test::SampleMessage("resident").WithRead()}});
    {
      auto dm = w.Data();
      w.mem.CrashAtSync(k);
      try {
        dm->TransferMessage(src, "DA3Message_1", nullptr, true, nullptr, dst);
        completed = true;
      } catch (const platform::SimulatedCrash&) {
        ++crashes;
      }
    }
    w.mem.Crash();
    const auto in_src = test::MailboxKeys(w.mem, src);
    const auto in_dst = test::MailboxKeys(w.mem, dst);
    ASSERT_GE(in_dst.size(), 1u) << "crash at sync " << k;  // the resident message
    EXPECT_TRUE(in_src.size() == 1 || in_dst.size() == 2) << "message lost at sync " << k;
    if (completed) {
      EXPECT_TRUE(in_src.empty());
      EXPECT_EQ(in_dst.size(), 2u);
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GE(crashes, 4);  // opening, writing and closing both mailboxes sync
}

// A move of several messages into a mailbox nobody has open (appended in
// place), stopped at every write, sync, rename and removal of the run, with
// either what was synced or everything written surviving: the target
// holds all of the moved messages or none of them; when it holds none the
// source still has them all, when the source lost one the target has it.
TEST(DataModuleCrashTest, AMoveAppendedInPlaceStoppedAtAnyStepIsAllOrNothing) {
  for (auto keeps : {platform::MemFileSystem::CrashKeeps::kSyncedOnly,
                     platform::MemFileSystem::CrashKeeps::kEverything}) {
    bool completed = false;
    int stops = 0;
    for (long k = 1; !completed && k < 300; ++k) {
      CrashWorld w;
      std::vector<std::pair<std::string, cDA3Message>> moving;
      std::vector<std::string> keys;
      for (int i = 1; i <= 3; ++i) {
        keys.push_back("DA3Message_" + std::to_string(i));
        moving.push_back({keys.back(), test::SampleMessage("moving " + std::to_string(i))});
      }
      test::WriteMailbox(w.mem, w.src, moving);
      test::WriteMailbox(w.mem, w.dst,
                         {{"DA3Message_1", test::SampleMessage("resident").WithRead()}});
      {
        auto dm = w.Data();
        w.mem.StopAtStep(k);
        try {
          dm->TransferMessages(w.src, keys, true, w.dst);
          completed = true;
        } catch (const platform::SimulatedCrash&) {
          ++stops;
        }
      }
      w.mem.Crash(keeps);
      SCOPED_TRACE("stop at step " + std::to_string(k));
      const auto in_src = test::MailboxKeys(w.mem, w.src);
      const auto in_dst = test::MailboxKeys(w.mem, w.dst);
      ASSERT_TRUE(in_dst.size() == 1 || in_dst.size() == 4) << in_dst.size();
      if (in_dst.size() == 1) {
        EXPECT_EQ(in_src.size(), 3u);
      }
      if (completed) {
        EXPECT_TRUE(in_src.empty());
      }
      // Every note was undone by the opening above.
      EXPECT_FALSE(w.mem.Exists(QDBAppendNotePath(std::string(test::kHome) + "work", w.dst)));
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(stops, 10);
  }
}

// Queueing a message into Unsent nobody has open, stopped at every step:
// Unsent holds the message whole or is exactly as it was.
TEST(DataModuleCrashTest, QueueingStoppedAtAnyStepAddsTheMessageWholeOrNot) {
  bool completed = false;
  for (long k = 1; !completed && k < 200; ++k) {
    CrashWorld w;
    const std::string unsent = w.tree->NodePath(w.tree->UnsentNode());
    test::WriteMailbox(w.mem, unsent, {{"DA3Message_7", test::SampleMessage("waiting")}});
    const std::string before = w.mem.GetFile(unsent);
    {
      auto dm = w.Data();
      w.mem.StopAtStep(k);
      try {
        dm->StoreMessage(unsent, test::SampleMessage("queued"), "");
        completed = true;
      } catch (const platform::SimulatedCrash&) {
      }
    }
    w.mem.Crash();
    const auto keys = test::MailboxKeys(w.mem, unsent);
    ASSERT_TRUE(keys.size() == 1 || keys.size() == 2) << "stop at step " << k;
    if (keys.size() == 1) {
      EXPECT_EQ(w.mem.GetFile(unsent), before) << "stop at step " << k;
    }
    if (completed) {
      EXPECT_EQ(keys.size(), 2u);
    }
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace rp
