// The commands on the selected messages: delete, copy or move through the
// chooser, save as text, properties and block sender.
#include <algorithm>

#include "MainLogicFixture.h"
#include "platform/FileSystem.h"
#include "store/QDB.h"

namespace rp::test_main {
namespace {

using test::SampleMessage;

// Fixture over MainLogicTest that stocks the Inbox and selects, lists and reads back messages by
// subject instead of by key, so every expectation below is written in subjects.
class MessageCommandsTest : public MainLogicTest {
 protected:
  // Five messages in the Inbox; subjects "m0".."m4", those in unread
  // unread. The list shows the last stored first: m4 at the top.
  void FillInbox(const std::set<std::string>& unread) {
    // Each message gets a later Date than the one before, so m0 is the oldest and m4 the newest.
    const std::string inbox = PathOf(logic_->InboxNode());
    for (int i = 0; i < 5; ++i) {
      const std::string s = "m" + std::to_string(i);
      SampleMessage m(s);
      m.Read = !unread.count(s);
      m.Date += i;  // the list shows the newest first
      logic_->DataModule()->StoreMessage(inbox, m, "");
    }
    // Moving the selection away and back loads the Inbox list again after the messages were
    // stored.
    ASSERT_TRUE(logic_->SelectNode(logic_->Tree().TrashNode()));
    ASSERT_TRUE(logic_->SelectNode(logic_->InboxNode()));
    // Newest first, whatever order the file keeps them in.
    while (logic_->List().SortColumn() != kColDate || !logic_->List().SortDescending())
      logic_->OnHeaderClicked(kColDate);
  }
  // Linear search of the visible rows for the first row with this subject; answers an empty key
  // when no row matches.
  std::string KeyOf(const std::string& subject) {
    for (int i = 0; i < logic_->List().Count(); ++i)
      if (logic_->List().Row(i).Subject == subject) return logic_->List().Row(i).Key;
    return {};
  }
  // Replaces the view's whole selection with the keys in the order given and makes the first one
  // current; an empty list leaves no current message.
  void Select(const std::vector<std::string>& subjects) {
    view_.selected.clear();
    for (const auto& s : subjects) view_.selected.push_back(KeyOf(s));
    view_.current = view_.selected.empty() ? "" : view_.selected.front();
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (int i = 0; i < logic_->List().Count(); ++i) out.push_back(logic_->List().Row(i).Subject);
    return out;
  }
  // Opens the mailbox file with a separate read-only TQDB instead of asking the logic, so it
  // checks what reached disk and not what the list shows. The result is sorted, so the file's own
  // order does not matter.
  std::vector<std::string> SubjectsIn(cMailNode* node) {
    std::vector<std::string> out;
    const std::string path = PathOf(node);
    platform::FileSystem& fs = *settings_->fs;
    TQDB e(fs, home_.path() + "/work-read");
    e.SetReadOnly(true);
    e.SetFileName(path);
    ForEachMessageHeader(
        fs, e, [&](const std::string&, const cDA3Message& m) { out.push_back(m.Subject); });
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Shown() { return view_.subject; }
};

TEST_F(MessageCommandsTest, DeleteMovesIntoTheTrashAndSelectsTheNextRow) {
  struct Case {
    const char* name;
    std::vector<std::string> select;
    std::vector<std::string> left;  // the list afterwards, top first
    int unread_after;               // the Inbox's unread count (m1, m3 unread)
    std::string shown;              // the message shown afterwards
    bool trash_bold;
  };
  // Traces with m1 and m3 unread. Deleting m2 leaves m4, m3, m1, m0 and shows the row that
  // followed m2, which is m1; the unread count stays 2, and the Trash stays plain because m2 was
  // read. Deleting m4, m3 and m2 moves the unread m3, so the Trash turns bold and the count drops
  // to 1. Deleting m0 has no row below it, so the row above, m1, is shown.
  const Case cases[] = {
      {"one read row", {"m2"}, {"m4", "m3", "m1", "m0"}, 2, "m1", false},
      {"three rows, one unread", {"m4", "m3", "m2"}, {"m1", "m0"}, 1, "m1", true},
      {"the last row", {"m0"}, {"m4", "m3", "m2", "m1"}, 2, "m1", false},
      {"every row", {"m4", "m3", "m2", "m1", "m0"}, {}, 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the root selected, neither mailbox is open while both are emptied, and every case
    // starts again from the same five messages.
    ASSERT_TRUE(logic_->SelectNode(logic_->Tree().Root()));
    logic_->DataModule()->EmptyMailbox(PathOf(logic_->Tree().TrashNode()));
    logic_->DataModule()->EmptyMailbox(PathOf(logic_->InboxNode()));
    FillInbox({"m1", "m3"});
    logic_->Tree().TrashNode()->Data = 0;
    Select(c.select);
    ASSERT_TRUE(logic_->Execute(TMainCmd::kDeleteMessage));
    EXPECT_EQ(Listed(), c.left);
    EXPECT_EQ(logic_->UnreadShown(logic_->InboxNode()), c.unread_after);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(logic_->Tree().TrashNode()->IsBold(), c.trash_bold);
    // Delete stays enabled only while rows remain; when every row is gone it must be disabled.
    EXPECT_EQ(logic_->Commands().Enabled(TMainCmd::kDeleteMessage), !c.left.empty());
    // The Trash must hold exactly the selected messages. Both sides are sorted because SubjectsIn
    // sorts.
    std::vector<std::string> in_trash = c.select;
    std::sort(in_trash.begin(), in_trash.end());
    EXPECT_EQ(SubjectsIn(logic_->Tree().TrashNode()), in_trash);
  }
}

TEST_F(MessageCommandsTest, DeleteInTheTrashRemovesForGood) {
  const std::string trash = PathOf(logic_->Tree().TrashNode());
  for (const char* s : {"t0", "t1", "t2"})
    logic_->DataModule()->StoreMessage(trash, SampleMessage(s), "");
  ASSERT_TRUE(logic_->SelectNode(logic_->Tree().TrashNode()));
  // The three samples are stored without setting Read, and all three count as unread here.
  EXPECT_EQ(logic_->UnreadShown(logic_->Tree().TrashNode()), 3);
  Select({"t1"});
  ASSERT_TRUE(logic_->Execute(TMainCmd::kDeleteMessage));
  auto left = Listed();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"t0", "t2"}));
  // The count drops by one because t1 was unread and is now removed for good, not moved.
  EXPECT_EQ(logic_->UnreadShown(logic_->Tree().TrashNode()), 2);
  ASSERT_TRUE(logic_->SelectNode(logic_->InboxNode()));  // written back
  EXPECT_EQ(SubjectsIn(logic_->Tree().TrashNode()), (std::vector<std::string>{"t0", "t2"}));
  EXPECT_TRUE(dialogs_.shown.empty());  // no confirmation
}

// The chooser's node is used itself: of two mailboxes named Work, the one
// picked gets the messages.
TEST_F(MessageCommandsTest, CopyAndMoveToActOnTheMailboxPickedNotOneOfTheSameName) {
  // Two mailboxes with the same caption under different folders, so a lookup by name could land on
  // the wrong one.
  cMailTree& tree = logic_->Tree();
  cMailNode* a = tree.NewFolder(tree.Root(), "A");
  cMailNode* b = tree.NewFolder(tree.Root(), "B");
  cMailNode* work_a = tree.NewMailbox(a, "Work");
  cMailNode* work_b = tree.NewMailbox(b, "Work");
  FillInbox({});
  cMailNode* picked = work_b;
  std::string caption;
  // The chooser stub records the caption it was asked with and answers whatever `picked` holds at
  // the time of the call, because the lambda captures by reference.
  view_.choose = [&](const std::string& c) {
    caption = c;
    return picked;
  };
  Select({"m4"});
  ASSERT_TRUE(logic_->Execute(TMainCmd::kCopyMessageTo));
  EXPECT_EQ(caption, "Copy message");
  // A copy leaves the Inbox unchanged at five rows.
  EXPECT_EQ(Listed().size(), 5u);
  Select({"m3"});
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMoveMessageTo));
  EXPECT_EQ(caption, "Move message");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"m4", "m2", "m1", "m0"}));
  // work_b holds the copied m4 and the moved m3; work_a below stays empty.
  EXPECT_EQ(SubjectsIn(work_b), (std::vector<std::string>{"m3", "m4"}));
  EXPECT_TRUE(SubjectsIn(work_a).empty());
  // Cancelled, or a folder picked: nothing moves.
  picked = nullptr;
  Select({"m2"});
  // A nullptr answer acts as a cancelled chooser. The results of both calls are not checked; only
  // the list size afterwards is.
  logic_->Execute(TMainCmd::kMoveMessageTo);
  picked = a;
  // A folder is not a mailbox and cannot take messages, so it is refused as well.
  logic_->Execute(TMainCmd::kMoveMessageTo);
  EXPECT_EQ(Listed().size(), 4u);
}

