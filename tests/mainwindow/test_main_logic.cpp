// The main window's logic against a real temporary home folder, with a
// recording view and dialogs that answer as each test says.
#include <chrono>

#include "tests/mainwindow/MainLogicFixture.h"

namespace rp {
namespace {

using test::SampleMessage;
using test_main::FakeDialogs;
using test_main::FakeView;
using test_main::MainLogicTest;

// A first start against an empty home folder produces the five default mailboxes in this fixed
// order, with the Inbox selected and opened. The command states match an open default mailbox that
// holds no messages: empty and compress are on, rename and protect are off, and mark-read is off
// because nothing is listed.
TEST_F(MainLogicTest, FirstStartShowsTheDefaultMailboxesAndOpensTheInbox) {
  cMailNode* root = logic_->Tree().Root();
  ASSERT_EQ(root->Caption, "Ravenpost Mail");
  std::vector<std::string> captions;
  for (auto& c : root->Children) captions.push_back(c->Caption);
  EXPECT_EQ(captions,
            (std::vector<std::string>{"Inbox", "Unsent", "Sent Items", "Unfinished", "Trash"}));
  EXPECT_EQ(logic_->SelectedNode(), logic_->InboxNode());
  EXPECT_EQ(view_.caption, "Orwick Raven Post - [Inbox]");
  // Field 3 of the status bar holds the message summary; two leading spaces are part of the exact
  // text compared.
  EXPECT_EQ(view_.status[3], "  A total of 0 messages, 0 unread.");
  EXPECT_TRUE(Enabled(TMainCmd::kMailboxEmpty));
  EXPECT_TRUE(Enabled(TMainCmd::kMailboxCompress));
  EXPECT_FALSE(Enabled(TMainCmd::kMailboxRename));
  EXPECT_FALSE(Enabled(TMainCmd::kMailboxProtect));
  EXPECT_FALSE(Enabled(TMainCmd::kFolderRename));
  EXPECT_FALSE(Enabled(TMainCmd::kMarkRead));
  // LastOpenMailbox holds the full path of the open mailbox, so it is compared through PathOf and
  // does not depend on where the temporary home lies.
  EXPECT_EQ(Options().ReadString("Recovery", "LastOpenMailbox", ""), PathOf(logic_->InboxNode()));
  // The default passed here is true, so reading false proves the running window wrote the key; the
  // closing tests later see it turn true.
  EXPECT_FALSE(Options().ReadBool("Recovery", "ClosedCorrectly", true));
}

// The list shows the most recently stored message on top, and opening a mailbox shows its top row
// in the preview.
TEST_F(MainLogicTest, ThreeMessageMailboxListsTheLastStoredFirstAndShowsIt) {
  const std::string inbox = PathOf(logic_->InboxNode());
  // Selecting the root leaves no mailbox open, so the stores below go through the data module
  // alone. Selecting the Inbox afterwards lists it from what was stored.
  logic_->SelectNode(logic_->Tree().Root());
  // Items lie in key order in a mailbox; increasing keys make storage
  // order the order of storing.
  int n = 0;
  // The pre-increment gives the keys DA3Message_1, _2 and _3, in the same order as the subjects.
  for (const char* s : {"first", "second", "third"})
    logic_->DataModule()->StoreMessage(inbox, SampleMessage(s),
                                       "DA3Message_" + std::to_string(++n));
  logic_->SelectNode(logic_->InboxNode());
  // Stored as first, second and third, the rows come back reversed: row 0 is "third" and row 2 is
  // "first".
  ASSERT_EQ(logic_->List().Count(), 3);
  EXPECT_EQ(logic_->List().Row(0).Subject, "third");
  EXPECT_EQ(logic_->List().Row(2).Subject, "first");
  // Nothing selected a row explicitly, so opening the mailbox alone put row 0 in the preview.
  EXPECT_EQ(view_.subject, "third");
  EXPECT_EQ(view_.from, "Ann Example <ann@example.org>");
  EXPECT_EQ(view_.body, (std::vector<std::string>{"Hello third", "second line"}));
  EXPECT_EQ(logic_->List().WhoHeadingText(), "From");
  // With ShowFullFrom off, the From column keeps only the display name and drops the bracketed
  // address that the preview shows.
  EXPECT_EQ(logic_->List().Row(0).FromTo, "Ann Example");  // ShowFullFrom is false
  EXPECT_EQ(logic_->List().Row(0).Icon, kIconUnread);
  // All three samples are stored unread, so the count and the unread figure are both 3.
  EXPECT_EQ(view_.status[3], "  A total of 3 messages, 3 unread.");
  EXPECT_TRUE(Enabled(TMainCmd::kMarkRead));
}

// A received message goes the whole way (parsed, made a record, stored,
// listed, shown): the From column and the summary panel show addresses as
// a reader expects them.
TEST_F(MainLogicTest, AddressesShowWithoutQuotesOrEmptyNames) {
  // Each case holds one header block and the text expected in the list column under both
  // ShowFullFrom settings and in the summary panel.
  struct Row {
    const char* name;
    std::string headers;
    std::string column;        // From column, ShowFullFrom false
    std::string full_column;   // From column, ShowFullFrom true
    std::string from, to, cc;  // summary panel
  };
  // An empty cc field means the message has no Cc line, and the panel row must stay hidden.
  const std::vector<Row> rows = {
      {"sender written as an address in brackets alone",
       "From: <alice@example.test>\nTo: bob@example.test\n", "alice@example.test",
       "alice@example.test", "alice@example.test", "bob@example.test", ""},
      {"quoted display name",
       "From: \"Dr. Carol Q. Public\" <carol@example.test>\nTo: \"Bob B.\" <bob@example.test>\n",
       "Dr. Carol Q. Public", "Dr. Carol Q. Public <carol@example.test>",
       "Dr. Carol Q. Public <carol@example.test>", "Bob B. <bob@example.test>", ""},
      {"bare addresses and a Cc line",
       "From: alice@example.test\nTo: bob@example.test, \"Carol\" <carol@example.test>\nCc: "
       "dave@example.test\n",
       "alice@example.test", "alice@example.test", "alice@example.test",
       "bob@example.test, Carol <carol@example.test>", "dave@example.test"},
  };
  const std::string inbox = PathOf(logic_->InboxNode());
  for (const auto& r : rows) {
    // Each case runs twice. The option is written before the Inbox is selected again, so the
    // rebuilt list reads the new setting.
    for (bool full : {false, true}) {
      Options().WriteBool("Options", "ShowFullFrom", full);
      logic_->SelectNode(logic_->Tree().Root());
      // The mailbox is emptied before every store, so Row(0) is always the message just stored.
      logic_->DataModule()->EmptyMailbox(inbox);
      TVekMsg msg;
      // The case's headers are joined to a fixed subject, date and body, then split into lines the
      // way a received mail arrives. Parse then fills the message fields from them.
      msg.RawMail =
          SplitMailLines(r.headers + "Subject: s\nDate: Sun, 13 Dec 2026 02:20:38 +0000\n\nbody\n");
      msg.Parse();
      // The record is built as a received message for the account "acct", using the fixture's
      // clock. The empty key leaves key choice to the data module.
      logic_->DataModule()->StoreMessage(
          inbox, MakeReceivedRecord(msg, "acct", logic_->Core().Env().Time()), "");
      logic_->SelectNode(logic_->InboxNode());
      ASSERT_EQ(logic_->List().Count(), 1) << r.name;
      EXPECT_EQ(logic_->List().Row(0).FromTo, full ? r.full_column : r.column) << r.name;
      EXPECT_EQ(view_.from, r.from) << r.name;
      EXPECT_EQ(view_.to, r.to) << r.name;
      EXPECT_EQ(view_.cc, r.cc) << r.name;
      // The Cc row of the panel is shown exactly when there is Cc text, so it is hidden in the
      // first two cases and shown in the third.
      EXPECT_EQ(view_.cc_shown, !r.cc.empty()) << r.name;
    }
  }
}

// Sent Items lists recipients under a To heading. A recipient with an empty quoted name shows as
// the bare address, while a named one keeps its name and brackets.
TEST_F(MainLogicTest, SentItemsShowRecipientsWithoutEmptyNames) {
  // Node finds a tree node by its caption, so the default Sent Items mailbox is reached here by
  // name.
  const std::string sent = PathOf(Node("Sent Items"));
  cDA3Message m = SampleMessage("to several");
  m.SendTo = "\"\" <alice@example.test>, \"Bob\" <bob@example.test>";
  logic_->DataModule()->StoreMessage(sent, m, "");
  logic_->SelectNode(Node("Sent Items"));
  ASSERT_EQ(logic_->List().Count(), 1);
  EXPECT_EQ(logic_->List().WhoHeadingText(), "To");
  EXPECT_EQ(logic_->List().Row(0).FromTo, "alice@example.test, Bob <bob@example.test>");
}

// A mark-read timeout of 0 takes effect only at start. The running logic is therefore destroyed
// and Start builds a new one that reads the option.
TEST_F(MainLogicTest, MarkReadTimerMarksTheShownMessageAndLowersTheCount) {
  Options().WriteInteger("Options", "MarkMsgReadTimeout", 0);
  logic_.reset();
  Start();
  const std::string inbox = PathOf(logic_->InboxNode());
  logic_->SelectNode(logic_->Tree().Root());
  // WithHtml makes the read icon kIconHtml, which shows that a read message's icon reflects its
  // HTML body.
  logic_->DataModule()->StoreMessage(inbox, SampleMessage("html").WithHtml(), "");
  logic_->SelectNode(logic_->InboxNode());
  // The timer fires through the event loop, not during SelectNode, so the loop runs until row 0
  // stops showing the unread icon.
  loop_.RunUntil([&] { return logic_->List().Row(0).Icon != kIconUnread; });
  EXPECT_EQ(logic_->List().Row(0).Icon, kIconHtml);
  // Marking read lowers the unread figure from 1 to 0 while the total stays 1.
  EXPECT_EQ(view_.status[3], "  A total of 1 messages, 0 unread.");
  // The record itself is read now: listing again keeps it read.
  logic_->SelectNode(logic_->Tree().Root());
  logic_->SelectNode(logic_->InboxNode());
  EXPECT_EQ(logic_->List().Row(0).Icon, kIconHtml);
}

// The To heading belongs only to the top-level Sent Items. A mailbox with the same caption made
// inside a folder is ordinary: it lists From and can be renamed.
TEST_F(MainLogicTest, SentItemsShowsToButASentItemsInsideAFolderShowsFrom) {
  logic_->SelectNode(logic_->Tree().SentItemsNode());
  EXPECT_EQ(logic_->List().WhoHeadingText(), "To");
  // view_.names supplies the text the fake view returns when a command asks for a name; each
  // creating command here takes the name set just before it.
  view_.names = {"Archive"};
  logic_->SelectNode(logic_->Tree().Root());
  ASSERT_TRUE(logic_->Execute(TMainCmd::kFolderNew));
  cMailNode* folder = Node("Archive");
  ASSERT_NE(folder, nullptr);
  logic_->SelectNode(folder);
  view_.names = {"Sent Items"};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMailboxNew));
  // Children is checked for emptiness first, so an empty folder yields null and the ASSERT fails
  // instead of indexing past the end.
  cMailNode* inner = folder->Children.empty() ? nullptr : folder->Children[0].get();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Kind, kNodeMailbox);
  logic_->SelectNode(inner);
  EXPECT_EQ(logic_->List().WhoHeadingText(), "From");
  EXPECT_TRUE(Enabled(TMainCmd::kMailboxRename));  // an ordinary mailbox
}

