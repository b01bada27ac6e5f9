// The server preview's logic against the fake POP3 server: listing with and
// without UIDL, erasing (deletions only at a confirmed QUIT), downloading the
// ticked messages, and the misbehaving server's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/IniFile.h"
#include "tests/transport/test_getmail_fakes.h"
#include "transport/unitPreviewMail.h"

namespace rp::test {
namespace {

// Records each call the preview logic makes on its window, so tests can check statuses, rows,
// which buttons are enabled, and what was asked or warned.
struct PreviewView : IPreviewMailView {
  std::vector<std::string> statuses, warnings, questions;
  std::vector<cPreviewRow> rows;
  bool begin = false, download = false, erase = false, disconnect = false, closed = false;
  // The answer every AskYesNo gives; tests set it false to decline a confirmation.
  bool answer_yes = true;
  void SetStatus(const std::string& t) override { statuses.push_back(t); }
  void ClearRows() override { rows.clear(); }
  void AddRow(const cPreviewRow& r) override { rows.push_back(r); }
  // Rows are removed by their current position, so later rows move down: erasing rows 1 and 3 of
  // M1 to M5 leaves M1, M3, M5 at positions 0, 1, 2.
  void RemoveRow(int i) override { rows.erase(rows.begin() + i); }
  void EnableBegin(bool on) override { begin = on; }
  void EnableDownload(bool on) override { download = on; }
  void EnableErase(bool on) override { erase = on; }
  void EnableDisconnect(bool on) override { disconnect = on; }
  bool AskYesNo(const std::string& t, const std::string&) override {
    questions.push_back(t);
    return answer_yes;
  }
  void ShowWarning(const std::string& t, const std::string&) override { warnings.push_back(t); }
  void CloseWindow() override { closed = true; }
  // Only the latest status counts; an empty string means none was ever set.
  std::string Status() const { return statuses.empty() ? "" : statuses.back(); }
};

struct PreviewTest : ::testing::Test {
  SessionWorld w;
  PreviewView view;
  std::unique_ptr<cPreviewMailLogic> logic;

