// The window on an in-memory disk: crash recovery across runs (a run is
// killed with a mailbox open, the next start asks, and whatever the answer
// no stored message is lost), and deleting while the disk fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "MainLogicFixture.h"
#include "platform/MemFileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "tests/support/TestEnv.h"

namespace rp::test_main {
namespace {

using test::SampleMessage;

const std::string kHome = "/home/";
const std::string kMail = "/home/mail/";
const std::string kInbox = "/home/mail/Inbox.rvm";

class CrashRecoveryTest : public ::testing::Test {
 protected:
  CrashRecoveryTest() {
    platform::CreateDirectories(t_.fs, kMail);
    Start();
  }
  ~CrashRecoveryTest() override { Stop(); }

  // A new run of the program over the same disk.
  void Start() {
    Stop();
    dialogs_.shown.clear();  // the answers the test set stay
    settings_ = OpenSettingsFiles(t_.fs, kHome);
    settings_->MailFolder = kMail;
    settings_->AttachmentsFolder = kHome + "att/";
    logic_ = std::make_unique<cMainWindowLogic>(*settings_, dialogs_, view_, t_.env);
    view_.logic = logic_.get();
    view_.selected.clear();
    view_.current.clear();
    logic_->Create();
  }
  // Closing the window the ordinary way.
  void CloseNormally() {
    logic_->Close(cMainPositions{});
    Stop();
  }
  // kill -9: what the process wrote stays on disk, but nothing is written
  // back and the window's closing steps never run.
  void Kill() {
    t_.fs.Crash(platform::MemFileSystem::CrashKeeps::kEverything);
    if (TQDB* e = logic_->DataModule()->CurrentEngine()) e->Abandon();
    Stop();
  }
  void Stop() {
    logic_.reset();
    settings_.reset();
  }
  void Store(const std::string& path, const std::vector<std::string>& subjects) {
    for (const auto& s : subjects) logic_->DataModule()->StoreMessage(path, SampleMessage(s), "");
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (int i = 0; i < logic_->List().Count(); ++i) out.push_back(logic_->List().Row(i).Subject);
    std::sort(out.begin(), out.end());
    return out;
  }
  cMailNode* Node(const std::string& caption) {
    for (cMailNode* n : logic_->Tree().Nodes())
      if (n->Caption == caption) return n;
    return nullptr;
  }
  std::vector<std::string> Questions() {
    std::vector<std::string> out;
    for (const auto& b : dialogs_.shown)
      if (b.caption == "Crash recovery" && b.buttons == MsgButtons::kYesNo) out.push_back(b.text);
    return out;
  }
  // The Inbox on screen with three messages stored into it, then the kill.
  void CrashWithInboxOpen() {
    ASSERT_EQ(logic_->DataModule()->CurrentMailboxPath(), kInbox);
    Store(kInbox, {"one", "two", "three"});
    Kill();
  }

  test::TestEnv t_;
  std::unique_ptr<cSettingsFiles> settings_;
  FakeDialogs dialogs_;
  FakeView view_;
  std::unique_ptr<cMainWindowLogic> logic_;
};

TEST_F(CrashRecoveryTest, TheQuestionNamesTheMailboxAndYesBringsEveryMessageBack) {
  CrashWithInboxOpen();
  dialogs_.answers = {MsgResult::kYes};
  Start();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0],
            "Ravenpost wasn't shutdown properly the last time it was run. The last open mailbox "
            "was: \r/home/mail/Inbox.rvm\rChanges made prior to the crash were probably not "
            "saved. Would you like to attemp to recover them?\r\nA backup copy of it will be "
            "created before the operation.");
  EXPECT_EQ(dialogs_.shown[0].icon, MsgIcon::kQuestion);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"one", "three", "two"}));
  // The file as it was before the crashed run is kept, and listed.
  ASSERT_NE(Node("Inbox (1)"), nullptr);
  EXPECT_TRUE(t_.fs.Exists("/home/mail/Inbox (1).rvm"));
  EXPECT_EQ(dialogs_.shown.size(), 1u);  // nothing else to say
}

