// What the reader sees in the main window: questions that default to No,
// the chosen sort, refused passwords, dragging tree nodes, unread counts in
// the tree, the HTML version of a message, and the attachments pane.
#include <set>

#include "mainwindow/unitAttachmentSupport.h"
#include "platform/IniFile.h"
#include "tests/mainwindow/MainLogicFixture.h"

namespace rp {
namespace {

using test::SampleMessage;
using test_main::MainLogicTest;

// Makes an ordinary mailbox at the top level and answers its node.
cMailNode* NewMailbox(cMainWindowLogic& logic, test_main::FakeView& view, const std::string& name) {
  // The root is selected so the new mailbox is made at the top level. The names queue answers the
  // name prompt, and the first node with that caption is returned, or nullptr.
  logic.SelectNode(logic.Tree().Root());
  view.names = {name};
  logic.Execute(TMainCmd::kMailboxNew);
  for (cMailNode* n : logic.Tree().Nodes())
    if (n->Caption == name) return n;
  return nullptr;
}

// Writes through the default file system and first creates every folder before the last '/' in the
// path.
void WriteBytes(const std::string& path, const std::string& bytes) {
  platform::FileSystem& fs = platform::DefaultFileSystem();
  platform::CreateDirectories(fs, path.substr(0, path.rfind('/')));
  platform::AtomicWriteFile(fs, path, bytes);
}

TEST_F(MainLogicTest, DestructiveQuestionsDefaultToNo) {
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Folder"};
  logic_->Execute(TMainCmd::kFolderNew);
  cMailNode* box = NewMailbox(*logic_, view_, "Box");
  logic_->DataModule()->StoreMessage(PathOf(box), SampleMessage("kept"), "");
  // One message in Box and one in the Trash, so the counts at the end prove that the No answers
  // emptied nothing.
  logic_->DataModule()->StoreMessage(PathOf(logic_->Tree().TrashNode()), SampleMessage("binned"),
                                     "");

  struct Row {
    const char* what;
    cMailNode* select;
    TMainCmd cmd;
    const char* caption;
  };
  const Row rows[] = {
      {"empty a mailbox", box, TMainCmd::kMailboxEmpty, "EMPTY FOLDER confirmation"},
      {"delete a mailbox", box, TMainCmd::kMailboxDelete, "DELETE Confirmation"},
      {"delete a folder", Node("Folder"), TMainCmd::kFolderDelete, "DELETE confirmation"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    logic_->SelectNode(r.select);
    dialogs_.shown.clear();
    // Each question takes the next queued answer, so every row here is answered No.
    dialogs_.answers = {MsgResult::kNo};  // what Enter answers now
    ASSERT_TRUE(logic_->Execute(r.cmd));
    // Each command asks exactly one question, and its default button must be No.
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].caption, r.caption);
    EXPECT_EQ(dialogs_.shown[0].default_button, MsgResult::kNo);
  }
  // Nothing was touched by those No answers.
  EXPECT_NE(Node("Folder"), nullptr);
  ASSERT_NE(Node("Box"), nullptr);
  logic_->SelectNode(Node("Box"));
  EXPECT_EQ(logic_->List().Count(), 1);

  view_.trash_answer = {false, false};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kEmptyTrash));
  // Empty Trash asks through the view, not through dialogs_, and its default is also No; the
  // binned message is still there.
  EXPECT_EQ(view_.trash_default, MsgResult::kNo);
  logic_->SelectNode(logic_->Tree().TrashNode());
  EXPECT_EQ(logic_->List().Count(), 1);
}

