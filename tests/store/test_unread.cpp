#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "store/unitTreeViewItemBolder.h"
#include "test_datamodule_support.h"

namespace rp {
namespace {

using test::kHome;
using test::kMail;

class UnreadTest : public ::testing::Test {
 protected:
  UnreadTest() {
    platform::CreateDirectories(mem, std::string(kMail));
    tree.BuildMailTree();
    other = tree.NewMailbox(tree.Root(), "Other");
    folder = tree.NewFolder(tree.Root(), "F");
    inner = tree.NewMailbox(folder, "Inner");
  }
  platform::MemFileSystem mem;
  cMailTree tree{mem, kMail, std::string(kHome) + "work"};
  platform::IniFile options{mem, std::string(kHome) + "DA3_Options.ini"};
  cMailNode* other;
  cMailNode* folder;
  cMailNode* inner;
};

TEST_F(UnreadTest, CountNeverGoesBelowZeroAndBoldFollowsIt) {
  AddUnread(tree, other, 2);
  EXPECT_TRUE(other->IsBold());
  AddUnread(tree, other, -5);
  EXPECT_EQ(other->Data, 0);
  EXPECT_FALSE(other->IsBold());
  // Folders and the root are never counted.
  AddUnread(tree, folder, 3);
  AddUnread(tree, tree.Root(), 3);
  EXPECT_FALSE(folder->IsBold());
  EXPECT_FALSE(tree.Root()->IsBold());
}

TEST_F(UnreadTest, ABoldNodeIsScrolledIntoViewWithItsParentsExpanded) {
  std::vector<cMailNode*> shown;
  tree.OnMakeVisible = [&](cMailNode* n) { shown.push_back(n); };
  folder->Expanded = false;
  MarkUnread(tree, tree.NodePath(inner));
  EXPECT_EQ(inner->Data, 1);
  EXPECT_TRUE(folder->Expanded);
  EXPECT_EQ(shown, std::vector<cMailNode*>{inner});
  MarkUnread(tree, "/home/mail/Nowhere.rvm");
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(UnreadTest, BoldMarksSurviveARestartAndStaleKeysAreDropped) {
  AddUnread(tree, tree.InboxNode(), 7);
  AddUnread(tree, inner, 1);
  options.WriteBool("BoldedFolders", "/home/mail/Deleted.rvm", true);
  cTreeViewItemBolder bolder(tree, options);
  bolder.SaveBoldedFolders();
  EXPECT_EQ(options.ReadSection("BoldedFolders"),
            (std::vector<std::string>{"/home/mail/Inbox.rvm", "/home/mail/F.FLD/Inner.rvm"}));
  EXPECT_EQ(options.ReadString("BoldedFolders", "/home/mail/Inbox.rvm", ""), "1");

  // Next run: a stale key is ignored at start-up and dropped at shut-down.
  options.WriteBool("BoldedFolders", "/home/mail/Deleted.rvm", true);
  platform::IniFile reread(mem, std::string(kHome) + "DA3_Options.ini");
  cMailTree next(mem, kMail, std::string(kHome) + "work");
  next.BuildMailTree();
  cTreeViewItemBolder bolder2(next, reread);
  bolder2.ApplyBoldedFolders();
  EXPECT_EQ(next.InboxNode()->Data, 1);
  EXPECT_EQ(next.FindNodeByPath("/home/mail/F.FLD/Inner.rvm")->Data, 1);
  EXPECT_EQ(next.FindNodeByPath("/home/mail/Other.rvm")->Data, 0);
  bolder2.SaveBoldedFolders();
  EXPECT_FALSE(reread.ValueExists("BoldedFolders", "/home/mail/Deleted.rvm"));
}

TEST_F(UnreadTest, NewMailCountsEachMessageOnlyInTheShownMailbox) {
  cTreeViewItemBolder bolder(tree, options);
  const std::string inbox = tree.NodePath(tree.InboxNode());
  const std::string other_path = tree.NodePath(other);
  bolder.ShownMailboxPath = [&] { return inbox; };
  bolder.BeginNewMailRun();
  for (int i = 0; i < 3; ++i) {
    bolder.NoteNewMail(inbox);
    bolder.NoteNewMail(other_path);
  }
  EXPECT_EQ(tree.InboxNode()->Data, 3);
  EXPECT_EQ(other->Data, 1);
  // A new run marks the other mailbox once more.
  bolder.BeginNewMailRun();
  bolder.NoteNewMail(other_path);
  bolder.NoteNewMail(other_path);
  EXPECT_EQ(other->Data, 2);
}

}  // namespace
}  // namespace rp