// No keeps the crashed run's changes aside: the mailbox opens as it was last
// closed, the next start asks nothing, and "recover" still brings them back.
TEST_F(CrashRecoveryTest, NoKeepsTheChangesForALaterRecover) {
  CrashWithInboxOpen();
  dialogs_.answers = {MsgResult::kNo};
  Start();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(logic_->DataModule()->HasOrphanedWorkFile(kInbox));
  CloseNormally();
  Start();
  EXPECT_TRUE(Questions().empty());
  std::string backup;
  EXPECT_EQ(logic_->DataModule()->RecoverMailbox(kInbox, &backup),
            TQDBDataModule::TRecoverResult::kRecovered);
  ASSERT_TRUE(logic_->DataModule()->OpenCurrentMailbox(kInbox));
  logic_->DataModule()->ListCurrentMailbox();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"one", "three", "two"}));
}

TEST_F(CrashRecoveryTest, NoQuestionAfterACleanCloseOrWithAFolderSelected) {
  // A clean close leaves "LastOpenMailbox" set but asks nothing.
  CloseNormally();
  Start();
  EXPECT_FALSE(ReadOption(*settings_->OptionsFile, opt::LastOpenMailbox).empty());
  EXPECT_TRUE(Questions().empty());
  // A crash with the root selected.
  ASSERT_TRUE(logic_->SelectNode(logic_->Tree().Root()));
  Kill();
  Start();
  EXPECT_TRUE(Questions().empty());
  // A crash after answering No, then a clean close: nothing asked next time.
  Kill();
  dialogs_.answers = {MsgResult::kNo};
  Start();
  EXPECT_EQ(Questions().size(), 1u);
  CloseNormally();
  Start();
  EXPECT_TRUE(Questions().empty());
}

// Messages marked read (and one marked unread again) just before a kill
// keep their marks: a finished mark reaches the mailbox's work files at
// once, as a stored message does.
TEST_F(CrashRecoveryTest, MarksMadeJustBeforeAKillAreKept) {
  Store(kInbox, {"one", "two", "three"});
  CloseNormally();
  Start();
  auto key_of = [&](const std::string& subject) {
    for (int i = 0; i < logic_->List().Count(); ++i)
      if (logic_->List().Row(i).Subject == subject) return logic_->List().Row(i).Key;
    return std::string();
  };
  auto unread = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < logic_->List().Count(); ++i)
      if (logic_->List().Row(i).Icon == kIconUnread) out.push_back(logic_->List().Row(i).Subject);
    std::sort(out.begin(), out.end());
    return out;
  };
  view_.selected = {key_of("one"), key_of("two"), key_of("three")};
  view_.current = view_.selected.front();
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMarkRead));
  view_.selected = {key_of("two")};
  view_.current = view_.selected.front();
  ASSERT_TRUE(logic_->Execute(TMainCmd::kMarkUnread));
  ASSERT_EQ(unread(), std::vector<std::string>{"two"});
  Kill();

  dialogs_.answers = {MsgResult::kYes};
  Start();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(unread(), std::vector<std::string>{"two"});
}

TEST_F(CrashRecoveryTest, NothingToRecoverIsSaidNotShownAsAnEmptyMailbox) {
  Store(kInbox, {"kept"});
  CloseNormally();
  // The last run died after its mailbox was written back (or "recover" has
  // already run): no work file is left.
  Start();
  Kill();
  for (const auto& e : t_.fs.ListDirectory(kHome + "work"))
    if (!e.is_dir) t_.fs.Remove(kHome + "work/" + e.name);
  dialogs_.answers = {MsgResult::kYes};
  Start();
  ASSERT_EQ(Questions().size(), 1u);
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[1].caption, "Crash recovery");
  EXPECT_NE(dialogs_.shown[1].text.find("No unsaved changes"), std::string::npos);
  EXPECT_EQ(Listed(), std::vector<std::string>{"kept"});
}