// With the root selected, the caption loses its bracketed mailbox name, the folder and mailbox
// commands turn off and the status text is empty. Selecting a folder turns the folder commands on
// and leaves no mailbox open.
TEST_F(MainLogicTest, SelectingFoldersAndTheRootSetsCaptionAndCommands) {
  view_.names = {"Projects"};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kFolderNew));
  logic_->SelectNode(logic_->Tree().Root());
  EXPECT_EQ(view_.caption, "Orwick Raven Post");
  EXPECT_FALSE(Enabled(TMainCmd::kFolderRename));
  EXPECT_FALSE(Enabled(TMainCmd::kMailboxEmpty));
  EXPECT_EQ(view_.status[3], "");
  // The default "x" would come back if nothing were written, so an empty result proves an empty
  // LastOpenMailbox was written for the root.
  EXPECT_EQ(Options().ReadString("Recovery", "LastOpenMailbox", "x"), "");
  logic_->SelectNode(Node("Projects"));
  EXPECT_TRUE(Enabled(TMainCmd::kFolderRename));
  EXPECT_TRUE(Enabled(TMainCmd::kFolderDelete));
  EXPECT_FALSE(Enabled(TMainCmd::kMailboxCompress));
  EXPECT_TRUE(logic_->DataModule()->CurrentMailboxPath().empty());
}