  // Five server messages, uid-1 to uid-5 with subjects M1 to M5, so list row i holds message i+1.
  void SetUp() override {
    for (int i = 1; i <= 5; ++i)
      w.pop.Add("uid-" + std::to_string(i), Mail("M" + std::to_string(i)));
    // logic is declared after w and view and so is destroyed before the objects it refers to.
    logic = std::make_unique<cPreviewMailLogic>(view, *w.sessions);
  }
  std::vector<std::string> ServerUIDs() const {
    std::vector<std::string> out;
    for (const auto& m : w.pop.maildrop) out.push_back(m.uid);
    return out;
  }
  std::vector<std::string> RowSubjects() const {
    std::vector<std::string> out;
    for (const auto& r : view.rows) out.push_back(r.Subject);
    return out;
  }
  // Ticks list rows by 0-based position.
  void Tick(std::initializer_list<int> rows) {
    for (int r : rows) logic->SetChecked(r, true);
  }
};

TEST_F(PreviewTest, OpenListsAccountsAndEnablesBeginOnly) {
  // Open answers the account names; this world has just one, "Work".
  EXPECT_EQ(logic->Open(), std::vector<std::string>{"Work"});
  EXPECT_EQ(view.Status(), "Not connected.");
  EXPECT_TRUE(view.begin);
  EXPECT_FALSE(view.download || view.erase || view.disconnect);
}

TEST_F(PreviewTest, ListingWithAndWithoutUidl) {
  struct Case {
    bool uidl;
    std::string first_uid;
  };
  // Both passes share one fixture: the Disconnect at the end of the first pass enables Begin
  // again, and commands are cleared so the counts below belong to one pass.
  for (const Case& c : {Case{true, "uid-1"}, Case{false, ""}}) {
    w.pop.capa_uidl = c.uidl;
    w.pop.commands.clear();
    logic->Open();
    logic->Begin("Work");
    ASSERT_EQ(view.rows.size(), 5u) << c.uidl;
    EXPECT_EQ(view.rows[0].Subject, "M1");
    EXPECT_EQ(view.rows[0].From, "Bob <bob@example.org>");
    EXPECT_EQ(view.rows[0].To, "ann@example.org");
    EXPECT_EQ(view.rows[0].Date, "Sat, 12 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(view.rows[0].Size, std::to_string(w.pop.maildrop[0].text.size()));
    // Without UIDL there is no unique id, so the UID column is empty.
    EXPECT_EQ(view.rows[0].UID, c.first_uid);
    EXPECT_EQ(view.Status(), "5 headers retrieved.");
    EXPECT_TRUE(view.download && view.erase && view.disconnect);
    EXPECT_FALSE(view.begin);
    // One TOP per message and no RETR: listing reads headers only and never a whole message.
    EXPECT_EQ(w.pop.Count("TOP"), 5);
    EXPECT_EQ(w.pop.Count("UIDL"), c.uidl ? 1 : 0);
    EXPECT_EQ(w.pop.Count("RETR"), 0);
    logic->Disconnect();
    EXPECT_EQ(view.Status(), "Disconnected.");
    EXPECT_TRUE(view.begin);
    EXPECT_FALSE(view.download || view.erase || view.disconnect);
  }
}

TEST_F(PreviewTest, EncodedHeaderFieldsAreDecodedInRows) {
  w.pop.maildrop.clear();
  w.pop.Add(
      "u",
      "From: =?UTF-8?Q?Ren=C3=A9e?= <r@x>\r\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n\r\nx\r\n");
  logic->Begin("Work");
  ASSERT_EQ(view.rows.size(), 1u);
  // The ISO-8859-1 encoded word comes back as UTF-8. The literal is split because a hex escape
  // takes every following hex digit, and "e" is one; the same holds for the From literal below.
  EXPECT_EQ(view.rows[0].Subject,
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(view.rows[0].From,
            "Ren\xC3\xA9"
            "e <r@x>");
}

// The address columns show what a reader would write: a nameless address
// alone, never with an empty quoted name before it.
TEST_F(PreviewTest, AddressColumnsShowNamelessAddressesAlone) {
  struct Case {
    const char* header;
    const char* shown;
  };
  // Each row's header gives the text shown: angle brackets and quotes around a name are dropped,
  // an empty quoted name disappears, an encoded name is decoded, and a list keeps its comma.
  const Case cases[] = {
      {"ann@example.org", "ann@example.org"},
      {"<ann@example.org>", "ann@example.org"},
      {"\"\" <ann@example.org>", "ann@example.org"},
      {"\"Ann Smith\" <ann@example.org>", "Ann Smith <ann@example.org>"},
      {"ann@example.org, Bob <bob@example.org>", "ann@example.org, Bob <bob@example.org>"},
      {"=?UTF-8?Q?J=C3=B6rg?= <j@example.org>", "J\xC3\xB6rg <j@example.org>"},
  };
  w.pop.maildrop.clear();
  // The same value goes into From and To; the uid is "u" plus the count of messages already added,
  // so u0 to u5.
  for (const Case& c : cases)
    w.pop.Add(
        "u" + std::to_string(w.pop.maildrop.size()),
        "From: " + std::string(c.header) + "\r\nTo: " + c.header + "\r\nSubject: s\r\n\r\nx\r\n");
  logic->Begin("Work");
  ASSERT_EQ(view.rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(view.rows[i].To, cases[i].shown) << cases[i].header;
    EXPECT_EQ(view.rows[i].From, cases[i].shown) << cases[i].header;
  }
}

TEST_F(PreviewTest, RefusedSecondTopEndsListingKeepingRowsSoFar) {
  // The fake refuses the second TOP; the first row stays, the status names message #2, and the
  // connection counts as closed.
  w.pop.refuse_nth["TOP"] = 2;
  logic->Begin("Work");
  EXPECT_EQ(RowSubjects(), std::vector<std::string>{"M1"});
  EXPECT_NE(view.Status().find("The listing stopped at message #2"), std::string::npos)
      << view.Status();
  EXPECT_TRUE(view.begin);
  EXPECT_FALSE(view.download || view.erase || view.disconnect);
  EXPECT_EQ(w.pop.Count("TOP"), 2);  // nothing goes to the closed connection
}

TEST_F(PreviewTest, RefusedLoginShowsReasonAndEnablesBegin) {
  // A password the fake server does not accept makes the login fail.
  w.pop.password = "other";
  logic->Begin("Work");
  EXPECT_NE(view.Status().find("auth failed"), std::string::npos) << view.Status();
  EXPECT_TRUE(view.begin);
  EXPECT_FALSE(view.download || view.erase || view.disconnect);
}

TEST_F(PreviewTest, NoServerSaysCannotConnect) {
  // A server name the fake world does not serve, so no connection can be made.
  w.settings->AccountsFile->WriteString("Work", "POP3Server", "nowhere.test");
  logic->Begin("Work");
  EXPECT_EQ(view.Status(), "Cannot create connection to server");
  EXPECT_TRUE(view.begin);
}

// Erasing rows 2 and 4 of five, then downloading list rows 1 and 3: the
// original messages 1 and 5 arrive.
TEST_F(PreviewTest, EraseThenDownloadFetchesTheChosenMessages) {
  logic->Begin("Work");
  // Rows 1 and 3 hold M2 and M4.
  Tick({1, 3});
  logic->EraseMarked();
  EXPECT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.Status(), "Done deleting messages.");
  EXPECT_EQ(RowSubjects(), (std::vector<std::string>{"M1", "M3", "M5"}));
  // POP3 deletions take effect only at QUIT, so the five are still there after the DELEs.
  EXPECT_EQ(w.pop.maildrop.size(), 5u);  // nothing deleted before QUIT
  // After the erase the list is M1, M3, M5, so rows 0 and 2 are M1 and M5.
  logic->SetChecked(0, true);
  logic->SetChecked(2, true);
  logic->DownloadSelected();
  EXPECT_TRUE(view.closed);
  // DownloadSelected closes the preview's connection, and its QUIT commits the DELEs for uid-2 and
  // uid-4.
  EXPECT_EQ(ServerUIDs(), (std::vector<std::string>{"uid-1", "uid-3", "uid-5"}));
  auto* s = w.sessions;
  ASSERT_NE(s->GetMailSession(), nullptr);
  // No pause when the server mailbox is empty, so the session ends without waiting.
  s->GetMailSession()->EmptyMailboxPauseMs = 0;
  w.pump.RunUntil([s] { return s->GetMailSession() == nullptr; });
  w.pump.ProcessPendingEvents();
  // Keys are random, so the mailbox's order is not the arrival order.
  std::vector<std::string> got = w.Subjects(w.Inbox());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"M1", "M5"}));
}