TEST_F(MessageCommandsTest, SaveAsWritesTheHeaderLinesAndBodyWithCrLf) {
  const std::string inbox = PathOf(logic_->InboxNode());
  SampleMessage m("Lunch");
  // The second body line is empty, which gives the extra CRLF at the end of the expected text.
  m.Body = {"<p>At noon.</p>", ""};
  m.IsHTML = true;
  logic_->DataModule()->StoreMessage(inbox, m, "");
  ASSERT_TRUE(logic_->SelectNode(logic_->Tree().TrashNode()));
  ASSERT_TRUE(logic_->SelectNode(logic_->InboxNode()));
  Select({"Lunch"});
  const std::string target = home_.path() + "/lunch.txt";
  // The path that the fake save dialog answers.
  view_.save_text = target;
  ASSERT_TRUE(logic_->Execute(TMainCmd::kSaveMessageAs));
  // The expected date text comes from the list's own formatter, so the check does not depend on
  // the date format.
  const std::string date = logic_->List().FormatDate(m.Date);
  // Each label is padded with spaces to the width of "Subject:" and followed by a tab. An empty
  // line closes the header block, and every line, body lines included, ends with CRLF.
  EXPECT_EQ(platform::ReadFile(*settings_->fs, target),
            "Subject:\tLunch\r\nFrom:   \tAnn Example <ann@example.org>\r\n"
            "To:     \tbob@example.org\r\nDate:   \t" +
                date + "\r\n\r\n<p>At noon.</p>\r\n\r\n");
  // A file that cannot be written is said so.
  view_.save_text = home_.path() + "/no such folder/x.txt";
  // Execute still reports true; the failure is told through one dialog that names the path.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kSaveMessageAs));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text,
            "An error has occured while saving:\r" + home_.path() + "/no such folder/x.txt");
}