TEST_F(MainLogicTest, ChosenSortIsAppliedWhenAMailboxOpensAndAtStart) {
  const std::string inbox = PathOf(logic_->InboxNode());
  logic_->SelectNode(logic_->Tree().Root());
  int n = 0;
  for (const char* s : {"banana", "cherry", "apple"})
    logic_->DataModule()->StoreMessage(inbox, SampleMessage(s),
                                       "DA3Message_" + std::to_string(++n));
  // With no sort chosen, the list shows the last stored first, so "apple" is at the top.
  logic_->SelectNode(logic_->InboxNode());
  // Unsorted: the last stored first.
  EXPECT_EQ(logic_->List().Row(0).Subject, "apple");
  logic_->OnHeaderClicked(kColSubject);  // first click: descending
  logic_->OnHeaderClicked(kColSubject);  // second: ascending
  // Leaving and reopening the Inbox shows that the chosen order is kept and applied again when a
  // mailbox opens.
  logic_->SelectNode(logic_->Tree().Root());
  logic_->SelectNode(logic_->InboxNode());
  ASSERT_EQ(logic_->List().Count(), 3);
  EXPECT_EQ(logic_->List().Row(0).Subject, "apple");
  EXPECT_EQ(logic_->List().Row(1).Subject, "banana");
  EXPECT_EQ(logic_->List().Row(2).Subject, "cherry");
  EXPECT_EQ(view_.subject, "apple");  // the first row of the order is shown

  // The next run: the window restores the columns before the Inbox opens.
  logic_->Close(cMainWindowGeometry{});
  logic_.reset();
  {
    // The layout is written in its own block, so the IniFile's lifetime ends before the new logic
    // is built. It replaces the saved sort with Subject descending.
    platform::IniFile layout(*fs_, settings_->HomeFile("DA3_Layout.ini"));
    cColumnLayout c;
    c.SortColumn = kColSubject;
    c.SortDescending = true;
    WriteColumnLayout(layout, kMainWndColumnsSection, c);
  }
  logic_ =
      std::make_unique<cMainWindowLogic>(*settings_, dialogs_, view_, platform::SystemEnv(loop_));
  view_.logic = logic_.get();
  // RestoreColumns runs before Create, as at the start of a run, so the Inbox that Create opens is
  // already in the order cherry, banana, apple.
  logic_->RestoreColumns();
  logic_->Create();
  ASSERT_EQ(logic_->List().Count(), 3);
  EXPECT_EQ(logic_->List().Row(0).Subject, "cherry");
  EXPECT_EQ(logic_->List().Row(2).Subject, "apple");
  EXPECT_EQ(view_.subject, "cherry");
}

TEST_F(MainLogicTest, WrongMailboxPasswordSaysSoAndSelectsTheRoot) {
  cMailNode* box = NewMailbox(*logic_, view_, "Secret");
  logic_->SelectNode(box);
  view_.names = {"right"};
  // The protect command takes its password, "right", from the names queue.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMailboxProtect));
  logic_->SelectNode(logic_->Tree().Root());  // written with its password

  dialogs_.shown.clear();
  // The password prompt is answered with "wrong".
  view_.mailbox_password = "wrong";
  logic_->SelectNode(Node("Secret"));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].caption, "Invalid password");
  EXPECT_EQ(dialogs_.shown[0].text, "The password you've entered is invalid.");
  // After a refusal, both the logic and the view's tree fall back to the root, and no mailbox
  // stays open.
  EXPECT_EQ(logic_->SelectedNode(), logic_->Tree().Root());
  EXPECT_EQ(view_.tree_selection, logic_->Tree().Root());
  EXPECT_EQ(view_.caption, "Orwick Raven Post");
  EXPECT_TRUE(logic_->DataModule()->CurrentMailboxPath().empty());

  // A cancelled prompt needs no message; the root is selected all the same.
  dialogs_.shown.clear();
  // An empty optional acts as a cancelled password prompt.
  view_.mailbox_password.reset();
  logic_->SelectNode(Node("Secret"));
  EXPECT_TRUE(dialogs_.shown.empty());
  EXPECT_EQ(logic_->SelectedNode(), logic_->Tree().Root());

  // The right password opens the mailbox with no dialog.
  view_.mailbox_password = "right";
  logic_->SelectNode(Node("Secret"));
  EXPECT_EQ(logic_->SelectedNode(), Node("Secret"));
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(MainLogicTest, NoMailboxOpensWhileANodeIsDragged) {
  cMailNode* box = NewMailbox(*logic_, view_, "Moving");
  cMailNode* other = NewMailbox(*logic_, view_, "Other");
  logic_->SelectNode(logic_->InboxNode());
  // The root and the default mailboxes stay where they are.
  EXPECT_FALSE(logic_->BeginNodeDrag(logic_->InboxNode()));
  EXPECT_FALSE(logic_->BeginNodeDrag(logic_->Tree().Root()));

  ASSERT_TRUE(logic_->BeginNodeDrag(box));
  EXPECT_TRUE(logic_->NodeDragging());
  // The prompt count is noted here, so the check below proves that no password was asked while the
  // drag was going on.
  const int asked = view_.password_asked;
  // While a drag is under way, selecting a node is refused, and the Inbox stays selected and open.
  EXPECT_FALSE(logic_->SelectNode(other));
  EXPECT_FALSE(logic_->SelectNode(box));
  EXPECT_EQ(logic_->SelectedNode(), logic_->InboxNode());
  EXPECT_EQ(logic_->DataModule()->CurrentMailboxPath(), PathOf(logic_->InboxNode()));
  EXPECT_EQ(view_.password_asked, asked);
  // The drop itself moves and selects the node.
  view_.names = {"Into"};
  logic_->EndNodeDrag();
  logic_->SelectNode(logic_->Tree().Root());
  logic_->Execute(TMainCmd::kFolderNew);
  ASSERT_TRUE(logic_->BeginNodeDrag(Node("Moving")));
  // DropNode moves the node under the folder and selects it. Once EndNodeDrag has run, selecting
  // another node works again.
  logic_->DropNode(Node("Moving"), Node("Into"));
  logic_->EndNodeDrag();
  EXPECT_EQ(logic_->SelectedNode(), Node("Moving"));
  EXPECT_EQ(Node("Moving")->Parent, Node("Into"));
  EXPECT_TRUE(logic_->SelectNode(Node("Other")));
}