// Messages may be dropped only on a mailbox other than the open one. The open Inbox, a folder and
// the root all refuse.
TEST_F(MainLogicTest, DraggingMessagesMovesThemAndRefusesOpenMailboxFoldersAndRoot) {
  const std::string inbox = PathOf(logic_->InboxNode());
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Box"};
  logic_->Execute(TMainCmd::kMailboxNew);
  view_.names = {"Dir"};
  logic_->Execute(TMainCmd::kFolderNew);
  int n = 0;
  for (const char* s : {"one", "two", "three"})
    logic_->DataModule()->StoreMessage(inbox, SampleMessage(s),
                                       "DA3Message_" + std::to_string(++n));
  logic_->SelectNode(logic_->InboxNode());

  // The open Inbox refuses a drop because it is where the dragged messages come from.
  EXPECT_FALSE(logic_->AcceptMessageDrop(logic_->InboxNode()));
  EXPECT_FALSE(logic_->AcceptMessageDrop(Node("Dir")));
  EXPECT_FALSE(logic_->AcceptMessageDrop(logic_->Tree().Root()));
  cMailNode* box = Node("Box");
  ASSERT_TRUE(logic_->AcceptMessageDrop(box));

  // Because of the reversed order, rows 0 and 1 are "three" and "two"; row 0 is also made the
  // current message.
  view_.selected = {logic_->List().Row(0).Key, logic_->List().Row(1).Key};  // three, two
  view_.current = view_.selected[0];
  // After the move the Inbox is listed again, leaving "one" alone at row 0.
  logic_->DropMessages(box);
  ASSERT_EQ(logic_->List().Count(), 1);
  EXPECT_EQ(logic_->List().Row(0).Subject, "one");
  // The current row was index 0, and after the move that index holds "one", so "one" is shown.
  EXPECT_EQ(view_.subject, "one");  // the row now at the remembered index is shown
  EXPECT_EQ(view_.status[3], "  A total of 1 messages, 1 unread.");
  // The target mailbox is shown bold because it now holds unread messages.
  EXPECT_TRUE(box->IsBold());

  logic_->SelectNode(box);
  ASSERT_EQ(logic_->List().Count(), 2);
  // The moved messages keep their relative order in the target, with "three" above "two".
  EXPECT_EQ(logic_->List().Row(0).Subject, "three");
}

// The layout is Outer holding Inner and Box, beside the default mailboxes. AcceptNodeDrop takes
// the dragged node first and the target second.
TEST_F(MainLogicTest, TreeNodeDropsFollowTheContainerRuleAndNeverIntoThemselves) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Outer"};
  logic_->Execute(TMainCmd::kFolderNew);
  cMailNode* outer = Node("Outer");
  logic_->SelectNode(outer);
  view_.names = {"Inner"};
  logic_->Execute(TMainCmd::kFolderNew);
  view_.names = {"Box"};
  logic_->Execute(TMainCmd::kMailboxNew);
  cMailNode* inner = Node("Inner");
  cMailNode* box = Node("Box");
  ASSERT_TRUE(inner && box);

  EXPECT_FALSE(logic_->AcceptNodeDrop(outer, inner));                // into its own subfolder
  EXPECT_FALSE(logic_->AcceptNodeDrop(outer, box));                  // into itself
  EXPECT_FALSE(logic_->AcceptNodeDrop(logic_->InboxNode(), outer));  // default mailboxes stay
  // Box already lies in Outer, so dropping it on Outer would move nothing and is refused.
  EXPECT_FALSE(logic_->AcceptNodeDrop(box, inner->Parent));          // same container
  EXPECT_TRUE(logic_->AcceptNodeDrop(box, inner));
  // Dropping on a top-level mailbox like the Inbox means moving to that mailbox's container, the
  // root, which Box is not yet in.
  EXPECT_TRUE(logic_->AcceptNodeDrop(box, logic_->InboxNode()));  // to the top level

  logic_->DropNode(box, inner);
  // After the move the node is looked up again by caption instead of reusing the box pointer.
  cMailNode* moved = Node("Box");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Parent, Node("Inner"));
  EXPECT_EQ(logic_->SelectedNode(), moved);
  // The moved mailbox is selected and opened at its new path, and its file exists there.
  EXPECT_EQ(logic_->DataModule()->CurrentMailboxPath(), PathOf(moved));
  EXPECT_TRUE(fs_->Exists(PathOf(moved)));
}

// Rename, empty and delete act on the open mailbox, which holds one stored message.
TEST_F(MainLogicTest, RenameDeleteAndEmptyAskTheirQuestions) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Old"};
  logic_->Execute(TMainCmd::kMailboxNew);
  cMailNode* box = Node("Old");
  logic_->SelectNode(box);
  logic_->DataModule()->StoreMessage(PathOf(box), SampleMessage("kept"), "");
  ASSERT_EQ(logic_->List().Count(), 1);

  // Rename the open mailbox: its file moves and the caption follows.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMailboxRename));
  // The rename command only starts in-place editing of the node in the view. RenameNode then
  // completes it with the typed text.
  EXPECT_EQ(view_.editing, box);
  ASSERT_TRUE(logic_->RenameNode(box, "New"));
  cMailNode* renamed = Node("New");
  ASSERT_NE(renamed, nullptr);
  EXPECT_EQ(view_.caption, "Orwick Raven Post - [New]");
  // A mailbox's file lies in MailFolder and is named after its caption plus ".rvm", so the rename
  // moves Old.rvm to New.rvm.
  EXPECT_TRUE(fs_->Exists(settings_->MailFolder + "New.rvm"));
  EXPECT_FALSE(fs_->Exists(settings_->MailFolder + "Old.rvm"));

  // Empty: No keeps the message, Yes empties.
  dialogs_.answers = {MsgResult::kNo};
  logic_->Execute(TMainCmd::kMailboxEmpty);
  EXPECT_EQ(dialogs_.shown.back().caption, "EMPTY FOLDER confirmation");
  EXPECT_EQ(dialogs_.shown.back().text,
            "Are you certain you wish to empty the current selected mailbox?");
  EXPECT_EQ(dialogs_.shown.back().icon, MsgIcon::kError);
  EXPECT_EQ(logic_->List().Count(), 1);
  dialogs_.answers = {MsgResult::kYes};
  logic_->Execute(TMainCmd::kMailboxEmpty);
  // With Yes the one message goes and the status count falls to 0.
  EXPECT_EQ(logic_->List().Count(), 0);
  EXPECT_EQ(view_.status[3], "  A total of 0 messages, 0 unread.");

  // Delete: the question, then the file goes and the root is selected.
  dialogs_.answers = {MsgResult::kYes};
  logic_->Execute(TMainCmd::kMailboxDelete);
  EXPECT_EQ(dialogs_.shown.back().caption, "DELETE Confirmation");
  EXPECT_EQ(dialogs_.shown.back().text,
            "Are you certain you wish to PERMENANTLY delete this mailbox?");
  // After deletion the root is selected, so no deleted mailbox stays open.
  EXPECT_EQ(logic_->SelectedNode(), logic_->Tree().Root());
  EXPECT_EQ(Node("New"), nullptr);
  EXPECT_FALSE(fs_->Exists(settings_->MailFolder + "New.rvm"));
}

