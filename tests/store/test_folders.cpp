/*
 * Tests the mail folder tree built from a MemFileSystem through RefusingFs: the five default
 * mailboxes, path forms, sibling order, and creating, deleting, renaming and moving mailboxes and
 * folders. Each test calls Build after the fixture has made the mail folder, then checks both the
 * tree and the files in mem directly. Refuse sets on fs make chosen removes or renames fail, so
 * the tests can show the tree keeps the node and the disk keeps the file. Children renders each
 * child as "Kind:Caption", where 0 to 4 are the defaults, 5 is a mailbox and 7 is a folder.
 */
#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "store/unitFoldersSupport.h"
#include "test_datamodule_support.h"

namespace rp {
namespace {

using test::kHome;
using test::kMail;

class FolderTreeTest : public ::testing::Test {
 protected:
  FolderTreeTest() { platform::CreateDirectories(mem, std::string(kMail)); }
  // Each call replaces any earlier tree with one read fresh from the disk through fs.
  cMailTree& Build() {
    tree = std::make_unique<cMailTree>(fs, kMail, std::string(kHome) + "work");
    tree->BuildMailTree();
    return *tree;
  }
  std::vector<std::string> Children(cMailNode* n) {
    std::vector<std::string> out;
    for (auto& c : n->Children) out.push_back(std::to_string(c->Kind) + ":" + c->Caption);
    return out;
  }
  platform::MemFileSystem mem;
  // The tree goes through fs so refusals reach it, while the tests read mem directly to see what
  // the disk really holds.
  test::RefusingFs fs{mem};
  test::RecordingDialogs dialogs;
  std::unique_ptr<cMailTree> tree;
};

TEST_F(FolderTreeTest, FirstStartMakesTheFiveDefaultMailboxesEmpty) {
  cMailTree& t = Build();
  EXPECT_EQ(t.Root()->Caption, "Ravenpost Mail");
  EXPECT_EQ(t.Root()->Kind, kNodeRoot);
  // The defaults appear in kind order 0 to 4, each at kMail plus its name plus ".rvm", and each
  // starts empty.
  EXPECT_EQ(Children(t.Root()), (std::vector<std::string>{"0:Inbox", "1:Unsent", "2:Sent Items",
                                                          "3:Unfinished", "4:Trash"}));
  for (int k = 0; k < 5; ++k) {
    ASSERT_NE(t.DefaultNode(k), nullptr);
    EXPECT_EQ(t.DefaultNode(k)->Kind, k);
    const std::string path = std::string(kMail) + kDefaultMailboxNames[k] + ".rvm";
    EXPECT_EQ(t.NodePath(t.DefaultNode(k)), path);
    EXPECT_TRUE(test::MailboxKeys(fs, path).empty());
  }
}

TEST_F(FolderTreeTest, LowerCaseInboxAndInboxInsideAFolderAreOrdinaryMailboxes) {
  test::WriteMailbox(fs, std::string(kMail) + "inbox.rvm",
                     {{"DA3Message_1", test::SampleMessage("a")}});
  mem.CreateDirectory(std::string(kMail) + "Jobs.FLD");
  test::WriteMailbox(fs, std::string(kMail) + "Jobs.FLD/Inbox.rvm", {});
  cMailTree& t = Build();
  // Only an exact "Inbox.rvm" at the mail root counts as the default: "inbox.rvm" becomes kind 5,
  // and the Inbox inside Jobs.FLD is an ordinary mailbox under folder Jobs, kind 7.
  EXPECT_EQ(Children(t.Root()),
            (std::vector<std::string>{"0:Inbox", "1:Unsent", "2:Sent Items", "3:Unfinished",
                                      "4:Trash", "5:inbox", "7:Jobs"}));
  EXPECT_EQ(t.NodePath(t.InboxNode()), std::string(kMail) + "Inbox.rvm");
  cMailNode* jobs = t.FindNodeByPath(std::string(kMail) + "Jobs.FLD/");
  ASSERT_NE(jobs, nullptr);
  EXPECT_EQ(Children(jobs), (std::vector<std::string>{"5:Inbox"}));
  // The lower-case file keeps its message.
  EXPECT_EQ(test::MailboxKeys(fs, std::string(kMail) + "inbox.rvm").size(), 1u);
}

TEST_F(FolderTreeTest, NodePathForms) {
  cMailTree& t = Build();
  cMailNode* jobs = t.NewFolder(t.Root(), "Jobs");
  cMailNode* clients = t.NewFolder(jobs, "Clients");
  cMailNode* work = t.NewMailbox(clients, "Work");
  // Folder paths end in ".FLD/" and mailbox paths in ".rvm", and FindNodeByPath must give back the
  // same node for each of these forms.
  struct Case {
    const cMailNode* node;
    std::string path;
  } cases[] = {
      {t.Root(), "/home/mail/"},
      {jobs, "/home/mail/Jobs.FLD/"},
      {clients, "/home/mail/Jobs.FLD/Clients.FLD/"},
      {work, "/home/mail/Jobs.FLD/Clients.FLD/Work.rvm"},
      {t.TrashNode(), "/home/mail/Trash.rvm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.NodePath(c.node), c.path);
    EXPECT_EQ(t.FindNodeByPath(c.path), c.node) << c.path;
  }
  EXPECT_TRUE(mem.IsDirectory("/home/mail/Jobs.FLD/Clients.FLD"));
  EXPECT_TRUE(mem.Exists("/home/mail/Jobs.FLD/Clients.FLD/Work.rvm"));
  // FolderOf gives a mailbox's parent folder, but a folder or the root itself.
  EXPECT_EQ(cMailTree::FolderOf(work), clients);
  EXPECT_EQ(cMailTree::FolderOf(clients), clients);
  EXPECT_EQ(cMailTree::FolderOf(t.Root()), t.Root());
  // Paths are compared exactly.
  EXPECT_EQ(t.FindNodeByPath("/home/mail/jobs.FLD/Clients.FLD/Work.rvm"), nullptr);
  EXPECT_EQ(t.FindNodeByPath("/home/mail/inbox.rvm"), nullptr);
  // Reading the disk again gives the same tree.
  cMailTree again(fs, kMail, std::string(kHome) + "work");
  again.BuildMailTree();
  EXPECT_NE(again.FindNodeByPath("/home/mail/Jobs.FLD/Clients.FLD/Work.rvm"), nullptr);
}

TEST_F(FolderTreeTest, SiblingsSortDefaultsFirstThenMailboxesIgnoringCaseThenFolders) {
  cMailTree& t = Build();
  t.NewFolder(t.Root(), "Alpha");
  t.NewMailbox(t.Root(), "zeta");
  t.NewMailbox(t.Root(), "Beta");
  t.NewMailbox(t.Root(), "alpha");
  // The defaults come first in kind order, then mailboxes with case ignored ("alpha", "Beta",
  // "zeta"), then folders, so folder "Alpha" comes after mailbox "zeta".
  EXPECT_EQ(Children(t.Root()),
            (std::vector<std::string>{"0:Inbox", "1:Unsent", "2:Sent Items", "3:Unfinished",
                                      "4:Trash", "5:alpha", "5:Beta", "5:zeta", "7:Alpha"}));
}

TEST_F(FolderTreeTest, NewMailboxOverAnExistingOneKeepsItsMessagesAndAddsASecondNode) {
  cMailTree& t = Build();
  t.NewMailbox(t.Root(), "Keep");
  test::WriteMailbox(fs, std::string(kMail) + "Keep.rvm",
                     {{"DA3Message_7", test::SampleMessage("x")}});
  // Making a mailbox again over an existing file leaves DA3Message_7 in it and puts a second
  // "Keep" node under the root.
  t.NewMailbox(t.Root(), "Keep");
  EXPECT_EQ(test::MailboxKeys(fs, std::string(kMail) + "Keep.rvm"),
            std::vector<std::string>{"DA3Message_7"});
  int nodes = 0;
  for (auto& c : t.Root()->Children) nodes += c->Caption == "Keep";
  EXPECT_EQ(nodes, 2);
}

TEST_F(FolderTreeTest, NewFolderOverAnExistingOneIsRefused) {
  cMailTree& t = Build();
  cMailNode* f = t.NewFolder(t.Root(), "F");
  t.NewMailbox(f, "Inside");
  const size_t before = t.Root()->Children.size();
  // Unlike mailboxes, a second folder of the same name throws; the child count and the existing
  // folder's contents stay as they were.
  EXPECT_THROW(t.NewFolder(t.Root(), "F"), EFolderError);
  EXPECT_EQ(t.Root()->Children.size(), before);
  EXPECT_TRUE(mem.Exists("/home/mail/F.FLD/Inside.rvm"));
}

TEST_F(FolderTreeTest, UnusableNamesAreRefusedBeforeAnythingIsMade) {
  cMailTree& t = Build();
  // Each of these names is refused by both calls, and the tree gains no child from any of them.
  for (const std::string name : {"", ".", "..", "a/b"}) {
    const size_t before = t.Root()->Children.size();
    EXPECT_THROW(t.NewMailbox(t.Root(), name), EFolderError) << name;
    EXPECT_THROW(t.NewFolder(t.Root(), name), EFolderError) << name;
    EXPECT_EQ(t.Root()->Children.size(), before);
  }
}

TEST_F(FolderTreeTest, DeletingAFolderWithASubfolderKeepsTheSubfolderAndSaysSo) {
  cMailTree& t = Build();
  cMailNode* a = t.NewFolder(t.Root(), "A");
  t.NewMailbox(a, "M1");
  t.NewMailbox(a, "M2");
  cMailNode* sub = t.NewFolder(a, "Sub");
  t.NewMailbox(sub, "Deep");
  // M1 and M2 are deleted but Sub keeps Deep, so the directory stays on disk; DeleteFolder still
  // answers true, drops the node, and shows one warning.
  EXPECT_TRUE(t.DeleteFolder(a, &dialogs));
  EXPECT_FALSE(mem.Exists("/home/mail/A.FLD/M1.rvm"));
  EXPECT_FALSE(mem.Exists("/home/mail/A.FLD/M2.rvm"));
  EXPECT_TRUE(mem.Exists("/home/mail/A.FLD/Sub.FLD/Deep.rvm"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "Error");
  EXPECT_EQ(dialogs.shown[0].text, kFolderNotRemovedText);
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(t.FindNodeByPath("/home/mail/A.FLD/"), nullptr);
  // It comes back, with its subfolder, when the tree is read again.
  t.BuildMailTree();
  EXPECT_NE(t.FindNodeByPath("/home/mail/A.FLD/Sub.FLD/Deep.rvm"), nullptr);
}

TEST_F(FolderTreeTest, DeletingAnEmptiedFolderRemovesItsDirectorySilently) {
  cMailTree& t = Build();
  cMailNode* a = t.NewFolder(t.Root(), "A");
  t.NewMailbox(a, "M1");
  // With no subfolder left, the directory itself goes and no dialog is shown.
  EXPECT_TRUE(t.DeleteFolder(a, &dialogs));
  EXPECT_FALSE(mem.Exists("/home/mail/A.FLD"));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FolderTreeTest, AMailboxWhoseFileCannotBeDeletedStaysInTheTree) {
  cMailTree& t = Build();
  cMailNode* m = t.NewMailbox(t.Root(), "Stuck");
  fs.refuse_remove.insert("/home/mail/Stuck.rvm");
  // The refused remove throws and keeps the node; inside a folder, Gone is removed while Held and
  // its node stay, DeleteFolder answers false, and one dialog is shown.
  EXPECT_THROW(t.DeleteMailbox(m), EFolderError);
  EXPECT_EQ(t.FindNodeByPath("/home/mail/Stuck.rvm"), m);

  cMailNode* a = t.NewFolder(t.Root(), "A");
  t.NewMailbox(a, "Gone");
  t.NewMailbox(a, "Held");
  fs.refuse_remove.insert("/home/mail/A.FLD/Held.rvm");
  EXPECT_FALSE(t.DeleteFolder(a, &dialogs));
  EXPECT_EQ(t.FindNodeByPath("/home/mail/A.FLD/Gone.rvm"), nullptr);
  EXPECT_NE(t.FindNodeByPath("/home/mail/A.FLD/Held.rvm"), nullptr);
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(FolderTreeTest, DefaultMailboxesCannotBeDeletedOrMoved) {
  cMailTree& t = Build();
  cMailNode* f = t.NewFolder(t.Root(), "F");
  // Defaults and the root throw, and the default files stay on disk.
  EXPECT_THROW(t.DeleteMailbox(t.InboxNode()), EFolderError);
  EXPECT_THROW(t.MoveTreeNode(t.TrashNode(), f), EFolderError);
  EXPECT_THROW(t.MoveTreeNode(t.Root(), f), EFolderError);
  EXPECT_TRUE(mem.Exists("/home/mail/Inbox.rvm"));
  EXPECT_TRUE(mem.Exists("/home/mail/Trash.rvm"));
}

TEST_F(FolderTreeTest, RenamingOntoAnExistingNameIsRefusedAndDestroysNothing) {
  cMailTree& t = Build();
  t.NewMailbox(t.Root(), "Old");
  cMailNode* other = t.NewMailbox(t.Root(), "Other");
  test::WriteMailbox(fs, "/home/mail/Old.rvm", {{"DA3Message_1", test::SampleMessage("old")}});
  cMailNode* fa = t.NewFolder(t.Root(), "FA");
  t.NewMailbox(fa, "InA");
  cMailNode* fb = t.NewFolder(t.Root(), "FB");

  // Renaming onto an existing mailbox or onto a default's name throws, keeps the caption, and
  // leaves Old.rvm's one message; the same holds for folders.
  EXPECT_THROW(t.RenameMailbox(other, "Old"), EFolderError);
  EXPECT_THROW(t.RenameMailbox(other, "Inbox"), EFolderError);
  EXPECT_EQ(other->Caption, "Other");
  EXPECT_EQ(test::MailboxKeys(fs, "/home/mail/Old.rvm").size(), 1u);
  EXPECT_THROW(t.RenameFolder(fb, "FA"), EFolderError);
  EXPECT_EQ(fb->Caption, "FB");
  EXPECT_TRUE(mem.Exists("/home/mail/FA.FLD/InA.rvm"));

  t.RenameMailbox(other, "Renamed");
  EXPECT_EQ(t.NodePath(other), "/home/mail/Renamed.rvm");
  EXPECT_TRUE(mem.Exists("/home/mail/Renamed.rvm"));
  EXPECT_FALSE(mem.Exists("/home/mail/Other.rvm"));
  t.RenameFolder(fa, "FC");
  EXPECT_TRUE(mem.Exists("/home/mail/FC.FLD/InA.rvm"));
  EXPECT_NE(t.FindNodeByPath("/home/mail/FC.FLD/InA.rvm"), nullptr);
}

TEST_F(FolderTreeTest, ARenameTheDiskRefusesLeavesTheNodeAsItWas) {
  cMailTree& t = Build();
  cMailNode* m = t.NewMailbox(t.Root(), "M");
  // The disk refuses to rename M.rvm, so the call throws, the caption stays "M", and the file
  // keeps its old name.
  fs.refuse_rename.insert("/home/mail/M.rvm");
  EXPECT_THROW(t.RenameMailbox(m, "N"), EFolderError);
  EXPECT_EQ(m->Caption, "M");
  EXPECT_TRUE(mem.Exists("/home/mail/M.rvm"));
}

TEST_F(FolderTreeTest, MovingMailboxesAndFolders) {
  cMailTree& t = Build();
  cMailNode* dest = t.NewFolder(t.Root(), "Dest");
  cMailNode* m = t.NewMailbox(t.Root(), "Mine");
  // Data survives the move, as the check on moved->Data shows.
  m->Data = 3;
  cMailNode* moved = t.MoveTreeNode(m, dest);
  EXPECT_EQ(t.NodePath(moved), "/home/mail/Dest.FLD/Mine.rvm");
  EXPECT_EQ(moved->Data, 3);
  EXPECT_TRUE(mem.Exists("/home/mail/Dest.FLD/Mine.rvm"));
  EXPECT_FALSE(mem.Exists("/home/mail/Mine.rvm"));

  // A folder moves with everything in it.
  cMailNode* box = t.NewFolder(t.Root(), "Box");
  t.NewMailbox(box, "Inner");
  // moved is a mailbox inside Dest, so Box goes into Dest.FLD together with Inner.
  cMailNode* moved_box = t.MoveTreeNode(box, moved);  // target: a mailbox, so its folder
  EXPECT_EQ(t.NodePath(moved_box), "/home/mail/Dest.FLD/Box.FLD/");
  EXPECT_NE(t.FindNodeByPath("/home/mail/Dest.FLD/Box.FLD/Inner.rvm"), nullptr);
  EXPECT_TRUE(mem.Exists("/home/mail/Dest.FLD/Box.FLD/Inner.rvm"));

  // Into itself, into its own folder, and onto an existing name: refused.
  EXPECT_THROW(t.MoveTreeNode(dest, moved_box), EFolderError);
  EXPECT_THROW(t.MoveTreeNode(moved_box, dest), EFolderError);
  t.NewMailbox(t.Root(), "Mine");
  test::WriteMailbox(fs, "/home/mail/Mine.rvm", {{"DA3Message_5", test::SampleMessage("top")}});
  cMailNode* top = t.FindNodeByPath("/home/mail/Mine.rvm");
  // Dest.FLD already holds Mine.rvm, so moving the top-level Mine there throws, and neither file's
  // keys change.
  EXPECT_THROW(t.MoveTreeNode(top, dest), EFolderError);
  EXPECT_EQ(test::MailboxKeys(fs, "/home/mail/Mine.rvm").size(), 1u);
  EXPECT_TRUE(test::MailboxKeys(fs, "/home/mail/Dest.FLD/Mine.rvm").empty());
}

}  // namespace
}  // namespace rp