// Another client changes the mailbox between the listing and "Download
// selected": the ticked messages arrive whatever number they have now, one
// that is gone is listed as an error, and no other message is fetched or
// deleted.
TEST(PreviewUniqueIds, DownloadFetchesTheTickedMessagesAfterAnotherClientChangedTheMailbox) {
  // other_client changes the server after the listing; fetched is the expected inbox, sorted; left
  // is the server's uids afterwards; gone_listed says whether the missing-message error must
  // appear.
  struct Case {
    const char* what;
    std::function<void(FakePopServer&)> other_client;
    bool uidl_list;  // the server answers UIDL without a number
    std::vector<std::string> fetched, left;
    bool gone_listed;
  };
  // Removes the first message with the given uid, if there is one, as another client deleting it.
  const auto erase_uid = [](FakePopServer& s, const std::string& uid) {
    for (auto it = s.maildrop.begin(); it != s.maildrop.end(); ++it)
      if (it->uid == uid) {
        s.maildrop.erase(it);
        return;
      }
  };
  // Rows 1 and 3, uid-2 and uid-4, are ticked in every case. With resize(3) only uid-1 to uid-3
  // are left, so uid-4 is gone: only M2 arrives and one error is listed. In every case left shows
  // the fetched messages removed from the server after download, the others untouched and in the
  // server's own order.
  const Case cases[] = {
      {"nothing changed",
       [](FakePopServer&) {},
       true,
       {"M2", "M4"},
       {"uid-1", "uid-3", "uid-5"},
       false},
      {"message 1 deleted",
       [&](FakePopServer& s) { erase_uid(s, "uid-1"); },
       true,
       {"M2", "M4"},
       {"uid-3", "uid-5"},
       false},
      {"message 1 deleted, no UIDL list",
       [&](FakePopServer& s) { erase_uid(s, "uid-1"); },
       false,
       {"M2", "M4"},
       {"uid-3", "uid-5"},
       false},
      {"a ticked message deleted",
       [&](FakePopServer& s) { erase_uid(s, "uid-2"); },
       true,
       {"M4"},
       {"uid-1", "uid-3", "uid-5"},
       true},
      {"the last ones deleted",
       [&](FakePopServer& s) { s.maildrop.resize(3); },
       true,
       {"M2"},
       {"uid-1", "uid-3"},
       true},
      {"reordered",
       [](FakePopServer& s) { std::reverse(s.maildrop.begin(), s.maildrop.end()); },
       true,
       {"M2", "M4"},
       {"uid-5", "uid-3", "uid-1"},
       false},
  };
  for (const Case& c : cases) {
    SessionWorld w;
    PreviewView view;
    for (int i = 1; i <= 5; ++i)
      w.pop.Add("uid-" + std::to_string(i), Mail("M" + std::to_string(i)));
    w.pop.uidl_list = c.uidl_list;
    cPreviewMailLogic logic(view, *w.sessions);
    logic.Begin("Work");
    ASSERT_EQ(view.rows.size(), 5u) << c.what;
    logic.SetChecked(1, true);
    logic.SetChecked(3, true);
    // Disconnecting first means the download makes a new connection and sees the change made
    // below.
    logic.Disconnect();
    c.other_client(w.pop);
    logic.DownloadSelected();
    auto* s = w.sessions;
    ASSERT_NE(s->GetMailSession(), nullptr) << c.what;
    s->GetMailSession()->EmptyMailboxPauseMs = 0;
    w.pump.RunUntil([s] { return s->GetMailSession() == nullptr; });
    w.pump.ProcessPendingEvents();
    std::vector<std::string> got = w.Subjects(w.Inbox());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.fetched) << c.what;
    std::vector<std::string> left;
    for (const auto& m : w.pop.maildrop) left.push_back(m.uid);
    EXPECT_EQ(left, c.left) << c.what;
    const bool listed =
        std::any_of(w.host.errors.begin(), w.host.errors.end(), [](const std::string& e) {
          return e.find("no longer on the server") != std::string::npos;
        });
    EXPECT_EQ(listed, c.gone_listed) << c.what;
    // Exactly one error when a ticked message is gone and none otherwise, so nothing else went
    // wrong.
    EXPECT_EQ(w.host.errors.size(), c.gone_listed ? 1u : 0u) << c.what;
  }
}