// Claims to hold one mailbox open, as a running fetch does.
class HoldsOne : public IHeldMailboxes {
 public:
  // Only the path is stored, and HeldPaths reports it. Both engine lookups answer null, so refusal
  // can rest only on the list of held paths.
  explicit HoldsOne(std::string path) : path_(std::move(path)) {}
  TQDB* HeldEngine(const std::string&) const override { return nullptr; }
  std::unique_ptr<TQDB> ReleaseHeldEngine(const std::string&) override { return nullptr; }
  std::vector<std::string> HeldPaths() const override { return {path_}; }

 private:
  std::string path_;
};

// A mailbox reported as held refuses deletion even when the user says Yes; it also refuses
// renaming with a message and refuses being moved by a drop.
TEST_F(MainLogicTest, AMailboxAFetchIsFilingIntoCannotBeDeletedRenamedOrMoved) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Busy"};
  logic_->Execute(TMainCmd::kMailboxNew);
  view_.names = {"Folder"};
  logic_->SelectNode(logic_->Tree().Root());
  logic_->Execute(TMainCmd::kFolderNew);
  cMailNode* box = Node("Busy");
  const std::string path = PathOf(box);
  HoldsOne held(path);
  IHeldMailboxes* before = logic_->DataModule()->HeldMailboxes;
  // HeldMailboxes is a raw pointer to the local held, so the old value is saved here and put back
  // at the end, before held goes out of scope.
  logic_->DataModule()->HeldMailboxes = &held;

  logic_->SelectNode(box);
  dialogs_.answers = {MsgResult::kYes};
  logic_->Execute(TMainCmd::kMailboxDelete);
  EXPECT_TRUE(fs_->Exists(path));
  EXPECT_NE(Node("Busy"), nullptr);
  // The number of messages shown so far is recorded, so the check after the refused rename proves
  // it added one.
  const size_t boxes = dialogs_.shown.size();
  EXPECT_FALSE(logic_->RenameNode(Node("Busy"), "Other"));
  EXPECT_GT(dialogs_.shown.size(), boxes);
  // The drop gives no result to check, so its refusal is seen through the file staying at its
  // path.
  logic_->DropNode(Node("Busy"), Node("Folder"));
  EXPECT_TRUE(fs_->Exists(path));
  logic_->DataModule()->HeldMailboxes = before;
}

// Deleting a folder asks first: No keeps the node, and Yes removes it, removes its .FLD file and
// selects the Inbox.
TEST_F(MainLogicTest, DeletingAFolderAsksThenSelectsTheInbox) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Gone"};
  logic_->Execute(TMainCmd::kFolderNew);
  logic_->SelectNode(Node("Gone"));
  dialogs_.answers = {MsgResult::kNo};
  logic_->Execute(TMainCmd::kFolderDelete);
  // The caption is compared exactly, and its case differs from the mailbox delete caption above.
  EXPECT_EQ(dialogs_.shown.back().caption, "DELETE confirmation");
  ASSERT_NE(Node("Gone"), nullptr);
  dialogs_.answers = {MsgResult::kYes};
  logic_->Execute(TMainCmd::kFolderDelete);
  EXPECT_EQ(Node("Gone"), nullptr);
  EXPECT_EQ(logic_->SelectedNode(), logic_->InboxNode());
  EXPECT_FALSE(fs_->Exists(settings_->MailFolder + "Gone.FLD"));
}

// The protect command takes the password "pw" from view_.names. Selecting the root closes the
// mailbox, and by then the protection has been written.
TEST_F(MainLogicTest, PasswordProtectionIsWrittenWhenTheMailboxCloses) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Secret"};
  logic_->Execute(TMainCmd::kMailboxNew);
  cMailNode* box = Node("Secret");
  logic_->SelectNode(box);
  view_.names = {"pw"};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMailboxProtect));
  logic_->SelectNode(logic_->Tree().Root());
  // The prompt of the view refuses: the mailbox cannot be opened and the
  // selection goes back to the root.
  EXPECT_FALSE(logic_->SelectNode(box) && logic_->SelectedNode() == box);
  EXPECT_EQ(logic_->SelectedNode(), logic_->Tree().Root());
  // The refused mailbox is not left open: no mailbox path is current.
  EXPECT_TRUE(logic_->DataModule()->CurrentMailboxPath().empty());
}

// Each view command flips its check mark and the control's visibility, and writes the new state
// under MainWndVisibility.
TEST_F(MainLogicTest, ViewCommandsFlipCheckMarksAndKeys) {
  ASSERT_TRUE(logic_->Execute(TMainCmd::kViewContactPane));
  EXPECT_FALSE(logic_->Commands().Checked(TMainCmd::kViewContactPane));
  EXPECT_FALSE(view_.visible[TMainControl::kContactPane]);
  EXPECT_FALSE(Options().ReadBool("MainWndVisibility", "ContactPane", true));
  ASSERT_TRUE(logic_->Execute(TMainCmd::kViewStatusBar));
  // Two toggles bring the status bar back to shown, and the key is written again as true.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kViewStatusBar));
  EXPECT_TRUE(Options().ReadBool("MainWndVisibility", "StatusBar", false));
}

