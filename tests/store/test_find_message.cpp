// The find window's logic: enabling, captions, result rows and sorting,
// and a search that events interrupt (begun again, closed, freed).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "store/unitFindMessage.h"
#include "test_datamodule_support.h"

namespace rp {
namespace {

using test::kHome;
using test::kMail;
using test::SampleMessage;

// Keeps captions in the order they were set, and runs on_insert after each inserted row so that a
// test can act while a search is still running.
struct RecordingFindView : IFindMessageView {
  std::vector<std::string> captions;
  bool begin_enabled = false;
  std::vector<cFindResultRow> rows;
  int closed = 0;
  std::function<void()> on_insert;
  void SetCaption(const std::string& t) override { captions.push_back(t); }
  void EnableBeginSearch(bool e) override { begin_enabled = e; }
  void ClearResults() override { rows.clear(); }
  void InsertResult(int at, const cFindResultRow& r) override {
    // Rows go in at the position the logic asks for, and only after that does the hook run, so the
    // hook sees the new row.
    rows.insert(rows.begin() + at, r);
    if (on_insert) on_insert();
  }
  // ShowResults replaces every row, which lets the tests compare the view's rows with
  // logic->Rows() after a sort.
  void ShowResults(const std::vector<cFindResultRow>& r) override { rows = r; }
  void CloseWindow() override { ++closed; }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> s;
    for (const auto& r : rows) s.push_back(r.Subject);
    return s;
  }
};

// Runs a handler from ProcessPendingEvents, as a click handled while the
// search lets events run.
struct ScriptedPump : platform::EventPump {
  std::function<void()> next;
  int runs = 0;
  void ProcessPendingEvents() override {
    ++runs;
    // The handler is moved out and cleared before it runs, so it fires once; a handler may set a
    // new one for the next pump, or free the logic, without this object touching next afterwards.
    if (auto f = std::move(next)) {
      next = nullptr;
      f();
    }
  }
  // Timers are never run; each request answers 0.
  TimerId SingleShot(int, std::function<void()>) override { return 0; }
  void Cancel(TimerId) override {}
};

class FindMessageTest : public ::testing::Test {
 protected:
  // Inbox gets six "budget" messages and Other gets one, so a search for "budget" over the whole
  // tree finds seven.
  FindMessageTest() {
    platform::CreateDirectories(mem, std::string(kMail));
    settings.fs = &mem;
    settings.HomeFolder = kHome;
    settings.MailFolder = kMail;
    settings.OptionsFile =
        std::make_unique<platform::IniFile>(mem, std::string(kHome) + "DA3_Options.ini");
    tree.BuildMailTree();
    tree.NewMailbox(tree.Root(), "Other");
    dm =
        std::make_unique<TQDBDataModule>(settings, platform::SystemClock(), tree, dialogs, nullptr);
    std::vector<std::pair<std::string, cDA3Message>> inbox;
    for (int i = 0; i < 6; ++i) {
      // 'f' - i runs from "f budget" at i = 0 down to "a budget" at i = 5, while dates rise from
      // 46000 to 46005, so sorting by subject and sorting by date give different orders.
      cDA3Message m = SampleMessage(std::string(1, static_cast<char>('f' - i)) + " budget");
      m.Date = 46000 + i;
      inbox.emplace_back("DA3Message_" + std::to_string(i + 1), m);
    }
    test::WriteMailbox(mem, kMail + std::string("Inbox.rvm"), inbox);
    test::WriteMailbox(mem, kMail + std::string("Other.rvm"),
                       {{"DA3Message_1", SampleMessage("z budget")}});
    // The logic is made and opened only after both mailbox files hold their messages.
    logic = std::make_unique<cFindMessageLogic>(tree, *dm, pump, view);
    logic->Open();
  }
  platform::MemFileSystem mem;
  cSettingsFiles settings;
  cMailTree tree{mem, kMail, std::string(kHome) + "work"};
  test::RecordingDialogs dialogs;
  std::unique_ptr<TQDBDataModule> dm;
  ScriptedPump pump;
  RecordingFindView view;
  std::unique_ptr<cFindMessageLogic> logic;
};

TEST_F(FindMessageTest, BeginSearchNeedsCriteriaAndAField) {
  EXPECT_FALSE(view.begin_enabled);
  logic->SetCriteria("budget");
  // Begin search needs non-empty criteria and at least one field to look in; clearing Subject with
  // no other field checked turns it off again.
  EXPECT_TRUE(view.begin_enabled);  // "Subject" is checked at start
  logic->SetInSubject(false);
  EXPECT_FALSE(view.begin_enabled);
  logic->SetInAuthor(true);
  EXPECT_TRUE(view.begin_enabled);
  logic->SetCriteria("");
  EXPECT_FALSE(view.begin_enabled);
}

TEST_F(FindMessageTest, StartTreeIsACopyWithTheRootSelected) {
  ASSERT_FALSE(logic->StartNodes().empty());
  EXPECT_EQ(logic->StartIndex(), 0);
  EXPECT_EQ(logic->StartNodes()[0].Kind, kNodeRoot);
  EXPECT_EQ(logic->StartNodes().size(), tree.Nodes().size());
  EXPECT_EQ(logic->StartNodes()[1].Caption, "Inbox");
  EXPECT_EQ(logic->StartNodes()[1].Depth, 1);
}

TEST_F(FindMessageTest, SearchShowsRowsWithCaptionsAndSortsOnHeadingClicks) {
  logic->SetCriteria("budget");
  logic->BeginSearch();
  // The captions are, in order: the one set when the window opens, the busy one while searching,
  // and the done one.
  EXPECT_EQ(view.captions,
            (std::vector<std::string>{kFindCaption, kFindCaptionBusy, kFindCaptionDone}));
  ASSERT_EQ(view.rows.size(), 7u);
  EXPECT_EQ(view.rows.front().Folder, "Inbox");
  EXPECT_EQ(view.rows.front().Picture, kNodeInbox);
  logic->OnHeaderClicked(kFindColSubject);
  EXPECT_EQ(view.Subjects().front(), "a budget");
  EXPECT_EQ(view.Subjects().back(), "z budget");
  // A second click on the same heading reverses the order, so "z budget" comes to the top.
  logic->OnHeaderClicked(kFindColSubject);
  EXPECT_EQ(view.Subjects().front(), "z budget");
  logic->OnHeaderClicked(kFindColDate);
  EXPECT_LE(view.rows[0].Date, view.rows[1].Date);
  EXPECT_EQ(view.rows, logic->Rows());

  std::string shown_path, shown_key;
  logic->ShowMessage = [&](const std::string& p, const std::string& k) {
    shown_path = p;
    shown_key = k;
  };
  logic->ActivateRow(0);
  EXPECT_EQ(shown_path, logic->Rows()[0].Path);
  EXPECT_EQ(shown_key, logic->Rows()[0].Key);
}

TEST_F(FindMessageTest, MailboxFileWithoutANodeShowsItsFileName) {
  test::WriteMailbox(mem, kMail + std::string("Later.rvm"),
                     {{"DA3Message_1", SampleMessage("budget later")}});
  logic->SetCriteria("later");
  logic->BeginSearch();
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].Folder, "Later");
  EXPECT_EQ(view.rows[0].Picture, kNodeMailbox);
}

