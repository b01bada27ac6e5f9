/*
 * Exercises TQDBDataModule, which links the mail tree, the mailbox files and the view, over an
 * in-memory disk wrapped in RefusingFs so tests can count reads and temporary files and make
 * renames or syncs fail. The fixture builds the tree with an Other mailbox, points the settings at
 * that file system and makes the module through Restart, which tests call again after a simulated
 * crash for a fresh module over the same files. Mailboxes are written with test::WriteMailbox and
 * checked with test::MailboxKeys, so results are read from disk, while the view and dialogs record
 * the module's calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"
#include "store/unitQDBDataModule.h"
#include "store/unitTreeViewItemBolder.h"
#include "test_datamodule_support.h"

namespace rp {
namespace {

using test::kHome;
using test::kMail;
using test::SampleMessage;

// Mailbox files are the mailbox name plus .rvm in the mail folder.
const std::string kInbox = "/home/mail/Inbox.rvm";
const std::string kTrash = "/home/mail/Trash.rvm";
const std::string kSent = "/home/mail/Sent Items.rvm";
const std::string kOther = "/home/mail/Other.rvm";

class DataModuleTest : public ::testing::Test {
 protected:
  // The mail folder must exist before BuildMailTree reads it, and settings must be filled before
  // Restart passes them to the module.
  DataModuleTest() {
    platform::CreateDirectories(mem, std::string(kMail));
    // The module gets the counting wrapper rather than mem, so its reads and temp files are
    // counted.
    settings.fs = &fs;
    settings.HomeFolder = kHome;
    settings.MailFolder = kMail;
    settings.OptionsFile =
        std::make_unique<platform::IniFile>(fs, std::string(kHome) + "DA3_Options.ini");
    tree.BuildMailTree();
    tree.NewMailbox(tree.Root(), "Other");
    Restart();
  }
  // A new access layer over the same disk, as after a restart.
  void Restart() {
    // The old module is released before a new one is built over the same settings, tree and
    // dialogs.
    dm.reset();
    view = test::RecordingView();
    dm = std::make_unique<TQDBDataModule>(settings, platform::SystemClock(), tree, dialogs, &view);
    // Each caption is recorded; with answer_password false the prompt is refused, otherwise it
    // supplies password.
    dm->PasswordPrompt = [this](const std::string& caption, std::string& pw) {
      prompts.push_back(caption);
      if (!answer_password) return false;
      pw = password;
      return true;
    };
  }
  std::vector<std::string> RowKeys() const {
    std::vector<std::string> k;
    for (const auto& r : view.rows) k.push_back(r.Key);
    return k;
  }

  platform::MemFileSystem mem;
  // mem holds the files and takes crashes, space limits and direct edits; fs over it counts and
  // refuses chosen operations.
  test::RefusingFs fs{mem};
  cSettingsFiles settings;
  // The tree's work folder, home plus work, also holds the engines' work files and append notes.
  cMailTree tree{fs, kMail, std::string(kHome) + "work"};
  test::RecordingDialogs dialogs;
  test::RecordingView view;
  std::unique_ptr<TQDBDataModule> dm;
  std::vector<std::string> prompts;
  std::string password;
  bool answer_password = true;
};

TEST_F(DataModuleTest, ListingShowsTheLastStoredFirstWithColumnsIconsAndCounts) {
  cDA3Message html = SampleMessage("html").WithRead();
  html.IsHTML = true;
  cDA3Message att = SampleMessage("attached");
  att.HasAttachments = true;
  att.Attachments = {"/home/att/a.pdf"};
  test::WriteMailbox(fs, kInbox,
                     {{"DA3Message_1", SampleMessage("plain").WithRead()},
                      {"DA3Message_2", html},
                      {"DA3Message_3", att}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  EXPECT_FALSE(view.updating);
  EXPECT_EQ(view.heading, "From");
  // Rows come newest stored first, the reverse of the file order.
  ASSERT_EQ(RowKeys(), (std::vector<std::string>{"DA3Message_3", "DA3Message_2", "DA3Message_1"}));
  EXPECT_EQ(view.rows[0].Icon, kIconUnread);
  EXPECT_EQ(view.rows[0].Attachment, "\xE2\x80\xA2");
  EXPECT_EQ(view.rows[0].FromTo, "Ann Example");
  EXPECT_EQ(view.rows[0].Account, "Work");
  EXPECT_EQ(view.rows[1].Icon, kIconHtml);
  EXPECT_EQ(view.rows[1].Attachment, "");
  EXPECT_EQ(view.rows[2].Icon, kIconPlain);
  // The first row is selected, and the Inbox node's Data counts its one unread message.
  EXPECT_EQ(view.selected, "DA3Message_3");
  EXPECT_EQ(tree.InboxNode()->Data, 1);
  EXPECT_EQ(view.status, "  A total of 3 messages, 1 unread.");

  // The shown message fills the header pane, viewer and attachment pane.
  dm->DisplayMessage("DA3Message_3");
  EXPECT_EQ(view.header_subject, "attached");
  EXPECT_EQ(view.header_from, "Ann Example <ann@example.org>");
  EXPECT_EQ(view.body, (std::vector<std::string>{"Hello attached", "second line"}));
  EXPECT_TRUE(view.attachments_shown);
  EXPECT_EQ(view.attachments, std::vector<std::string>{"/home/att/a.pdf"});
  // Showing the message with attachments resets the tray once; the HTML message, without
  // attachments, leaves the count at 1.
  EXPECT_EQ(view.tray_resets, 1);
  dm->DisplayMessage("DA3Message_2");
  EXPECT_TRUE(view.body_html);
  EXPECT_FALSE(view.attachments_shown);
  EXPECT_EQ(view.tray_resets, 1);
}

TEST_F(DataModuleTest, SecondColumnFollowsTheMailboxKindAndShowFullFrom) {
  test::WriteMailbox(fs, kSent, {{"DA3Message_1", SampleMessage("s")}});
  mem.CreateDirectory("/home/mail/F.FLD");
  tree.BuildMailTree();
  tree.NewMailbox(tree.FindNodeByPath("/home/mail/F.FLD/"), "Sent Items");
  test::WriteMailbox(fs, "/home/mail/F.FLD/Sent Items.rvm", {{"DA3Message_1", SampleMessage("s")}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kSent));
  dm->ListCurrentMailbox();
  // Sent Items lists under To with the recipient's address.
  EXPECT_EQ(view.heading, "To");
  EXPECT_EQ(view.rows[0].FromTo, "bob@example.org");
  view.rows.clear();
  // After ShowFullFrom is set, the Sent Items inside folder F lists under From with name and
  // address.
  settings.OptionsFile->WriteBool("Options", "ShowFullFrom", true);
  ASSERT_TRUE(dm->OpenCurrentMailbox("/home/mail/F.FLD/Sent Items.rvm"));
  dm->ListCurrentMailbox();
  EXPECT_EQ(view.heading, "From");
  EXPECT_EQ(view.rows[0].FromTo, "Ann Example <ann@example.org>");
}

TEST_F(DataModuleTest, AnEmptyMailboxClearsTheViewAndDisablesMessageCommands) {
  view.message_cmds = true;
  ASSERT_TRUE(dm->OpenCurrentMailbox(kTrash));
  dm->ListCurrentMailbox();
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(view.message_cmds);
  // The view is cleared last, so no stale rows or message remain.
  EXPECT_EQ(view.calls.back(), "clear view");
  EXPECT_EQ(view.status, "  A total of 0 messages, 0 unread.");
}

TEST_F(DataModuleTest, ListingReadsTheHeaderBlocksOnly) {
  std::vector<std::pair<std::string, cDA3Message>> msgs;
  for (int i = 0; i < 20; ++i) {
    cDA3Message m = SampleMessage("m" + std::to_string(i));
    // Twenty such messages make about 2 MB.
    m.Body.assign(2000, std::string(50, 'x'));  // about 100 KB each
    msgs.emplace_back("DA3Message_" + std::to_string(100 + i), m);
  }
  test::WriteMailbox(fs, kOther, msgs);
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  const uint64_t before = fs.bytes_read;
  dm->ListCurrentMailbox();
  EXPECT_EQ(view.rows.size(), 20u);
  EXPECT_EQ(view.rows.back().Subject, "m0");
  // Under 2048 bytes per message, so reading any body would break the bound many times over.
  EXPECT_LT(fs.bytes_read - before, 20u * 2048u);  // of about 2 MB
}

TEST_F(DataModuleTest, OpeningPacksOnlyAMailboxWithUnusedSpace) {
  test::WriteMailbox(fs, kOther,
                     {{"DA3Message_1", SampleMessage("a")}, {"DA3Message_2", SampleMessage("b")}});
  int temps = fs.temps_made;
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  EXPECT_EQ(fs.temps_made - temps, 1);  // the work file only
  dm->DeleteMessage("DA3Message_1");
  dm->CloseCurrentMailbox();
  temps = fs.temps_made;
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  // After a delete left dead space, opening makes more temp files than the work file, and
  // afterwards used bytes equal data bytes.
  EXPECT_GT(fs.temps_made - temps, 1);  // packed
  const TQDB::Stats st = dm->CurrentEngine()->GetStats();
  EXPECT_EQ(st.used_bytes, st.data_bytes);
  EXPECT_EQ(dm->CurrentEngine()->Count(), 1);
}

TEST_F(DataModuleTest, StoringIntoTheCurrentMailboxSurvivesACrashRightAfter) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  const std::string key = dm->StoreMessage(kInbox, SampleMessage("fresh"), "");
  ASSERT_EQ(RowKeys(), std::vector<std::string>{key});
  EXPECT_EQ(view.calls.back(), "sort");
  // The crash and Abandon model the program dying right after the store; Restart then builds a
  // module that never saw Inbox.
  mem.Crash();
  dm->CurrentEngine()->Abandon();
  Restart();
  std::string backup;
  // Recovery keeps the old file as Inbox (1), which holds no keys, and puts the stored message
  // back into Inbox.
  EXPECT_EQ(dm->RecoverMailbox(kInbox, &backup), TQDBDataModule::TRecoverResult::kRecovered);
  EXPECT_EQ(backup, "/home/mail/Inbox (1).rvm");
  EXPECT_EQ(test::MailboxKeys(fs, kInbox), std::vector<std::string>{key});
  EXPECT_TRUE(test::MailboxKeys(fs, backup).empty());
}

TEST_F(DataModuleTest, StoringUnderAnExistingKeyReplacesInPlaceAndAMissingKeyIsKept) {
  test::WriteMailbox(fs, kInbox, {{"DA3Message_5", SampleMessage("old").WithRead()}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  EXPECT_EQ(dm->StoreMessage(kInbox, SampleMessage("new"), "DA3Message_5"), "DA3Message_5");
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].Subject, "new");
  EXPECT_EQ(view.rows[0].Icon, kIconPlain);  // the icon stays
  EXPECT_EQ(view.header_subject, "new");     // the selected row is shown again
  cDA3Message back;
  // An empty path reads from the current mailbox.
  ASSERT_TRUE(dm->LoadMessage("DA3Message_5", "", back, true));
  EXPECT_EQ(back.Subject, "new");
  // Into another mailbox, under a key it lacks: that very key.
  EXPECT_EQ(dm->StoreMessage(kOther, SampleMessage("x"), "DA3Message_77"), "DA3Message_77");
  EXPECT_EQ(test::MailboxKeys(fs, kOther), std::vector<std::string>{"DA3Message_77"});
}

TEST_F(DataModuleTest, MovingIntoAMailboxThatHasTheKeyRenamesIt) {
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("mine")}});
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("theirs").WithRead()}});
  EXPECT_TRUE(dm->TransferMessage(kInbox, "DA3Message_1", nullptr, true, nullptr, kOther));
  EXPECT_TRUE(test::MailboxKeys(fs, kInbox).empty());
  auto keys = test::MailboxKeys(fs, kOther);
  ASSERT_EQ(keys.size(), 2u);
  // The clash is solved by a new key, so Other holds two messages and one of them keeps
  // DA3Message_1.
  EXPECT_TRUE(keys[0] == "DA3Message_1" || keys[1] == "DA3Message_1");
  // The unread message marks the target.
  EXPECT_EQ(tree.FindNodeByPath(kOther)->Data, 1);
}

// A batch whose every key is taken in the target, including keys that the
// batch itself hands out later: each message gets a key of its own.
TEST_F(DataModuleTest, MovingManyIntoAMailboxHoldingTheirKeysKeepsEveryMessage) {
  std::vector<std::pair<std::string, cDA3Message>> mine, theirs;
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i) {
    const std::string k = "DA3Message_" + std::to_string(i);
    mine.push_back({k, SampleMessage("mine " + std::to_string(i))});
    theirs.push_back({k, SampleMessage("theirs " + std::to_string(i))});
    keys.push_back(k);
  }
  // Free keys that the collisions could be given, moved later in the batch.
  for (int i = 60; i < 25100; i += 50) {
    const std::string k = "DA3Message_" + std::to_string(i);
    mine.push_back({k, SampleMessage("late " + std::to_string(i))});
    keys.push_back(k);
  }
  test::WriteMailbox(fs, kInbox, mine);
  test::WriteMailbox(fs, kOther, theirs);
  const auto moved = dm->TransferMessages(kInbox, keys, true, kOther);
  // Every returned key is distinct, and Other ends with 561 plus 60 messages, each under its own
  // key.
  EXPECT_EQ(std::set<std::string>(moved.begin(), moved.end()).size(), keys.size());
  EXPECT_TRUE(test::MailboxKeys(fs, kInbox).empty());
  const auto in_other = test::MailboxKeys(fs, kOther);
  EXPECT_EQ(in_other.size(), mine.size() + theirs.size());
  EXPECT_EQ(std::set<std::string>(in_other.begin(), in_other.end()).size(), in_other.size());
}

// The target nobody has open gets the message appended in place: its data
// is neither read nor copied, whatever its size.
TEST_F(DataModuleTest, AMoveIntoAMailboxNobodyHasOpenDoesNotCopyIt) {
  std::vector<std::pair<std::string, cDA3Message>> many;
  const std::vector<std::string> body(60, std::string(70, 'b'));
  for (int i = 0; i < 100; ++i)
    many.push_back({"DA3Message_" + std::to_string(i), SampleMessage("old").WithBody(body)});
  test::WriteMailbox(fs, kOther, many);
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("moving")}});
  // Only the move's reads count, and they must stay under a quarter of the target's size.
  const uint64_t target_size = mem.FileSize(kOther);
  fs.bytes_read = 0;
  dm->TransferMessages(kInbox, {"DA3Message_1"}, true, kOther);
  EXPECT_LT(fs.bytes_read, target_size / 4);
  EXPECT_TRUE(test::MailboxKeys(fs, kInbox).empty());
  EXPECT_EQ(test::MailboxKeys(fs, kOther).size(), 101u);
}

// A disk that fills up at any point of a move into a mailbox nobody has
// open: the error reaches the caller. When it hits the append, both
// mailboxes are as they were; when it hits the source's rewrite after the
// target was written, the messages are in both (never in neither).
TEST_F(DataModuleTest, AFullDiskDuringAMoveLeavesBothMailboxesAsTheyWere) {
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("resident")}});
  const std::vector<std::string> body(40, std::string(50, 'x'));
  test::WriteMailbox(fs, kInbox,
                     {{"DA3Message_1", SampleMessage("a").WithBody(body)},
                      {"DA3Message_2", SampleMessage("b").WithBody(body)}});
  const std::string other = mem.GetFile(kOther), inbox = mem.GetFile(kInbox);
  uint64_t total = 0;
  for (const auto& f : mem.AllFiles()) total += mem.FileSize(f);
  int rolled_back = 0;
  bool moved = false;
  // Room above the bytes already used grows in steps of 500 up to 40000 until a move succeeds;
  // each failure must carry the drive-full text.
  for (uint64_t room = 0; !moved && room < 40000; room += 500) {
    mem.SetSpaceLimit(total + room);
    try {
      dm->TransferMessages(kInbox, {"DA3Message_1", "DA3Message_2"}, true, kOther);
      moved = true;
    } catch (const EQDBFileError& e) {
      EXPECT_EQ(std::string(e.what()), "The drive is full");
    }
    mem.ClearFaults();
    if (moved) break;
    // After any failure no append note for Other is left, and Inbox still holds both messages.
    EXPECT_FALSE(mem.Exists(QDBAppendNotePath(std::string(kHome) + "work", kOther)));
    EXPECT_EQ(test::MailboxKeys(fs, kInbox).size(), 2u) << room;
    // An unchanged Other means a rollback, so Inbox must be unchanged too; otherwise both messages
    // are in both mailboxes and the files and work folder are reset for the next try.
    if (mem.GetFile(kOther) == other) {
      ++rolled_back;
      EXPECT_EQ(mem.GetFile(kInbox), inbox) << room;
    } else {
      EXPECT_EQ(test::MailboxKeys(fs, kOther).size(), 3u) << room;
      // Back to the start for the next amount of room.
      mem.PutFile(kOther, other);
      mem.PutFile(kInbox, inbox);
      for (const auto& f : mem.AllFiles())
        if (f.rfind(std::string(kHome) + "work/", 0) == 0) mem.Remove(f);
    }
  }
  EXPECT_TRUE(moved);
  // At least three amounts of room must fail before the append, so the rollback path is hit more
  // than once.
  EXPECT_GE(rolled_back, 3);
  EXPECT_EQ(test::MailboxKeys(fs, kOther).size(), 3u);
}

TEST_F(DataModuleTest, MovingOntoTheSameMailboxDoesNothing) {
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("m")}});
  EXPECT_FALSE(dm->TransferMessage(kInbox, "DA3Message_1", nullptr, true, nullptr, kInbox));
  EXPECT_EQ(test::MailboxKeys(fs, kInbox), std::vector<std::string>{"DA3Message_1"});
}

TEST_F(DataModuleTest, AMoveWhoseTargetCannotBeWrittenLeavesTheSource) {
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("m")}});
  // The target's final write fails: the rename of a merged file, or the
  // sync of an append in place.
  fs.refuse_rename_to.insert(kOther);
  fs.refuse_sync.insert(kOther);
  EXPECT_ANY_THROW(dm->TransferMessage(kInbox, "DA3Message_1", nullptr, true, nullptr, kOther));
  // Both the single and the batch move throw, and the source keeps its message through both.
  EXPECT_ANY_THROW(dm->TransferMessages(kInbox, {"DA3Message_1"}, true, kOther));
  fs.refuse_rename_to.clear();
  fs.refuse_sync.clear();
  EXPECT_EQ(test::MailboxKeys(fs, kInbox), std::vector<std::string>{"DA3Message_1"});
}

TEST_F(DataModuleTest, MovingIntoTheCurrentMailboxAddsItsRow) {
  test::WriteMailbox(
      fs, kOther,
      {{"DA3Message_1", SampleMessage("a")}, {"DA3Message_2", SampleMessage("b").WithRead()}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  auto moved =
      dm->TransferMessages(kOther, {"DA3Message_1", "DA3Message_9", "DA3Message_2"}, true, kInbox);
  // A key missing from the source gets an empty string in its slot; the others keep their keys, as
  // Inbox lacks them.
  EXPECT_EQ(moved, (std::vector<std::string>{"DA3Message_1", "", "DA3Message_2"}));
  // Inbox is current and listed, so both moved messages get rows.
  EXPECT_EQ(view.rows.size(), 2u);
  EXPECT_TRUE(test::MailboxKeys(fs, kOther).empty());
}

TEST_F(DataModuleTest, NewMessageKeyOnAnEmptyMailboxIsInRange) {
  TQDB e(fs, std::string(kHome) + "work");
  e.SetFileName(kOther);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    // On an empty mailbox every draw falls in 0 to 24999, read after the 11-character prefix.
    const std::string k = NewMessageKey(e);
    ASSERT_EQ(k.rfind("DA3Message_", 0), 0u);
    const long n = std::stol(k.substr(11));
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 24999);
  }
  e.AddItem("x", "DA3Message_3");
  // A wanted key is returned when free; a taken key in other case is not, so the taken check
  // ignores case.
  EXPECT_EQ(NewMessageKey(e, "DA3Message_4"), "DA3Message_4");
  EXPECT_NE(NewMessageKey(e, "da3message_3"), "da3message_3");
}

TEST_F(DataModuleTest, RecoveryBackupNamesCountUp) {
  // A path with no file is its own backup name; otherwise the first free number from 1 up is used,
  // here 3.
  EXPECT_EQ(dm->RecoveryBackupName("/home/mail/Nope.rvm"), "/home/mail/Nope.rvm");
  mem.PutFile("/home/mail/Other (1).rvm", "x");
  mem.PutFile("/home/mail/Other (2).rvm", "x");
  EXPECT_EQ(dm->RecoveryBackupName(kOther), "/home/mail/Other (3).rvm");
}

TEST_F(DataModuleTest, RecoveryWithoutAWorkFileMovesNothing) {
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("m")}});
  EXPECT_EQ(dm->RecoverMailbox(kOther), TQDBDataModule::TRecoverResult::kNothingToRecover);
  EXPECT_FALSE(mem.Exists("/home/mail/Other (1).rvm"));
  EXPECT_EQ(test::MailboxKeys(fs, kOther), std::vector<std::string>{"DA3Message_1"});
}

TEST_F(DataModuleTest, RecoveryNeverTakesAnOpenMailboxsWorkFile) {
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("m")}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  test::RecordingView other_view;
  TQDBDataModule second(settings, platform::SystemClock(), tree, dialogs, &other_view);
  // A second module recovers nothing here and leaves the first one's open engine with its message.
  EXPECT_EQ(second.RecoverMailbox(kOther), TQDBDataModule::TRecoverResult::kNothingToRecover);
  EXPECT_FALSE(mem.Exists("/home/mail/Other (1).rvm"));
  EXPECT_EQ(dm->CurrentEngine()->Count(), 1);
}

TEST_F(DataModuleTest, RecoveryKeepsTheMailboxPassword) {
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("m")}}, "s3cret");
  password = "s3cret";
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  EXPECT_EQ(prompts, std::vector<std::string>{"Other - password"});
  dm->StoreMessage(kOther, SampleMessage("n"), "DA3Message_2");
  mem.Crash();
  dm->CurrentEngine()->Abandon();
  Restart();
  prompts.clear();
  password = "wrong";
  // A wrong password fails recovery without making a backup.
  EXPECT_EQ(dm->RecoverMailbox(kOther), TQDBDataModule::TRecoverResult::kWrongPassword);
  EXPECT_FALSE(mem.Exists("/home/mail/Other (1).rvm"));
  password = "s3cret";
  EXPECT_EQ(dm->RecoverMailbox(kOther), TQDBDataModule::TRecoverResult::kRecovered);
  EXPECT_EQ(prompts.size(), 2u);  // once per attempt
  // The recovered file still needs the password and holds both messages.
  EXPECT_THROW(test::MailboxKeys(fs, kOther), EQDBInvalidPW);
  EXPECT_EQ(test::MailboxKeys(fs, kOther, "s3cret"),
            (std::vector<std::string>{"DA3Message_1", "DA3Message_2"}));
}

TEST_F(DataModuleTest, AWrongPasswordFailsOpeningAndStoring) {
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("m")}}, "pw");
  password = "nope";
  EXPECT_FALSE(dm->OpenCurrentMailbox(kOther));
  EXPECT_TRUE(dm->LastOpenWrongPassword());
  // A failed open shows no dialog and leaves nothing current; LastOpenWrongPassword tells the
  // caller why.
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(dm->CurrentMailboxPath(), "");
  // Storing there shows the invalid-password dialog once and throws EQDBNoFile.
  EXPECT_THROW(dm->StoreMessage(kOther, SampleMessage("x"), ""), EQDBNoFile);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "The password you've entered is invalid.");
  EXPECT_EQ(dialogs.shown[0].caption, "Invalid password");
  answer_password = false;  // a refused prompt is a wrong password too
  EXPECT_FALSE(dm->OpenCurrentMailbox(kOther));
  // Another mailbox opened without a password handler fails for the caller.
  cDA3Message m;
  EXPECT_THROW(dm->LoadMessage("DA3Message_1", kOther, m, false), EQDBInvalidPW);
  EXPECT_THROW(dm->EmptyMailbox(kOther), EQDBInvalidPW);
  // None of these calls changed the mailbox's one message.
  EXPECT_EQ(test::MailboxKeys(fs, kOther, "pw").size(), 1u);
}

TEST_F(DataModuleTest, OpenMailboxNeverBringsADeletedMailboxBack) {
  cMailNode* gone = tree.NewMailbox(tree.Root(), "Gone");
  const std::string path = tree.NodePath(gone);
  tree.DeleteMailbox(gone);
  // After DeleteMailbox, opening and storing throw EMailboxError and the file is never recreated.
  EXPECT_THROW(dm->OpenMailbox(path), EMailboxError);
  EXPECT_THROW(dm->StoreMessage(path, SampleMessage("x"), ""), EMailboxError);
  EXPECT_FALSE(dm->OpenCurrentMailbox(path));
  EXPECT_FALSE(mem.Exists(path));
  // A mailbox that the tree shows but whose file is missing is made empty.
  mem.Remove(kOther);
  auto e = dm->OpenMailbox(kOther);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Count(), 0);
  // The empty file is checked for only after the engine's file name is cleared.
  e->SetFileName("");
  EXPECT_TRUE(mem.Exists(kOther));
}

TEST_F(DataModuleTest, EmptyingLeavesAnEmptyMailboxFileInPlace) {
  test::WriteMailbox(fs, kTrash,
                     {{"DA3Message_1", SampleMessage("a")}, {"DA3Message_2", SampleMessage("b")}});
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("a")}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  // Trash while another mailbox is shown.
  AddUnread(tree, tree.TrashNode(), 1);
  dm->EmptyMailbox(kTrash);
  EXPECT_TRUE(mem.Exists(kTrash));
  EXPECT_TRUE(test::MailboxKeys(fs, kTrash).empty());
  // Emptying Trash clears its unread mark and leaves the Inbox listing alone.
  EXPECT_EQ(tree.TrashNode()->Data, 0);
  EXPECT_EQ(view.rows.size(), 1u);
  // The current mailbox: list and view cleared, still open and empty.
  dm->EmptyMailbox(kInbox);
  EXPECT_TRUE(view.rows.empty());
  ASSERT_NE(dm->CurrentEngine(), nullptr);
  EXPECT_EQ(dm->CurrentEngine()->Count(), 0);
  EXPECT_EQ(tree.InboxNode()->Data, 0);
  dm->CloseCurrentMailbox();
  // The emptied current mailbox stays open with no messages, and its file has no keys after
  // closing.
  EXPECT_TRUE(test::MailboxKeys(fs, kInbox).empty());
}

TEST_F(DataModuleTest, MarkingReadRewritesTheMessage) {
  test::WriteMailbox(fs, kInbox, {{"DA3Message_1", SampleMessage("a")}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  cDA3Message m;
  ASSERT_TRUE(dm->LoadMessage("DA3Message_1", kInbox, m, true));
  m.Read = true;
  dm->RewriteMessage(m, "DA3Message_1");
  dm->CloseCurrentMailbox();
  cDA3Message back = SampleMessage("untouched");
  // A missing key returns false and leaves the passed message untouched.
  EXPECT_FALSE(dm->LoadMessage("DA3Message_9", kInbox, back, true));
  EXPECT_EQ(back.Subject, "untouched");
  ASSERT_TRUE(dm->LoadMessage("DA3Message_1", kInbox, back, true));
  EXPECT_TRUE(back.Read);
  EXPECT_EQ(back.Body, m.Body);
}

TEST_F(DataModuleTest, UnreadCountsAcrossARunAndARestart) {
  test::WriteMailbox(fs, kInbox,
                     {{"DA3Message_1", SampleMessage("a")}, {"DA3Message_2", SampleMessage("b")}});
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("c").WithRead()}});
  ASSERT_TRUE(dm->OpenCurrentMailbox(kInbox));
  dm->ListCurrentMailbox();
  EXPECT_EQ(tree.InboxNode()->Data, 2);
  AddUnread(tree, tree.FindNodeByPath(kOther), 1);
  cTreeViewItemBolder bolder(tree, *settings.OptionsFile);
  // The nodes with unread mail, Inbox and Other, are saved to the options file; a new tree
  // restored from it shows 1 for each, a marker, until listing Inbox sets its real count of 2.
  bolder.SaveBoldedFolders();
  dm->CloseCurrentMailbox();

  cMailTree next(fs, kMail, std::string(kHome) + "work");
  next.BuildMailTree();
  cTreeViewItemBolder bolder2(next, *settings.OptionsFile);
  bolder2.ApplyBoldedFolders();
  EXPECT_EQ(next.InboxNode()->Data, 1);
  cMailNode* other = next.FindNodeByPath(kOther);
  EXPECT_EQ(other->Data, 1);
  test::RecordingView v2;
  TQDBDataModule dm2(settings, platform::SystemClock(), next, dialogs, &v2);
  ASSERT_TRUE(dm2.OpenCurrentMailbox(kInbox));
  dm2.ListCurrentMailbox();
  EXPECT_EQ(next.InboxNode()->Data, 2);
  // All read: the start-up marker goes.
  ASSERT_TRUE(dm2.OpenCurrentMailbox(kOther));
  dm2.ListCurrentMailbox();
  // Listing Other, whose one message is read, clears both its marker and its bold.
  EXPECT_EQ(other->Data, 0);
  EXPECT_FALSE(other->IsBold());
}

TEST_F(DataModuleTest, SendUnsentHandsEveryKeyInKeyOrder) {
  std::vector<std::string> queued;
  dm->QueueUnsentMessage = [&](const std::string& k, const std::string& p) {
    queued.push_back(p + "|" + k);
  };
  // Without an Unsent file there is nothing to send.
  EXPECT_FALSE(dm->SendUnsentMessages());
  test::WriteMailbox(fs, "/home/mail/Unsent.rvm",
                     {{"DA3Message_2", SampleMessage("b")}, {"DA3Message_1", SampleMessage("a")}});
  EXPECT_TRUE(dm->SendUnsentMessages());
  // Keys go out in key order though the file stores 2 before 1, each with the Unsent path.
  EXPECT_EQ(queued, (std::vector<std::string>{"/home/mail/Unsent.rvm|DA3Message_1",
                                              "/home/mail/Unsent.rvm|DA3Message_2"}));
}

// A pump whose first turn runs one action: an event that comes due while an
// operation of the access layer is under way.
struct OneEventPump : platform::EventPump {
  std::function<void()> due;
  void ProcessPendingEvents() override {
    if (!due) return;
    // due is cleared before it runs, so a pump turn inside the action finds nothing and the action
    // runs only once.
    auto f = std::move(due);
    due = nullptr;
    f();
  }
  // Timers never fire; only ProcessPendingEvents runs the action.
  TimerId SingleShot(int, std::function<void()>) override { return 0; }
  void Cancel(TimerId) override {}
};

// The send window moves each sent message out of Unsent on a timer. That
// move must neither be undone nor undo anything, whatever mailbox operation
// the timer comes due in: an engine opened on Unsent by that operation must
// not let the move run and then write its own stale copy of Unsent back.
TEST_F(DataModuleTest, AMoveDueDuringAnotherOperationIsNeitherUndoneNorUndoesIt) {
  const std::string unsent = "/home/mail/Unsent.rvm";
  struct Row {
    const char* what;
    std::function<void(TQDBDataModule&)> run;
    std::vector<std::string> added, removed;  // by the operation itself, in Unsent
  };
  // Each row is one operation on Unsent during which the move of DA3Message_30 may come due.
  const std::vector<Row> rows = {
      {"load a message (queueing it for sending)",
       [&](TQDBDataModule& d) {
         cDA3Message m;
         EXPECT_TRUE(d.LoadMessage("DA3Message_15", unsent, m, true));
       },
       {},
       {}},
      {"hand Unsent to the send session",
       [&](TQDBDataModule& d) { EXPECT_TRUE(d.SendUnsentMessages()); },
       {},
       {}},
      {"store a new message into Unsent",
       [&](TQDBDataModule& d) {
         EXPECT_EQ(d.StoreMessage(unsent, SampleMessage("new"), "DA3Message_99"), "DA3Message_99");
       },
       {"DA3Message_99"},
       {}},
      {"move another message out of Unsent",
       [&](TQDBDataModule& d) {
         EXPECT_TRUE(d.TransferMessage(unsent, "DA3Message_20", nullptr, true, nullptr, kOther));
       },
       {},
       {"DA3Message_20"}},
      {"copy messages out of Unsent",
       [&](TQDBDataModule& d) {
         d.TransferMessages(unsent, {"DA3Message_21", "DA3Message_22"}, false, kOther);
       },
       {},
       {}},
      {"show Unsent and compress it",
       [&](TQDBDataModule& d) {
         ASSERT_TRUE(d.OpenCurrentMailbox(unsent));
         d.CompressCurrentMailbox();
         d.CloseCurrentMailbox();
       },
       {},
       {}},
  };
  OneEventPump pump;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::pair<std::string, cDA3Message>> msgs;
    for (int i = 10; i < 40; ++i)
      msgs.emplace_back("DA3Message_" + std::to_string(i), SampleMessage("m"));
    // Every row starts from fresh files and a fresh module, with keys 10 to 39 in Unsent.
    for (const std::string& p : {unsent, kSent, kOther})
      if (mem.Exists(p)) mem.Remove(p);
    test::WriteMailbox(fs, unsent, msgs);
    test::WriteMailbox(fs, kSent, {});
    test::WriteMailbox(fs, kOther, {});
    Restart();
    dm->QueueUnsentMessage = [](const std::string&, const std::string&) {};
    bool moved = false;
    pump.due = [&] {
      moved = dm->TransferMessage(unsent, "DA3Message_30", nullptr, true, nullptr, kSent);
    };
    row.run(*dm);
    pump.ProcessPendingEvents();  // the move, when the operation did not run it
    ASSERT_TRUE(moved);
    // Unsent must end as it began, less DA3Message_30 and plus or minus the row's own changes, and
    // Sent must hold just the moved key.
    std::set<std::string> expected;
    for (const auto& [k, m] : msgs) expected.insert(k);
    expected.erase("DA3Message_30");
    for (const auto& k : row.removed) expected.erase(k);
    for (const auto& k : row.added) expected.insert(k);
    const auto left = test::MailboxKeys(fs, unsent);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);
    EXPECT_EQ(test::MailboxKeys(fs, kSent), std::vector<std::string>{"DA3Message_30"});
  }
}

// The password prompt is a modal dialog: its event loop may run a send
// window's move in the middle of another move. That nested move works
// through the engine the outer one already has open on the same mailbox
// (a second engine would bring the moved message back when the first one
// closes), and one into the mailbox whose password is being asked for is
// refused rather than opened twice.
TEST_F(DataModuleTest, AMoveRunFromThePasswordPromptWorksThroughTheOpenEngine) {
  const std::string unsent = "/home/mail/Unsent.rvm";
  test::WriteMailbox(fs, unsent,
                     {{"DA3Message_1", SampleMessage("one")},
                      {"DA3Message_2", SampleMessage("two")},
                      {"DA3Message_3", SampleMessage("three")}});
  test::WriteMailbox(fs, kSent, {}, "pw");
  std::string nested_error;
  // The prompt runs inside the outer move while it opens the password-protected Sent.
  dm->PasswordPrompt = [&](const std::string&, std::string& pw) {
    // Out of the mailbox the outer move has open: through its engine.
    EXPECT_TRUE(dm->TransferMessage(unsent, "DA3Message_2", nullptr, true, nullptr, kOther));
    // Into the mailbox being opened: refused.
    try {
      dm->TransferMessage(unsent, "DA3Message_3", nullptr, true, nullptr, kSent);
    } catch (const EMailboxError& e) {
      nested_error = e.what();
    }
    pw = "pw";
    return true;
  };
  EXPECT_TRUE(dm->TransferMessage(unsent, "DA3Message_1", nullptr, true, nullptr, kSent));
  // The nested move into Sent fails as in use, so DA3Message_3 stays in Unsent.
  EXPECT_EQ(nested_error,
            "The mailbox " + kSent + " is in use. Try again when the operation has ended.");
  EXPECT_EQ(test::MailboxKeys(fs, unsent), std::vector<std::string>{"DA3Message_3"});
  EXPECT_EQ(test::MailboxKeys(fs, kSent, "pw"), std::vector<std::string>{"DA3Message_1"});
  EXPECT_EQ(test::MailboxKeys(fs, kOther), std::vector<std::string>{"DA3Message_2"});
}

TEST_F(DataModuleTest, RenamingTheCurrentMailboxNeverOverwrites) {
  test::WriteMailbox(fs, kOther, {{"DA3Message_1", SampleMessage("a")}});
  tree.NewMailbox(tree.Root(), "Taken");
  ASSERT_TRUE(dm->OpenCurrentMailbox(kOther));
  // A rename onto an existing mailbox throws and leaves Taken empty; a new name moves the file and
  // the current path follows.
  EXPECT_THROW(dm->RenameCurrentMailbox("/home/mail/Taken.rvm"), EMailboxError);
  dm->RenameCurrentMailbox("/home/mail/Fresh.rvm");
  EXPECT_FALSE(mem.Exists(kOther));
  EXPECT_EQ(dm->CurrentMailboxPath(), "/home/mail/Fresh.rvm");
  EXPECT_EQ(test::MailboxKeys(fs, "/home/mail/Taken.rvm").size(), 0u);
}

TEST_F(DataModuleTest, CommandEnabling) {
  dm->FolderCommands(true, false);
  EXPECT_TRUE(view.folder_cmds);
  // The second argument turns the folder commands off even when the first allows them.
  dm->FolderCommands(true, true);
  EXPECT_FALSE(view.folder_cmds);
  dm->MailboxCommands(true, true);
  // With both arguments true, emptying is allowed but renaming is not.
  EXPECT_FALSE(view.mailbox_rename);
  EXPECT_TRUE(view.mailbox_empty);
  dm->MailboxCommands(false, false);
  EXPECT_FALSE(view.mailbox_empty);
  dm->MessageCommands(true);
  EXPECT_TRUE(view.message_cmds);
}

}  // namespace
}  // namespace rp