// Visibility keys that are false at start hide their controls, and the contact pane key keeps its
// false value after start.
TEST_F(MainLogicTest, ContactPaneKeyFalseHidesThePaneAtStartAndStaysFalse) {
  Options().WriteBool("MainWndVisibility", "ContactPane", false);
  Options().WriteBool("MainWndVisibility", "Toolbar", false);
  logic_.reset();
  // view_.visible is cleared first, so only entries set by the new start remain.
  view_.visible.clear();
  Start();
  EXPECT_FALSE(view_.visible[TMainControl::kContactPane]);
  EXPECT_FALSE(logic_->Commands().Checked(TMainCmd::kViewContactPane));
  EXPECT_FALSE(Options().ReadBool("MainWndVisibility", "ContactPane", true));
  EXPECT_FALSE(view_.visible[TMainControl::kToolbar]);
  // Only the controls the logic changes get an entry in view_.visible, so a status bar with no
  // entry was left as designed, shown.
  EXPECT_TRUE(view_.visible.count(TMainControl::kStatusBar) == 0);  // untouched: shown
}

// The body is one line of 111 characters: 100 'a', a space and 10 'b'. Wrapping splits it at the
// space into lines of 100 and 10.
TEST_F(MainLogicTest, ManualWordWrapRewritesTheRecordAndShowsPlainText) {
  const std::string inbox = PathOf(logic_->InboxNode());
  cDA3Message m = SampleMessage("long").WithRead().WithHtml();
  m.Body = {std::string(100, 'a') + " " + std::string(10, 'b')};
  logic_->DataModule()->StoreMessage(inbox, m, "");
  view_.SelectRow(0);
  ASSERT_TRUE(logic_->Execute(TMainCmd::kManualWordWrap));
  // Even though the sample is HTML, the wrapped body is shown as plain text.
  EXPECT_FALSE(view_.body_html);
  EXPECT_EQ(view_.body, (std::vector<std::string>{std::string(100, 'a'), std::string(10, 'b')}));
  cDA3Message again;
  // The stored record is loaded again by the current key, which proves the wrap rewrote the record
  // and not only the view.
  ASSERT_TRUE(logic_->DataModule()->LoadMessage(view_.current, "", again, true));
  EXPECT_EQ(again.Body, (std::vector<std::string>{std::string(100, 'a'), std::string(10, 'b')}));
}

// Emptying Trash asks while TrashPrompt is set. view_.trash_answer is {yes, do not ask again}, and
// view_.trash_asked counts the questions.
TEST_F(MainLogicTest, EmptyTrashAsksWhileTrashPromptIsSet) {
  const std::string trash = PathOf(logic_->Tree().TrashNode());
  logic_->DataModule()->StoreMessage(trash, SampleMessage("old"), "");
  // The first answer is No without "do not ask again", so the message stays and the question is
  // counted once.
  view_.trash_answer = {false, false};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kEmptyTrash));
  EXPECT_EQ(view_.trash_asked, 1);
  cDA3Message m;
  logic_->SelectNode(logic_->Tree().TrashNode());
  EXPECT_EQ(logic_->List().Count(), 1);
  view_.trash_answer = {true, true};  // "&Yes", and do not ask again
  logic_->Execute(TMainCmd::kEmptyTrash);
  EXPECT_EQ(logic_->List().Count(), 0);
  EXPECT_EQ(view_.status[3], "  A total of 0 messages, 0 unread.");
  // Yes with "do not ask again" empties Trash and writes TrashPrompt as false.
  EXPECT_FALSE(Options().ReadBool("Options", "TrashPrompt", true));
  logic_->Execute(TMainCmd::kEmptyTrash);
  // The third empty is not asked, so the count stays at 2 from the first two calls.
  EXPECT_EQ(view_.trash_asked, 2);  // not asked again
}

// While offline, Check Mail first asks to go online. No stays offline; Yes goes online, and the
// next question, about creating an account, takes the second answer.
TEST_F(MainLogicTest, CheckForMailAsksToGoOnlineThenForAnAccount) {
  logic_->SetOffline(true);
  dialogs_.answers = {MsgResult::kNo};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kCheckMail));
  ASSERT_FALSE(dialogs_.shown.empty());
  EXPECT_EQ(dialogs_.shown.back().caption, "Working offline");
  EXPECT_TRUE(logic_->Offline());
  // Online, with no account at all: the session asks to create one.
  dialogs_.answers = {MsgResult::kYes, MsgResult::kNo};
  logic_->Execute(TMainCmd::kCheckMail);
  EXPECT_FALSE(logic_->Offline());
  EXPECT_EQ(dialogs_.shown.back().text,
            "There is no mail account setup. Would you like to create one now?");
  // The account question was declined, so no mail session was started.
  EXPECT_FALSE(logic_->Sessions()->Active());
}

TEST_F(MainLogicTest, OnlyWebAddressesAreOpened) {
  EXPECT_TRUE(logic_->OpenWebAddress("https://example.org/a?b=c"));
  EXPECT_TRUE(logic_->OpenWebAddress(" www.example.org "));
  EXPECT_TRUE(dialogs_.shown.empty());
  // Other schemes and text that is no address are refused, and the user
  // told so.
  for (const char* text : {"file:///etc/passwd", "javascript://alert(1)", "two words", ""}) {
    SCOPED_TRACE(text);
    dialogs_.shown.clear();
    EXPECT_FALSE(logic_->OpenWebAddress(text));
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_NE(dialogs_.shown[0].text.find("This address is not opened"), std::string::npos);
  }
  EXPECT_EQ(desktop_.opened,
            (std::vector<std::string>{"https://example.org/a?b=c", "http://www.example.org"}));
  EXPECT_TRUE(desktop_.started.empty());
}

// A mailto link becomes a composer request. Its address, subject with %20 decoded to a space, and
// cc parameter are filled in, and nothing goes to the desktop.
TEST_F(MainLogicTest, AMailLinkOpensOurComposerNotTheDesktopsMailClient) {
  EXPECT_TRUE(logic_->OpenWebAddress("mailto:ann@example.org?subject=Hi%20there&cc=bo@x.org"));
  EXPECT_TRUE(desktop_.opened.empty());
  ASSERT_EQ(view_.composer_requests.size(), 1u);
  EXPECT_EQ(view_.composer_requests[0].MailTo, "ann@example.org");
  EXPECT_EQ(view_.composer_requests[0].Subject, "Hi there");
  EXPECT_EQ(view_.composer_requests[0].MailCC, "bo@x.org");
}