// Without UIDL the numbers of the listing are all there is: they are used
// as they are.
TEST_F(PreviewTest, WithoutUidlTheListedNumbersAreFetched) {
  w.pop.capa_uidl = false;
  logic->Begin("Work");
  // Without UIDL, rows 1 and 3 are fetched as message numbers 2 and 4, giving M2 and M4.
  Tick({1, 3});
  logic->DownloadSelected();
  auto* s = w.sessions;
  ASSERT_NE(s->GetMailSession(), nullptr);
  s->GetMailSession()->EmptyMailboxPauseMs = 0;
  w.pump.RunUntil([s] { return s->GetMailSession() == nullptr; });
  w.pump.ProcessPendingEvents();
  std::vector<std::string> got = w.Subjects(w.Inbox());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"M2", "M4"}));
  EXPECT_EQ(w.pop.Count("UIDL"), 0);
}

// Answering no sends no DELE and keeps every row.
TEST_F(PreviewTest, EraseAnsweredNoDeletesNothing) {
  view.answer_yes = false;
  logic->Begin("Work");
  Tick({0});
  logic->EraseMarked();
  logic->Disconnect();
  EXPECT_EQ(w.pop.Count("DELE"), 0);
  EXPECT_EQ(view.rows.size(), 5u);
}

// A QUIT that is not confirmed means the server deleted nothing: the user is
// told so, and the next listing shows every message again.
TEST_F(PreviewTest, UnconfirmedQuitAfterEraseSaysNothingWasDeleted) {
  struct Case {
    const char* how;
    bool closing;
  };
  for (const Case& c : {Case{"disconnect", false}, Case{"close", true}}) {
    // refuse_nth counts the fake's commands from its start, so the current QUIT count plus one
    // makes the very next QUIT the refused one in each pass.
    w.pop.refuse_nth["QUIT"] = w.pop.Count("QUIT") + 1;
    logic->Begin("Work");
    Tick({1, 3});
    logic->EraseMarked();
    if (c.closing)
      logic->Closing();
    else
      logic->Disconnect();
    const std::string said =
        c.closing ? (view.warnings.empty() ? "" : view.warnings.back()) : view.Status();
    // Both ways end with the same words: Disconnect puts them in the status line and Closing shows
    // them as a warning.
    EXPECT_EQ(said, "The server did not confirm the deletion: no message was deleted.") << c.how;
    EXPECT_EQ(w.pop.maildrop.size(), 5u) << c.how;
    w.pop.refuse_nth.clear();
    logic->Begin("Work");
    // The server kept every message, so a new listing shows all five again.
    EXPECT_EQ(view.rows.size(), 5u) << c.how;
    logic->Disconnect();
  }
}