TEST_F(MainLogicTest, TreeShowsTheUnreadCountOfBoldMailboxesOnly) {
  cMailNode* work = NewMailbox(*logic_, view_, "Work");
  const std::string work_path = PathOf(work);
  const std::string inbox = PathOf(logic_->InboxNode());
  logic_->DataModule()->StoreMessage(inbox, SampleMessage("one"), "");
  logic_->DataModule()->StoreMessage(inbox, SampleMessage("two"), "");
  logic_->SelectNode(logic_->InboxNode());
  // Both samples are unread, and the open Inbox shows 2.
  EXPECT_EQ(logic_->UnreadShown(logic_->InboxNode()), 2);

  // New mail filed into a mailbox not on screen, as a fetch files it.
  ISessionHost& host = *logic_;
  // The fetch steps come in the order a fetch uses them: start the run, then for each stored
  // message mark the mailbox new and report it changed.
  host.NewMailRunStarted();
  for (const char* s : {"a", "b", "c"}) {
    logic_->DataModule()->StoreMessage(work_path, SampleMessage(s), "");
    host.MarkMailboxNew(work_path);
    host.MailboxChanged(work_path);
  }
  EXPECT_TRUE(Node("Work")->IsBold());
  // The Work count is filled in later by work on the event loop, so the test waits for it to reach
  // 3.
  loop_.RunUntil([&] { return logic_->UnreadShown(Node("Work")) == 3; });
  EXPECT_EQ(logic_->UnreadShown(Node("Work")), 3);
  EXPECT_EQ(Node("Work")->Caption, "Work");  // display only

  // Read on screen, the count follows; leaving keeps the last count.
  view_.selected = {view_.current};
  logic_->MarkMessages(true);
  EXPECT_EQ(logic_->UnreadShown(logic_->InboxNode()), 1);
  logic_->SelectNode(Node("Work"));
  EXPECT_EQ(logic_->UnreadShown(logic_->InboxNode()), 1);
  EXPECT_EQ(logic_->UnreadShown(Node("Work")), 3);

  // No count on folders, the root, or a mailbox with nothing unread.
  logic_->SelectNode(logic_->Tree().Root());
  view_.names = {"Folder"};
  logic_->Execute(TMainCmd::kFolderNew);
  EXPECT_EQ(logic_->UnreadShown(Node("Folder")), 0);
  EXPECT_EQ(logic_->UnreadShown(logic_->Tree().Root()), 0);
  // The Trash is empty, so it has nothing unread and shows no count.
  EXPECT_EQ(logic_->UnreadShown(logic_->Tree().TrashNode()), 0);

  // The next run: the bold marks come back and the counts are read anew.
  logic_->Close(cMainWindowGeometry{});
  logic_.reset();
  // After a restart, Work is counted again from its file; the Inbox count comes from the list
  // because the Inbox is open on screen.
  Start();
  loop_.RunUntil([&] { return logic_->UnreadShown(Node("Work")) == 3; });
  EXPECT_EQ(logic_->UnreadShown(Node("Work")), 3);
  EXPECT_EQ(logic_->UnreadShown(logic_->InboxNode()), 1);  // on screen
}