// A protected mailbox: the password is asked once; a wrong one is said and
// moves nothing, and the mailbox opened with its password merges the
// crashed run's messages then.
TEST_F(CrashRecoveryTest, AProtectedMailboxKeepsItsPasswordAndAWrongOneLosesNothing) {
  cMailNode* box = logic_->Tree().NewMailbox(logic_->Tree().Root(), "Private");
  const std::string path = logic_->Tree().NodePath(box);
  view_.mailbox_password = "secret";
  ASSERT_TRUE(logic_->SelectNode(box));
  logic_->DataModule()->SetMailboxPassword("secret");
  ASSERT_TRUE(logic_->SelectNode(Node("Inbox")));  // written with its password
  ASSERT_TRUE(logic_->SelectNode(Node("Private")));
  Store(path, {"private 1", "private 2"});
  Kill();

  view_.mailbox_password = "wrong";
  dialogs_.answers = {MsgResult::kYes};
  Start();
  ASSERT_EQ(Questions().size(), 1u);
  ASSERT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_EQ(dialogs_.shown[1].caption, "Invalid password");
  EXPECT_FALSE(t_.fs.Exists(kMail + "Private (1).rvm"));
  EXPECT_TRUE(logic_->DataModule()->HasOrphanedWorkFile(path));

  view_.mailbox_password = "secret";
  ASSERT_TRUE(logic_->SelectNode(Node("Private")));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"private 1", "private 2"}));
  Store(path, {"private 3"});
  Kill();

  // Recovery itself, with the right password: the rebuilt mailbox is
  // still protected.
  view_.password_asked = 0;
  dialogs_.answers = {MsgResult::kYes};
  Start();
  EXPECT_EQ(view_.password_asked, 1);
  EXPECT_TRUE(t_.fs.Exists(kMail + "Private (1).rvm"));
  view_.mailbox_password = std::nullopt;  // still protected: cancelling opens nothing
  logic_->SelectNode(Node("Private"));
  EXPECT_EQ(view_.password_asked, 2);
  EXPECT_TRUE(Listed().empty());
  ASSERT_TRUE(logic_->SelectNode(Node("Inbox")));
  view_.mailbox_password = "secret";
  ASSERT_TRUE(logic_->SelectNode(Node("Private")));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"private 1", "private 2", "private 3"}));
}

// Deleting into the Trash with the disk failing at the k-th write, for
// every k until the delete goes through: no message is lost, and the list
// shows what the Inbox holds.
TEST_F(CrashRecoveryTest, DeleteWithTheDiskFailingLosesNothingAndTheListStaysRight) {
  auto in = [&](const std::string& path) {
    std::vector<std::string> out;
    // Read with the program's work folder: a move into the Trash appends
    // in place, and when the failing disk also refused to undo that, its
    // rollback note there is what makes the next opening undo it.
    TQDB e(t_.fs, kHome + "work");
    e.SetReadOnly(true);
    e.SetFileName(path);
    ForEachMessageHeader(
        t_.fs, e, [&](const std::string&, const cDA3Message& m) { out.push_back(m.Subject); });
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::string trash = logic_->Tree().NodePath(logic_->Tree().TrashNode());
  bool went_through = false;
  int failures = 0;
  for (int k = 0; k < 200 && !went_through; ++k) {
    SCOPED_TRACE("failing at write " + std::to_string(k));
    const std::vector<std::string> mine = {std::to_string(k) + " a", std::to_string(k) + " b",
                                           std::to_string(k) + " c"};
    Store(kInbox, mine);
    ASSERT_TRUE(logic_->SelectNode(Node("Unsent")));
    ASSERT_TRUE(logic_->SelectNode(Node("Inbox")));
    view_.selected.clear();
    for (int r = 0; r < logic_->List().Count(); ++r)
      if (logic_->List().Row(r).Subject.rfind(std::to_string(k) + " ", 0) == 0)
        view_.selected.push_back(logic_->List().Row(r).Key);
    ASSERT_EQ(view_.selected.size(), 3u);
    view_.current = view_.selected.front();
    dialogs_.shown.clear();
    t_.fs.FailWritesAfter(k);
    logic_->Execute(TMainCmd::kDeleteMessage);
    t_.fs.ClearFaults();
    went_through = dialogs_.shown.empty();
    if (!went_through) ++failures;
    const std::vector<std::string> listed = Listed();
    // The list is what the Inbox holds, read again.
    ASSERT_TRUE(logic_->SelectNode(Node("Unsent")));
    ASSERT_TRUE(logic_->SelectNode(Node("Inbox")));
    EXPECT_EQ(Listed(), listed);
    // Every message is in the Inbox or in the Trash.
    const std::vector<std::string> in_trash = in(trash);
    for (const auto& m : mine)
      EXPECT_TRUE(std::count(listed.begin(), listed.end(), m) ||
                  std::count(in_trash.begin(), in_trash.end(), m))
          << "lost " << m;
  }
  EXPECT_TRUE(went_through);
  EXPECT_GE(failures, 5);  // the writes of both mailboxes failed in turn
}

}  // namespace
}  // namespace rp::test_main