// With the custom browser options on, the program is started with the address as its only
// argument, and the desktop's own opener is not used.
TEST_F(MainLogicTest, TheUsersOwnBrowserOpensLinksWhenTheOptionsSaySo) {
  WriteOption(Options(), opt::UseCustomBrowser, true);
  WriteOption(Options(), opt::CustomBrowser, std::string("/usr/bin/links2"));
  EXPECT_TRUE(logic_->OpenWebAddress("https://example.org/"));
  EXPECT_EQ(desktop_.started,
            (std::vector<std::vector<std::string>>{{"/usr/bin/links2", "https://example.org/"}}));
  EXPECT_TRUE(desktop_.opened.empty());
  // A browser that cannot be started is said so.
  desktop_.answer = false;
  EXPECT_FALSE(logic_->OpenWebAddress("https://example.org/"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_NE(dialogs_.shown[0].text.find("No web browser could be started"), std::string::npos);
}

// The launch command counts one start on the fake desktop. When that fails, the exact message
// compared here is shown.
TEST_F(MainLogicTest, LaunchBrowserStartsTheDefaultBrowserOrSaysThereIsNone) {
  EXPECT_TRUE(Enabled(TMainCmd::kLaunchBrowser));
  logic_->Execute(TMainCmd::kLaunchBrowser);
  EXPECT_EQ(desktop_.browsers_launched, 1);
  EXPECT_TRUE(dialogs_.shown.empty());
  desktop_.answer = false;
  logic_->Execute(TMainCmd::kLaunchBrowser);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "No default web browser was found.");
}

// A pending request waits before opening its composer, so processing the events already pending
// opens nothing.
TEST_F(MainLogicTest, APendingRequestOpensItsComposerHalfASecondLater) {
  CustomDataRecord first, second;
  first.MailTo = "first@example.org";
  second.MailTo = "second@example.org";
  const auto start = std::chrono::steady_clock::now();
  logic_->SetPendingRequest(first);
  loop_.ProcessPendingEvents();
  EXPECT_TRUE(view_.composer_requests.empty());
  // A second request before the first opened takes its place.
  logic_->SetPendingRequest(second);
  ASSERT_TRUE(loop_.RunUntil([&] { return !view_.composer_requests.empty(); }));
  // The elapsed time is checked against 450 ms, while the delay constant is 500 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  ASSERT_EQ(view_.composer_requests.size(), 1u);
  EXPECT_EQ(view_.composer_requests[0].MailTo, "second@example.org");
  EXPECT_EQ(cMainWindowLogic::kPendingRequestDelayMs, 500);
}

// The window list button is enabled exactly while the list holds an entry; a and b serve only as
// two distinct window pointers.
TEST_F(MainLogicTest, WindowListButtonFollowsItsEntries) {
  cWindowList& w = logic_->WindowList();
  EXPECT_FALSE(w.ButtonEnabled());
  int a = 0, b = 0;
  auto ea = w.AddToWindowList(&a, "Composer one");
  auto eb = w.AddToWindowList(&b, "Composer two");
  EXPECT_TRUE(w.ButtonEnabled());
  w.DropWindowListEntry(ea);
  EXPECT_TRUE(w.ButtonEnabled());
  w.DropWindowListEntry(eb);
  EXPECT_FALSE(w.ButtonEnabled());
}

// Close writes the given positions, marks ClosedCorrectly, saves the bold marks and closes the
// mailbox. After it, the tree refuses further selection.
TEST_F(MainLogicTest, CloseSavesPositionsBoldMarksAndClosedCorrectly) {
  const std::string inbox = PathOf(logic_->InboxNode());
  logic_->SelectNode(logic_->Tree().Root());
  logic_->DataModule()->StoreMessage(inbox, SampleMessage("unread"), "");
  logic_->SelectNode(logic_->InboxNode());
  cMainPositions p;
  p.Width = 900;
  p.LeftPaneWidth = 210;
  logic_->Close(p);
  EXPECT_TRUE(logic_->Closing());
  EXPECT_FALSE(logic_->SelectNode(logic_->Tree().Root()));  // the tree refuses from now on
  EXPECT_EQ(Options().ReadInteger("Positions", "Width", 0), 900);
  EXPECT_EQ(Options().ReadInteger("Positions", "LeftPaneWidth", 0), 210);
  EXPECT_TRUE(Options().ReadBool("Recovery", "ClosedCorrectly", false));
  // Bold marks are keyed by mailbox path; the Inbox holds one unread message, so its value is "1".
  EXPECT_EQ(Options().ReadString("BoldedFolders", inbox, ""), "1");
  EXPECT_TRUE(logic_->DataModule()->CurrentMailboxPath().empty());
}

// A setting equal to the designed default, or differing from it only by underline, yields the
// desktop font. Any other setting gives its family, size and styles as they are.
TEST(MainAppearance, FontSettingsBecomeFontsToApply) {
  struct Row {
    const char* name;
    cFontSetting setting;
    bool desktop;
    int point_size;
  };
  cFontSetting designed;
  cFontSetting designed_underlined;
  designed_underlined.Underline = true;
  cFontSetting designed_bold;
  designed_bold.Bold = true;
  cFontSetting larger;
  larger.Size = 10;
  cFontSetting other;
  other.Name = "DejaVu Serif";
  other.Size = 12;
  other.Italic = other.StrikeOut = true;
  cFontSetting no_size;
  no_size.Name = "DejaVu Sans";
  no_size.Size = 0;
  const Row rows[] = {
      {"designed default is the desktop font", designed, true, 0},
      {"underline alone keeps the desktop font", designed_underlined, true, 0},
      {"bold designed family is used as it is", designed_bold, false, 8},
      {"another size of the designed family", larger, false, 10},
      {"another family with its style", other, false, 12},
      {"no size leaves the family's default size", no_size, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const cFontLook look = FontLookFrom(r.setting);
    EXPECT_EQ(look.Desktop, r.desktop);
    // A desktop look has no family or size to compare, so the rest of the row is skipped.
    if (r.desktop) continue;
    EXPECT_EQ(look.Family, r.setting.Name);
    EXPECT_EQ(look.PointSize, r.point_size);
    EXPECT_EQ(look.Bold, r.setting.Bold);
    EXPECT_EQ(look.Italic, r.setting.Italic);
    EXPECT_EQ(look.Underline, r.setting.Underline);
    EXPECT_EQ(look.StrikeOut, r.setting.StrikeOut);
  }
}

// 0 gives no colour, which leaves the desktop's. Otherwise red comes from the low byte: 0x123456
// gives red 0x56, green 0x34 and blue 0x12, and 0x800000 gives blue 0x80.
TEST(MainAppearance, ColourSettingIsRedGreenBlueFromTheLowByteAndZeroIsTheDesktops) {
  EXPECT_FALSE(ColorFrom(0));
  const auto navy = ColorFrom(0x800000);
  ASSERT_TRUE(navy);
  EXPECT_EQ(navy->Red, 0);
  EXPECT_EQ(navy->Green, 0);
  EXPECT_EQ(navy->Blue, 0x80);
  const auto c = ColorFrom(0x123456);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Red, 0x56);
  EXPECT_EQ(c->Green, 0x34);
  EXPECT_EQ(c->Blue, 0x12);
}

// Appearance is read from the options each time it is called. The defaults are desktop fonts, no
// preview colour and a tray icon.
TEST_F(MainLogicTest, AppearanceFollowsTheOptionsFile) {
  cMainAppearance a = logic_->Appearance();
  EXPECT_TRUE(a.ListFont.Desktop);
  EXPECT_TRUE(a.PreviewFont.Desktop);
  EXPECT_FALSE(a.PreviewColor);
  EXPECT_TRUE(a.TrayIcon);

  cFontSetting list;
  list.Name = "DejaVu Sans";
  list.Size = 11;
  WriteFontSetting(list, Options(), "MainWindowFont");
  cFontSetting preview;
  preview.Name = "DejaVu Serif";
  preview.Bold = true;
  preview.Color = 0x0000ff;
  WriteFontSetting(preview, Options(), "MsgPreviewFont");
  Options().WriteBool("Options", "DoNotShowSysTrayIcon", true);
  a = logic_->Appearance();
  EXPECT_FALSE(a.ListFont.Desktop);
  EXPECT_EQ(a.ListFont.Family, "DejaVu Sans");
  EXPECT_EQ(a.ListFont.PointSize, 11);
  EXPECT_EQ(a.PreviewFont.Family, "DejaVu Serif");
  EXPECT_TRUE(a.PreviewFont.Bold);
  ASSERT_TRUE(a.PreviewColor);
  // The preview colour 0x0000ff has 0xff in the low byte, so red is 0xff and blue is 0.
  EXPECT_EQ(a.PreviewColor->Red, 0xff);
  EXPECT_EQ(a.PreviewColor->Blue, 0);
  // DoNotShowSysTrayIcon true turns the tray icon off.
  EXPECT_FALSE(a.TrayIcon);
}

// A height of 100 is too small and is replaced by kDesignedHeight. The main split is the left pane
// width and the rest of the width: 800 - 250 = 550.
TEST_F(MainLogicTest, RestoreLayoutReadsThePositionKeys) {
  Options().WriteInteger("Positions", "Width", 800);
  Options().WriteInteger("Positions", "Height", 100);  // too small: designed height
  Options().WriteInteger("Positions", "LeftPaneWidth", 250);
  const cMainLayout l = logic_->RestoreLayout();
  EXPECT_EQ(l.Width, 800);
  EXPECT_EQ(l.Height, kDesignedHeight);
  EXPECT_EQ(l.MainSplit, (std::vector<int>{250, 550}));
}

// On one 1024x768 screen at the origin, a Left of 99999 lies off the screen and is dropped. A Left
// of 40 is kept, together with the Top of 20.
TEST_F(MainLogicTest, RestoreLayoutDropsAPlaceOffTheScreen) {
  const std::vector<cScreenRect> screen{{0, 0, 1024, 768}};
  Options().WriteInteger("Positions", "Left", 99999);
  Options().WriteInteger("Positions", "Top", 20);
  EXPECT_FALSE(logic_->RestoreLayout(screen).Left.has_value());
  Options().WriteInteger("Positions", "Left", 40);
  EXPECT_EQ(logic_->RestoreLayout(screen).Left, 40);
  EXPECT_EQ(logic_->RestoreLayout(screen).Top, 20);
}

// Without a layout file the designed columns are used and the list is unsorted, shown by -1. A
// saved layout sets widths, order and sort, and Close writes them back.
TEST_F(MainLogicTest, ColumnLayoutSortsTheListAndComesBackWhenTheWindowCloses) {
  // No layout file: the designed columns, no sort.
  cColumnLayout c = logic_->RestoreColumns();
  EXPECT_TRUE(c.Widths.empty());
  EXPECT_EQ(c.SortColumn, -1);
  EXPECT_EQ(logic_->List().SortColumn(), -1);

  {
    platform::IniFile layout(*fs_, settings_->HomeFile("DA3_Layout.ini"));
    cColumnLayout saved;
    saved.Widths = {200, 120, 40, 130, 90};
    saved.Order = {0, 3, 1, 2, 4};
    saved.SortColumn = kColDate;
    saved.SortDescending = true;
    WriteColumnLayout(layout, kMainWndColumnsSection, saved);
  }
  c = logic_->RestoreColumns();
  // The attachment column keeps its designed width.
  EXPECT_EQ(c.Widths, (std::vector<int>{200, 120, 0, 130, 90}));
  EXPECT_EQ(c.Order, (std::vector<int>{0, 3, 1, 2, 4}));
  EXPECT_EQ(c.SortColumn, kColDate);
  EXPECT_EQ(logic_->List().SortColumn(), kColDate);
  EXPECT_TRUE(logic_->List().SortDescending());

  // A header click changes the sort to Subject, and Close saves that sort, not the restored Date
  // sort.
  logic_->OnHeaderClicked(kColSubject);
  cMainWindowGeometry g;
  g.Width = 1000;
  g.Height = 700;
  g.MainSplit = {210, 780};
  // The second value of 0 marks the contact pane as hidden, so ContactPaneHeight is not written.
  g.LeftSplit = {700, 0};  // hidden contact pane
  g.ColumnWidths = {210, 110, 18, 140, 80};
  g.ColumnOrder = {1, 0, 2, 3, 4};
  logic_->Close(g);
  // A second Close is accepted and leaves what the first one wrote unchanged.
  logic_->Close(g);  // a second close changes nothing
  EXPECT_TRUE(logic_->Closing());
  platform::IniFile layout(*fs_, settings_->HomeFile("DA3_Layout.ini"));
  const cColumnLayout saved = ReadColumnLayout(layout, kMainWndColumnsSection, kMsgColumnCount);
  EXPECT_EQ(saved.Widths, g.ColumnWidths);
  EXPECT_EQ(saved.Order, g.ColumnOrder);
  EXPECT_EQ(saved.SortColumn, kColSubject);
  EXPECT_EQ(Options().ReadInteger("Positions", "Width", 0), 1000);
  // RightPaneWidth is saved from the second value of MainSplit, 780.
  EXPECT_EQ(Options().ReadInteger("Positions", "RightPaneWidth", 0), 780);
  EXPECT_FALSE(Options().ValueExists("Positions", "ContactPaneHeight"));
  EXPECT_TRUE(Options().ReadBool("Recovery", "ClosedCorrectly", false));
}

// Account names follow the section order of the accounts file: Work, written first, comes before
// Home, although Home sorts first by letter.
TEST_F(MainLogicTest, AccountNamesComeInTheFileOrder) {
  EXPECT_TRUE(logic_->AccountNames().empty());
  settings_->AccountsFile->WriteString("Work", "POP3Server", "pop.example.org");
  settings_->AccountsFile->WriteString("Home", "POP3Server", "pop.example.net");
  EXPECT_EQ(logic_->AccountNames(), (std::vector<std::string>{"Work", "Home"}));
}

// Double-clicking a message edits it as new in Unsent and Unfinished, and replies to the author in
// every other mailbox, including a mailbox the user created.
TEST_F(MainLogicTest, DoubleClickEditsUnsentAndUnfinishedAndRepliesElsewhere) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Archive"};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMailboxNew));
  const std::pair<const char*, TMainCmd> rows[] = {
      {"Inbox", TMainCmd::kReplyAuthor},      {"Unsent", TMainCmd::kEditAsNew},
      {"Sent Items", TMainCmd::kReplyAuthor}, {"Unfinished", TMainCmd::kEditAsNew},
      {"Trash", TMainCmd::kReplyAuthor},      {"Archive", TMainCmd::kReplyAuthor},
  };
  for (const auto& [caption, cmd] : rows) {
    SCOPED_TRACE(caption);
    ASSERT_TRUE(logic_->SelectNode(Node(caption)));
    EXPECT_EQ(logic_->DoubleClickAction(), cmd);
  }
}