TEST_F(MainLogicTest, APasswordProtectedBoldMailboxShowsNoCount) {
  cMailNode* box = NewMailbox(*logic_, view_, "Locked");
  logic_->SelectNode(box);
  view_.names = {"pw"};
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMailboxProtect));
  logic_->SelectNode(logic_->InboxNode());
  view_.password_asked = 0;
  ISessionHost& host = *logic_;
  host.NewMailRunStarted();
  host.MarkMailboxNew(PathOf(Node("Locked")));
  host.MailboxChanged(PathOf(Node("Locked")));
  // The predicate never holds, so this only lets queued work run.
  loop_.RunUntil([] { return false; });
  EXPECT_TRUE(Node("Locked")->IsBold());
  EXPECT_EQ(logic_->UnreadShown(Node("Locked")), 0);
  // Counting would need the mailbox's password, so the bold mailbox shows 0 and no password is
  // ever asked.
  EXPECT_EQ(view_.password_asked, 0);  // counting never asks
}

TEST(HtmlVersion, PathFollowsTheContentTypeAndTheSubject) {
  struct Row {
    const char* what;
    const char* type;
    bool html;
    std::vector<std::string> attachments;
    const char* want;
  };
  // For alternative and related types, the first .html or .htm attachment is used, in any case.
  // For mixed, only an attachment named after the subject counts, "(2)" suffix included, so a real
  // "report.html" gives none. An HTML body, or no HTML attachment at all, gives "".
  const Row rows[] = {
      {"alternative takes its html part",
       "MULTIPART/ALTERNATIVE",
       false,
       {"/att/notes.txt", "/att/Weekly news.html"},
       "/att/Weekly news.html"},
      {"related counts as alternative", "multipart/related", false, {"/att/x.HTM"}, "/att/x.HTM"},
      {"mixed takes only the subject's name",
       "MULTIPART/MIXED",
       false,
       {"/att/report.html", "/att/Weekly news (2).html"},
       "/att/Weekly news (2).html"},
      {"mixed with a real html file has none", "MULTIPART/MIXED", false, {"/att/report.html"}, ""},
      {"an html body has no other version", "TEXT/HTML", true, {"/att/Weekly news.html"}, ""},
      {"no html attachment", "MULTIPART/ALTERNATIVE", false, {"/att/a.pdf"}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    cDA3Message m;
    m.Subject = "Weekly news";
    m.ContentType = r.type;
    m.IsHTML = r.html;
    m.Attachments = r.attachments;
    // HasAttachments is kept in step with the list, as a stored message has it.
    m.HasAttachments = !r.attachments.empty();
    EXPECT_EQ(HtmlVersionPath(m), r.want);
  }
}

TEST(HtmlVersion, TextIsReadInItsDeclaredCharset) {
  // Lines are split on CRLF or LF with the terminators removed, and the text is converted from the
  // charset that the meta tag declares into UTF-8.
  EXPECT_EQ(HtmlLinesFromBytes("<meta charset=\"iso-8859-1\">\r\n<p>caf\xe9</p>"),
            (std::vector<std::string>{"<meta charset=\"iso-8859-1\">", "<p>caf\xc3\xa9</p>"}));
  EXPECT_EQ(
      HtmlLinesFromBytes("<meta http-equiv=Content-Type content='text/html; charset=utf-8'>"
                         "\n<p>\xc3\xa9</p>"),
      (std::vector<std::string>{"<meta http-equiv=Content-Type content='text/html; charset=utf-8'>",
                                "<p>\xc3\xa9</p>"}));
  // Undeclared: UTF-8 when valid, else Windows-1252.
  EXPECT_EQ(HtmlLinesFromBytes("\x93q\x94"),
            (std::vector<std::string>{"\xe2\x80\x9cq\xe2\x80\x9d"}));
}

TEST_F(MainLogicTest, ShowHtmlVersionShowsTheSavedHtmlPartWhenChosen) {
  const std::string html = settings_->AttachmentsFolder + "News.html";
  // The saved part declares its own charset in a meta tag.
  WriteBytes(html,
             "<html><head><meta charset=\"iso-8859-1\"></head><body><p>Caf\xe9 "
             "<img src=\"https://tracker.example.com/p.gif\"></p></body></html>");
  cDA3Message m = SampleMessage("News");
  m.ContentType = "MULTIPART/ALTERNATIVE";
  m.Body = {"Plain text version"};
  m.HasAttachments = true;
  m.Attachments = {html};
  logic_->SelectNode(logic_->Tree().Root());
  logic_->DataModule()->StoreMessage(PathOf(logic_->InboxNode()), m, "");
  logic_->SelectNode(logic_->InboxNode());
  // Off by default: the text.
  EXPECT_FALSE(logic_->Commands().Checked(TMainCmd::kViewPreferHTML));
  EXPECT_FALSE(view_.body_html);
  EXPECT_EQ(view_.body, (std::vector<std::string>{"Plain text version"}));

  // The command flips the option, stores it as PreferHTML, and shows the message again at once as
  // HTML.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kViewPreferHTML));
  EXPECT_TRUE(logic_->Commands().Checked(TMainCmd::kViewPreferHTML));
  EXPECT_TRUE(Options().ReadBool("Options", "PreferHTML", false));
  EXPECT_TRUE(view_.body_html);
  ASSERT_EQ(view_.body.size(), 1u);
  // The page text reaches the view converted from its declared charset into UTF-8.
  EXPECT_NE(view_.body[0].find("Caf\xc3\xa9"), std::string::npos);

  // Once the file is gone, the text shows again.
  fs_->Remove(html);
  logic_->SelectNode(logic_->Tree().Root());
  // Reopening the message after the file is removed falls back to the plain text.
  logic_->SelectNode(logic_->InboxNode());
  EXPECT_FALSE(view_.body_html);
  EXPECT_EQ(view_.body, (std::vector<std::string>{"Plain text version"}));

  // A second run of the command turns the option off and stores false.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kViewPreferHTML));
  EXPECT_FALSE(Options().ReadBool("Options", "PreferHTML", true));
}

TEST_F(MainLogicTest, AttachmentThatNoProgramOpensIsSaidSo) {
  const std::string file = settings_->AttachmentsFolder + "data.xyz";
  WriteBytes(file, "payload");
  std::vector<std::string> opened;
  bool opens = false;
  // Hook in place of the desktop opener: it records each path and answers `opens`, where false
  // means no program took the file.
  logic_->OpenFile = [&](const std::string& p) {
    opened.push_back(p);
    return opens;
  };
  logic_->OpenAttachment(file);
  EXPECT_EQ(opened, (std::vector<std::string>{file}));
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].caption, "Open attachment");
  EXPECT_NE(dialogs_.shown[0].text.find("No program"), std::string::npos);
  // The message quotes the file by its name only, without the folder.
  EXPECT_NE(dialogs_.shown[0].text.find("\"data.xyz\""), std::string::npos);

  // The desktop may only find out later; the same message then.
  dialogs_.shown.clear();
  opens = true;
  logic_->OpenAttachment(file);
  EXPECT_TRUE(dialogs_.shown.empty());
  // A later report from the desktop that the file was not opened gives the same "No program"
  // message.
  logic_->AttachmentNotOpened(file);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_NE(dialogs_.shown[0].text.find("No program"), std::string::npos);

  // A file that is gone is not handed on at all.
  dialogs_.shown.clear();
  opened.clear();
  // A missing file is never handed to OpenFile and gets a "could not be found" message.
  logic_->OpenAttachment(settings_->AttachmentsFolder + "gone.pdf");
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_NE(dialogs_.shown[0].text.find("could not be found"), std::string::npos);
}