TEST_F(PreviewTest, RefusedDeleStopsErasingAndKeepsEveryRow) {
  // Rows 0, 2 and 4 are messages 1, 3 and 5; the second DELE, for message 3, is refused, so
  // erasing stops after two DELEs and sends no QUIT, which leaves even the first deletion
  // uncommitted.
  w.pop.refuse_nth["DELE"] = 2;
  logic->Begin("Work");
  Tick({0, 2, 4});
  logic->EraseMarked();
  EXPECT_NE(view.Status().find("Message number 3 was not deleted"), std::string::npos)
      << view.Status();
  EXPECT_NE(view.Status().find("no message was deleted"), std::string::npos);
  EXPECT_EQ(w.pop.Count("DELE"), 2);  // stopped at that row
  EXPECT_EQ(view.rows.size(), 5u);
  EXPECT_EQ(w.pop.maildrop.size(), 5u);
  EXPECT_EQ(w.pop.Count("QUIT"), 0);
  EXPECT_TRUE(view.begin);
  EXPECT_FALSE(view.erase || view.download || view.disconnect);
}

// With nothing ticked there is only a warning: the window stays open, the connection stays up, and
// no mail session starts.
TEST_F(PreviewTest, DownloadWithNothingTickedWarnsAndStays) {
  logic->Begin("Work");
  logic->DownloadSelected();
  EXPECT_EQ(view.warnings, std::vector<std::string>{"No emails are checked for download!"});
  EXPECT_FALSE(view.closed);
  EXPECT_TRUE(logic->Connected());
  EXPECT_EQ(w.sessions->GetMailSession(), nullptr);
}

TEST_F(PreviewTest, WindowSizeIsStored) {
  int h = 0, wd = 0;
  // StoredSize reports false until a size has been stored, leaving h and wd as they were.
  EXPECT_FALSE(logic->StoredSize(h, wd));
  logic->StoreSize(400, 700);
  ASSERT_TRUE(logic->StoredSize(h, wd));
  EXPECT_EQ(h, 400);
  EXPECT_EQ(wd, 700);
}

// The list's column widths live in the layout file; a missing or damaged
// entry gives the designed widths.
TEST_F(PreviewTest, ColumnWidthsComeBackFromTheLayoutFile) {
  // The designed widths of the list's five columns.
  const std::vector<int> designed{120, 100, 60, 58, 45};
  EXPECT_EQ(logic->ColumnWidths(), designed);
  logic->StoreColumnWidths({200, 150, 90, 70, 50});
  EXPECT_EQ(logic->ColumnWidths(), (std::vector<int>{200, 150, 90, 70, 50}));
  const std::string path = w.settings->HomeFile("DA3_Layout.ini");
  const std::string text = platform::ReadFile(w.fs, path);
  EXPECT_NE(text.find("[Software\\DA3\\PreviewMailColumns]"), std::string::npos) << text;
  EXPECT_NE(text.find("Widths=200,150,90,70,50"), std::string::npos) << text;
  struct Damaged {
    const char* widths;
  };
  // Too few entries, a non-number, or the values 0 to 4 each bring back all the designed widths,
  // never a mix of stored and designed ones.
  for (const Damaged& d : {Damaged{"200,150"}, Damaged{"200,150,x,70,50"}, Damaged{"0,1,2,3,4"}}) {
    // Written through a separate IniFile, so ColumnWidths must read the file again on each call to
    // see the damage.
    platform::IniFile layout(w.fs, path);
    layout.WriteString("Software\\DA3\\PreviewMailColumns", "Widths", d.widths);
    EXPECT_EQ(logic->ColumnWidths(), designed) << d.widths;
  }
}

}  // namespace
}  // namespace rp::test