// The prompt keeps at most 255 characters: 256 and 1000 are cut to 255, while 0, 8 and 255 stay as
// they are.
TEST_F(MainLogicTest, MailboxPasswordFromThePromptIsCutTo255Characters) {
  const std::pair<size_t, size_t> rows[] = {{0, 0}, {8, 8}, {255, 255}, {256, 255}, {1000, 255}};
  for (const auto& [typed, kept] : rows) {
    SCOPED_TRACE(typed);
    view_.mailbox_password = std::string(typed, 'p');
    std::string password;
    ASSERT_TRUE(logic_->DataModule()->PasswordPrompt("Locked", password));
    EXPECT_EQ(password.size(), kept);
  }
  // With no password set, the fake view's prompt is cancelled, and PasswordPrompt returns false.
  view_.mailbox_password.reset();
  std::string password = "unchanged";
  EXPECT_FALSE(logic_->DataModule()->PasswordPrompt("Locked", password));
}

// The popup depends on place and selection. In the tree: nothing at the root, the folder menu on a
// folder and the mailbox menu on a mailbox. In the list: the message menu only once a row is
// selected.
TEST_F(MainLogicTest, ContextMenusFollowTheSelection) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Projects"};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kFolderNew));
  using P = TPopupPlace;
  using M = TPopupMenu;
  EXPECT_EQ(logic_->PopupFor(P::kFolderTree), std::nullopt);  // the root has none
  logic_->SelectNode(Node("Projects"));
  EXPECT_EQ(logic_->PopupFor(P::kFolderTree), M::popFolder);
  logic_->SelectNode(logic_->InboxNode());
  EXPECT_EQ(logic_->PopupFor(P::kFolderTree), M::popMailbox);

  EXPECT_EQ(logic_->PopupFor(P::kMessageList), std::nullopt);
  logic_->SelectNode(logic_->Tree().Root());
  logic_->DataModule()->StoreMessage(PathOf(logic_->InboxNode()), SampleMessage("one"), "");
  logic_->SelectNode(logic_->InboxNode());
  // Opening a mailbox that holds a message selects a row in the view, and that selection enables
  // the message menu.
  ASSERT_FALSE(view_.SelectedKeys().empty());
  EXPECT_EQ(logic_->PopupFor(P::kMessageList), M::popMsgs);

  // In the contact pane, the second argument picks the contact menu when true and the pane's own
  // menu when false.
  EXPECT_EQ(logic_->PopupFor(P::kContactPane, true), M::popContact);
  EXPECT_EQ(logic_->PopupFor(P::kContactPane, false), M::popContactPane);

  logic_->UpdateAttachmentMenu(false);
  EXPECT_FALSE(Enabled(TMainCmd::kOpenAttachment));
  logic_->UpdateAttachmentMenu(true);
  EXPECT_TRUE(Enabled(TMainCmd::kOpenAttachment));
}

