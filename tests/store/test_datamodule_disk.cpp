// The access layer on the real disk: recovery between two crashed sessions' work
// files, and listing through a mapping of the work file.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "store/unitQDBDataModule.h"
#include "test_datamodule_support.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Two crashed sessions left work files of one mailbox behind: recovery
// takes the one whose index was made durable last and sets the other aside.
TEST(DataModuleRecoveryDiskTest, RecoveryTakesTheNewestWorkFile) {
  test::TempDir dir;
  auto& fs = platform::DefaultFileSystem();
  const std::string mail = dir.path() + "/mail/", home = dir.path() + "/home/";
  platform::CreateDirectories(fs, mail);
  platform::CreateDirectories(fs, home);
  cSettingsFiles settings;
  settings.fs = &fs;
  settings.HomeFolder = home;
  settings.OptionsFile = std::make_unique<platform::IniFile>(fs, home + "DA3_Options.ini");
  cMailTree tree(fs, mail, platform::WorkFolder(home));
  tree.BuildMailTree();
  const std::string inbox = mail + "Inbox.rvm";
  {
    // Both held the mailbox at once (as two processes could), so neither
    // took in the other's work file on opening.
    TQDB first(fs, platform::WorkFolder(home)), second(fs, platform::WorkFolder(home));
    first.SetFileName(inbox);
    second.SetFileName(inbox);
    for (auto [e, key] : {std::pair{&first, "DA3Message_1"}, std::pair{&second, "DA3Message_2"}}) {
      e->AddItem(MessageToStream(test::SampleMessage(key), platform::SystemClock()), key);
      e->FlushIndex();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    first.Abandon();  // as processes that die
    second.Abandon();
  }
  test::RecordingDialogs dialogs;
  TQDBDataModule dm(settings, platform::SystemClock(), tree, dialogs);
  EXPECT_EQ(dm.OrphanedWorkFiles(inbox).size(), 2u);
  EXPECT_EQ(dm.RecoverMailbox(inbox), TQDBDataModule::TRecoverResult::kRecovered);
  EXPECT_TRUE(dm.OrphanedWorkFiles(inbox).empty());
  EXPECT_EQ(fs.ListDirectory(QDBKeptFolder(platform::WorkFolder(home))).size(),
            2u);  // the older pair
  TQDB check(fs, platform::WorkFolder(home));
  check.SetReadOnly(true);
  check.SetFileName(inbox);
  std::vector<std::string> keys;
  check.GetKeys(keys);
  EXPECT_EQ(keys, std::vector<std::string>{"DA3Message_2"});
  check.SetFileName("");

  // Listing on the real disk reads the headers through a mapping of the
  // work file; a message added after opening is listed as well.
  test::RecordingView view;
  TQDBDataModule shown(settings, platform::SystemClock(), tree, dialogs, &view);
  ASSERT_TRUE(shown.OpenCurrentMailbox(inbox));
  shown.StoreMessage(inbox, test::SampleMessage("added"), "DA3Message_3");
  view.rows.clear();
  shown.ListCurrentMailbox();
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].Subject, "added");
  EXPECT_EQ(view.rows[1].Subject, "DA3Message_2");
  EXPECT_EQ(view.rows[1].FromTo, "Ann Example");
  EXPECT_EQ(view.status, "  A total of 2 messages, 2 unread.");
}

}  // namespace
}  // namespace rp