// The start tree was copied at Open, so the copy still names Other.rvm; the search must skip the
// missing file and must not create it again.
TEST_F(FindMessageTest, MailboxDeletedFromTheMainTreeAfterTheCopyIsSkipped) {
  cMailNode* other = tree.FindNodeByPath(kMail + std::string("Other.rvm"));
  tree.DeleteMailbox(other);
  logic->SetCriteria("z budget");
  logic->BeginSearch();
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(mem.Exists(kMail + std::string("Other.rvm")));  // not made again
}

TEST_F(FindMessageTest, CurrentMailboxIsReadThroughItsEngine) {
  ASSERT_TRUE(dm->OpenCurrentMailbox(kMail + std::string("Other.rvm")));
  // This message exists only in the open engine, so it can be found only if the current mailbox is
  // read through that engine.
  dm->StoreMessage(kMail + std::string("Other.rvm"), SampleMessage("budget unsaved"), "");
  logic->SetCriteria("unsaved");
  logic->BeginSearch();
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].Folder, "Other");
}

TEST_F(FindMessageTest, BeginSearchAgainStopsTheRunningOneFirst) {
  logic->SetCriteria("budget");
  int inserted = 0;
  view.on_insert = [&] {
    // Only the first insert schedules the restart; otherwise every insert of the new search would
    // restart it yet again.
    if (++inserted != 1) return;
    // While the first search lets events run, the user changes the text
    // and presses "Begin search" again.
    pump.next = [&] {
      logic->SetCriteria("z budget");
      logic->BeginSearch();
      EXPECT_TRUE(logic->Searching());
    };
  };
  logic->BeginSearch();
  EXPECT_FALSE(logic->Searching());
  EXPECT_EQ(view.Subjects(), std::vector<std::string>{"z budget"});
  EXPECT_EQ(view.captions.back(), kFindCaptionDone);
}

TEST_F(FindMessageTest, ClosingDuringTheSearchStopsItAndClosesAfter) {
  logic->SetCriteria("budget");
  // Asking to close during the search is refused, and the window is closed once the search has
  // stopped, with fewer than the seven rows.
  pump.next = [&] { EXPECT_FALSE(logic->RequestClose()); };
  logic->BeginSearch();
  EXPECT_EQ(view.closed, 1);
  EXPECT_LT(view.rows.size(), 7u);
  EXPECT_TRUE(logic->RequestClose());
}

TEST_F(FindMessageTest, WindowFreedDuringTheSearchIsNotTouchedAfterwards) {
  logic->SetCriteria("budget");
  // Freeing the logic inside the pump leaves nothing to close, so the view must see no
  // CloseWindow; raw keeps the call going after the reset.
  pump.next = [&] { logic.reset(); };
  cFindMessageLogic* raw = logic.get();
  raw->BeginSearch();
  EXPECT_EQ(logic, nullptr);
  EXPECT_EQ(view.closed, 0);
}

}  // namespace
}  // namespace rp