// MatchWindows gives, for each entry in the order it was added, the index of its open window, or
// -1 when none matches.
TEST(WindowList, EntriesFindTheirWindowsByPointerOrSessionsByCaption) {
  cWindowList list;
  int composer = 0, book = 0, session_a = 0, session_b = 0, session_c = 0;
  list.AddToWindowList(&composer, "New message");
  list.AddToWindowList(&session_a, "Checking mail");
  list.AddToWindowList(&book, "Address book");
  list.AddToWindowList(&session_b, "Checking mail");
  list.AddToWindowList(&session_c, "Sending mail");
  int progress1 = 0, progress2 = 0, stray = 0;
  const std::vector<cWindowList::OpenWindow> open = {
      {&progress1, "Checking mail", true},  // 0
      {&book, "Address book", false},       // 1
      {&stray, "New message", true},        // 2: a session window never matches a pointer
      {&progress2, "Checking mail", true},  // 3
      {&composer, "Renamed since", false},  // 4: registered windows match by pointer only
  };
  // The second "Checking mail" entry gets the second window of that caption;
  // "Sending mail" has no window open.
  EXPECT_EQ(list.MatchWindows(open), (std::vector<int>{4, 0, 1, 3, -1}));
  // With no open windows, each of the five entries gets -1.
  EXPECT_EQ(list.MatchWindows({}), (std::vector<int>{-1, -1, -1, -1, -1}));
}

}  // namespace
}  // namespace rp