TEST_F(MainLogicTest, AttachmentsAreSavedOneOrAllWhereTheUserSays) {
  const std::string a = settings_->AttachmentsFolder + "report.pdf";
  // Two attachments share the name report.pdf but sit in different folders, so saving all must
  // number the second one.
  const std::string b = settings_->AttachmentsFolder + "sub/report.pdf";
  const std::string c = settings_->AttachmentsFolder + "notes";
  WriteBytes(a, "first");
  WriteBytes(b, "second");
  WriteBytes(c, "third");
  cDA3Message m = SampleMessage("files");
  m.HasAttachments = true;
  m.Attachments = {a, b, c};
  logic_->SelectNode(logic_->Tree().Root());
  logic_->DataModule()->StoreMessage(PathOf(logic_->InboxNode()), m, "");
  logic_->SelectNode(logic_->InboxNode());
  ASSERT_EQ(logic_->ShownAttachments(), (std::vector<std::string>{a, b, c}));

  // Save As needs an attachment selected in the pane; Save All needs only that the message has
  // attachments.
  logic_->UpdateAttachmentMenu(false);
  EXPECT_FALSE(Enabled(TMainCmd::kSaveAttachmentAs));
  EXPECT_TRUE(Enabled(TMainCmd::kSaveAllAttachments));
  logic_->UpdateAttachmentMenu(true);
  EXPECT_TRUE(Enabled(TMainCmd::kSaveAttachmentAs));

  const std::string out = home_.path() + "/out";
  fs_->CreateDirectory(out);
  view_.selected_attachment = a;
  view_.save_file = out + "/kept.pdf";
  ASSERT_TRUE(logic_->Execute(TMainCmd::kSaveAttachmentAs));
  // The dialog proposes the file name of the selected attachment, without its folder.
  EXPECT_EQ(view_.save_proposed, "report.pdf");
  EXPECT_EQ(platform::ReadFile(*fs_, out + "/kept.pdf"), "first");

  // Save all: a name already taken gets a number, nothing is overwritten.
  WriteBytes(out + "/notes", "older");
  view_.save_folder = out;
  // report.pdf is free and keeps its name; the second report.pdf becomes "report (2).pdf"; "notes"
  // is taken on disk, so the new one becomes "notes (2)" and "older" stays.
  ASSERT_TRUE(logic_->Execute(TMainCmd::kSaveAllAttachments));
  EXPECT_EQ(platform::ReadFile(*fs_, out + "/report.pdf"), "first");
  EXPECT_EQ(platform::ReadFile(*fs_, out + "/report (2).pdf"), "second");
  EXPECT_EQ(platform::ReadFile(*fs_, out + "/notes"), "older");
  EXPECT_EQ(platform::ReadFile(*fs_, out + "/notes (2)"), "third");

  // A cancelled dialog saves nothing; a failed copy says so.
  view_.save_file.reset();
  dialogs_.shown.clear();
  logic_->Execute(TMainCmd::kSaveAttachmentAs);
  EXPECT_TRUE(dialogs_.shown.empty());
  view_.save_file = home_.path() + "/no such folder/x.pdf";
  logic_->Execute(TMainCmd::kSaveAttachmentAs);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].caption, "Error");
}

TEST(SaveAllTargets, NamesTakenOnDiskOrInTheBatchGetANumber) {
  const std::set<std::string> on_disk = {"/out/a.txt", "/out/b"};
  const auto exists = [&](const std::string& p) { return on_disk.count(p) > 0; };
  // The number goes before the last extension: a.txt, already on disk, gives "a (2).txt" and the
  // next one in the batch "a (3).txt"; b has no extension and gives "b (2)"; the second c.tar.gz
  // gives "c.tar (2).gz".
  EXPECT_EQ(SaveAllTargets({"/x/a.txt", "/y/a.txt", "/x/b", "/x/c.tar.gz", "/y/c.tar.gz"}, "/out",
                           exists),
            (std::vector<std::string>{"/out/a (2).txt", "/out/a (3).txt", "/out/b (2)",
                                      "/out/c.tar.gz", "/out/c.tar (2).gz"}));
  // A trailing slash on the folder does not double, and ".profile" is kept whole.
  EXPECT_EQ(SaveAllTargets({"/x/.profile"}, "/out/", exists),
            (std::vector<std::string>{"/out/.profile"}));
}

}  // namespace
}  // namespace rp
