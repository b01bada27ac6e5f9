// A move between mailboxes through the access layer, crashed part way.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "store/unitQDBDataModule.h"
#include "test_datamodule_support.h"

namespace rp {
namespace {

// A move between two mailboxes, crashed at every sync point in turn: the
// message is always in the source or the target (or both), and both
// mailbox files still open.
TEST(DataModuleCrashTest, AMoveCrashedAtAnySyncPointNeverLosesTheMessage) {
  const std::string src = "/home/mail/Inbox.rvm", dst = "/home/mail/Other.rvm";
  bool completed = false;
  long crashes = 0;
  for (long k = 1; !completed && k < 200; ++k) {
    platform::MemFileSystem mem;
    platform::CreateDirectories(mem, std::string(test::kMail));
    cSettingsFiles settings;
    settings.fs = &mem;
    settings.HomeFolder = test::kHome;
    settings.OptionsFile =
        std::make_unique<platform::IniFile>(mem, std::string(test::kHome) + "DA3_Options.ini");
    cMailTree tree(mem, test::kMail, std::string(test::kHome) + "work");
    tree.BuildMailTree();
    tree.NewMailbox(tree.Root(), "Other");
    test::WriteMailbox(mem, src, {{"DA3Message_1", test::SampleMessage("precious")}});
    test::WriteMailbox(mem, dst, {{"DA3Message_1", test::SampleMessage("resident").WithRead()}});
    test::RecordingDialogs dialogs;
    {
      TQDBDataModule dm(settings, platform::SystemClock(), tree, dialogs);
      mem.CrashAtSync(k);
      try {
        dm.TransferMessage(src, "DA3Message_1", nullptr, true, nullptr, dst);
        completed = true;
      } catch (const platform::SimulatedCrash&) {
        ++crashes;
      }
    }
    mem.Crash();
    const auto in_src = test::MailboxKeys(mem, src);
    const auto in_dst = test::MailboxKeys(mem, dst);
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

}  // namespace
}  // namespace rp