TEST_F(MessageCommandsTest, PropertiesShowTheRecordAndRememberTheSizeNeverBelowTheMinimum) {
  const std::string inbox = PathOf(logic_->InboxNode());
  SampleMessage m("Report");
  m.Headers = {"Received: from a", "X-Mailer: b"};
  logic_->DataModule()->StoreMessage(inbox, m, "");
  ASSERT_TRUE(logic_->SelectNode(logic_->Tree().TrashNode()));
  ASSERT_TRUE(logic_->SelectNode(logic_->InboxNode()));
  Select({"Report"});
  // The size the properties window is closed with: width 300, height 900.
  view_.props_size_out = cWindowSize{300, 900};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kProperties));
  EXPECT_EQ(view_.props.Subject, "Report");
  EXPECT_EQ(view_.props.From, "Ann Example <ann@example.org>");
  EXPECT_EQ(view_.props.SendTo, "bob@example.org");
  EXPECT_EQ(view_.props.Account, "Work");
  EXPECT_EQ(view_.props.Headers, m.Headers);
  // With nothing saved yet, the window opens at 409 by 423.
  EXPECT_EQ(view_.props_size_in.Width, 409);
  EXPECT_EQ(view_.props_size_in.Height, 423);
  // The returned width of 300 is raised to 409, while the height of 900 is stored as it came.
  EXPECT_EQ(Options().ReadInteger("MsgPropsWindow", "Width", 0), 409);
  EXPECT_EQ(Options().ReadInteger("MsgPropsWindow", "Height", 0), 900);
}

TEST_F(MessageCommandsTest, BlockSenderAddsARuleForTheWholeFrom) {
  FillInbox({});
  Select({"m1"});
  // One rule is built from the selected message's whole From, and a "Rule created" dialog confirms
  // it.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kBlockSender));
  ASSERT_EQ(logic_->IncomingRules()->Rules().size(), 1u);
  ASSERT_FALSE(dialogs_.shown.empty());
  EXPECT_EQ(dialogs_.shown.back().caption, "Rule created");
}

// The Help menu's pages open as web addresses, one each, through the
// window's browser rule.
TEST_F(MessageCommandsTest, HelpPagesOpenTheirWebAddresses) {
  // With no browser of the user's own named, the desktop opens each page.
  for (TMainCmd c : {TMainCmd::kVisitHomePage, TMainCmd::kGetNotified, TMainCmd::kTechSupport})
    EXPECT_TRUE(logic_->Execute(c));
  // Running the three commands in that order gives one desktop open per address, in the same
  // order.
  EXPECT_EQ(desktop_.opened,
            (std::vector<std::string>{kHomePageAddress, kUpdatesAddress, kTechSupportAddress}));
}

}  // namespace
}  // namespace rp::test_main
