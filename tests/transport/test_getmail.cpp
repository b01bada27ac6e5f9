// Get-mail session: filing, deletion on the server, remembered unique-ids,
// failures in the middle of a visit, attachments and certificates, against
// the stateful fake POP3 server.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Clock.h"
#include "shell/unitOptions.h"
#include "test_getmail_fakes.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMailSupport.h"

namespace rp::test {
namespace {

// Takes its argument by value and returns a sorted copy, so subject checks do not depend on the
// order of filing.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Each test gets a fresh SessionWorld. Tests that need several independent runs build their own
// inside a loop.
class GetMailTest : public ::testing::Test {
 protected:
  SessionWorld w;
};

// One session files all three messages, sends DELE for each, and ends with a single QUIT. The
// sound is played once for the run, not once per message.
TEST_F(GetMailTest, FetchFilesEveryMessageIntoInboxAndDeletesItOnTheServer) {
  w.pop.Add("u1", Mail("one"));
  w.pop.Add("u2", Mail("two"));
  w.pop.Add("u3", Mail("three"));
  w.Fetch();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_TRUE(w.pop.maildrop.empty());
  EXPECT_EQ(w.pop.quits, 1);
  EXPECT_TRUE(w.host.errors.empty());
  EXPECT_EQ(w.sessions->TotalNewMessages(), 3);
  // Deleted at QUIT: nothing left to remember.
  EXPECT_EQ(w.UIDFile(), "");
  EXPECT_EQ(w.host.sounds, std::vector<std::string>{"NewMailSound"});
}

// FromName keeps the trailing space before '<' exactly as written in the header. The Account field
// is the fixture's account "Work", and the filed message starts unread.
TEST_F(GetMailTest, ReceivedRecordCarriesTheFieldsOfTheMessage) {
  w.pop.Add("u1", Mail("fields", "Body line"));
  w.Fetch();
  cDA3Message m;
  ASSERT_TRUE(w.data->LoadMessage(w.Keys(w.Inbox()).at(0), w.Inbox(), m, true));
  EXPECT_EQ(m.From, "Bob <bob@example.org>");
  EXPECT_EQ(m.FromName, "Bob ");
  EXPECT_EQ(m.FromAddress, "bob@example.org");
  EXPECT_EQ(m.Account, "Work");
  EXPECT_EQ(m.MessageID, "<fields@x>");
  EXPECT_FALSE(m.Read);
  ASSERT_FALSE(m.Body.empty());
  EXPECT_EQ(m.Body[0], "Body line");
}

// With mail kept on the server, the second run retrieves only u3, so the counter is 3 and not 5.
// The unique-id file holds one "account TAB uid" line per message, each ending in CRLF.
TEST_F(GetMailTest, KeepOnServerFetchesOnlyMessagesNotSeenBefore) {
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  w.pop.Add("u1", Mail("one"));
  w.pop.Add("u2", Mail("two"));
  w.Fetch();
  w.pop.Add("u3", Mail("three"));
  w.Fetch();
  EXPECT_EQ(w.pop.retrieved, 3);
  EXPECT_EQ(w.pop.maildrop.size(), 3u);
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(w.UIDFile(), "Work\tu1\r\nWork\tu2\r\nWork\tu3\r\n");
}

// Both passes run in one world. The "1"/"0" suffix makes the second pass's ids new, while the
// first pass's messages stay on the server. Without the list, UIDL is sent once for the list and
// then once per message: in the second pass the maildrop holds 4 messages, giving 5. The retrieval
// counter accumulates, so both checks subtract the value taken before the pass.
TEST_F(GetMailTest, UniqueIdsComeInOneListOrOneByOneFromAServerWithoutTheList) {
  for (bool list : {true, false}) {
    SCOPED_TRACE(list ? "whole list" : "one by one");
    w.pop.uidl_list = list;
    w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
    w.pop.Add("a" + std::to_string(list), Mail("one"));
    w.pop.Add("b" + std::to_string(list), Mail("two"));
    w.pop.commands.clear();
    const int before = w.pop.retrieved;
    w.Fetch();
    EXPECT_EQ(w.pop.retrieved - before, 2);
    EXPECT_EQ(w.pop.Count("UIDL"), list ? 1 : 1 + static_cast<int>(w.pop.maildrop.size()));
    w.pop.commands.clear();
    w.Fetch();  // nothing new either way
    EXPECT_EQ(w.pop.retrieved - before, 2);
  }
}

// on_quit runs when QUIT reaches the fake server, so whatever it captures must already have been
// written before the session asked for deletion. ClearFaults ensures no injected fault affects
// this run. After Crash, the attachment is compared with its decoded bytes, and the reopened
// settings still hold both ids.
TEST_F(GetMailTest, MessagesAndUniqueIdsAreOnDiskBeforeQuit) {
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  w.pop.Add("u1", Mail("one"));
  w.pop.Add("u2", MailWithAttachment("two", "a.bin", "AAECAw=="));
  std::vector<std::string> inbox_at_quit;
  std::string uids_at_quit;
  bool attachment_at_quit = false;
  w.pop.on_quit = [&] {
    inbox_at_quit = w.Subjects(w.Inbox());
    uids_at_quit = w.UIDFile();
    attachment_at_quit = w.fs.Exists("/home/att/a.bin");
  };
  w.fs.ClearFaults();
  w.Fetch();
  EXPECT_EQ(Sorted(inbox_at_quit), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(uids_at_quit, "Work\tu1\r\nWork\tu2\r\n");
  EXPECT_TRUE(attachment_at_quit);
  // A crash right after QUIT keeps all of it.
  w.fs.Crash();
  EXPECT_EQ(platform::ReadFile(w.fs, "/home/att/a.bin"), std::string("\0\1\2\3", 4));
  w.Reopen();
  EXPECT_EQ(w.Subjects(w.Inbox()).size(), 2u);
  EXPECT_EQ(w.settings->FetchedUIDList.size(), 2u);
}

// Killed at the third RETR: m1 and m2 are filed, the failure is listed, and with no QUIT the
// server keeps all four. On the next run u1 and u2 are known with their deletion pending, so they
// are deleted without RETR; only m3 and m4 are retrieved, giving 2. Everything ends deleted, so
// the unique-id file is empty.
TEST_F(GetMailTest, ServerKilledMidFetchLosesNothingAndDuplicatesNothing) {
  for (int i = 1; i <= 4; ++i) w.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
  w.pop.kill_at_retr = 3;
  w.Fetch();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_FALSE(w.host.errors.empty());
  EXPECT_EQ(w.pop.quits, 0);
  EXPECT_EQ(w.pop.maildrop.size(), 4u);  // no QUIT: nothing deleted

  // A new run of the program, the server back.
  w.Reopen();
  w.pop.kill_at_retr = 0;
  w.pop.retrieved = 0;
  w.Fetch();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
  EXPECT_EQ(w.pop.retrieved, 2);  // m1 and m2 are deleted without being fetched again
  EXPECT_TRUE(w.pop.maildrop.empty());
  EXPECT_EQ(w.UIDFile(), "");
}

// A server killed while many retrievals (and deletions) are out: the
// messages whose answers arrived are filed, those sent ahead are not, and the
// next visit deletes the filed ones unfetched and brings the rest, each once.
TEST_F(GetMailTest, APipeliningServerKilledWithRetrievalsOutstandingLosesAndRepeatsNothing) {
  // With the kill at the 12th RETR, answers 1 to 11 arrive and are filed; the requests already
  // sent ahead are lost. More than two RETRs before the first DELE proves the requests were
  // pipelined. The second run asks for exactly numbers 12 to 30, in order, and each subject ends
  // in the Inbox once.
  w.pop.pipelining = true;
  for (int i = 1; i <= 30; ++i) w.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
  w.pop.kill_at_retr = 12;
  w.Fetch();
  // Several messages were asked for before the first ones were filed.
  const auto& c = w.pop.commands;
  const auto first_dele =
      std::find_if(c.begin(), c.end(), [](const std::string& l) { return StartsWith(l, "DELE"); });
  EXPECT_GT(std::count_if(c.begin(), first_dele,
                          [](const std::string& l) { return StartsWith(l, "RETR"); }),
            2);
  std::vector<std::string> filed;
  for (int i = 1; i <= 11; ++i) filed.push_back("m" + std::to_string(i));
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), Sorted(filed));
  EXPECT_EQ(w.pop.retrieved, 11);
  EXPECT_EQ(w.pop.quits, 0);
  EXPECT_EQ(w.pop.maildrop.size(), 30u);  // no QUIT: nothing deleted
  ASSERT_EQ(w.host.errors.size(), 1u);

  w.Reopen();
  w.pop.kill_at_retr = 0;
  w.pop.retrieved = 0;
  w.pop.commands.clear();
  w.host.errors.clear();
  w.Fetch();
  EXPECT_TRUE(w.host.errors.empty());
  std::vector<std::string> retrs, wanted;
  for (const std::string& l : w.pop.commands)
    if (StartsWith(l, "RETR")) retrs.push_back(l);
  for (int i = 12; i <= 30; ++i) wanted.push_back("RETR " + std::to_string(i));
  EXPECT_EQ(retrs, wanted);
  EXPECT_TRUE(w.pop.maildrop.empty());
  const std::vector<std::string> inbox = w.Subjects(w.Inbox());
  EXPECT_EQ(inbox.size(), 30u);
  for (int i = 1; i <= 30; ++i)
    EXPECT_EQ(std::count(inbox.begin(), inbox.end(), "m" + std::to_string(i)), 1) << i;
  EXPECT_EQ(w.UIDFile(), "");
}

// u5 is inserted at position 1, so it becomes message number 2 and u4 becomes number 5. That is
// why only RETR 2 and RETR 5 go out, bringing the total to 5. The third part starts over in delete
// mode: m6 and m7 are filed before the kill at the third RETR, so their ids carry a pending
// deletion into the next visit.
TEST_F(GetMailTest, APipeliningServerIsAskedForTheNextMessageBeforeThisOneIsFiled) {
  w.pop.pipelining = true;
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  for (int i = 1; i <= 3; ++i) w.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
  w.Fetch();
  // Each RETR went out before the previous message was done with.
  std::vector<std::string> retrs;
  for (const std::string& c : w.pop.commands)
    if (StartsWith(c, "RETR")) retrs.push_back(c);
  EXPECT_EQ(retrs, (std::vector<std::string>{"RETR 1", "RETR 2", "RETR 3"}));
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"m1", "m2", "m3"}));

  // New messages between known ones: only those are asked for, each once.
  w.pop.Add("u4", Mail("m4"));
  w.pop.maildrop.insert(w.pop.maildrop.begin() + 1, {"u5", Mail("m5")});
  w.pop.commands.clear();
  w.Fetch();
  retrs.clear();
  for (const std::string& c : w.pop.commands)
    if (StartsWith(c, "RETR")) retrs.push_back(c);
  EXPECT_EQ(retrs, (std::vector<std::string>{"RETR 2", "RETR 5"}));
  EXPECT_EQ(w.pop.retrieved, 5);
  EXPECT_TRUE(w.host.errors.empty());

  // Deleting on the server: the server killed at the third RETR (asked
  // for ahead) loses nothing; the next visit brings the rest.
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", false);
  w.pop.maildrop.clear();
  w.settings->FetchedUIDList.clear();
  for (int i = 6; i <= 9; ++i) w.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
  w.pop.kill_at_retr = 3;
  w.Fetch();
  EXPECT_EQ(w.pop.maildrop.size(), 4u);
  w.Reopen();
  w.pop.kill_at_retr = 0;
  w.pop.commands.clear();
  w.Fetch();
  EXPECT_TRUE(w.pop.maildrop.empty());
  // The two filed before are deleted unfetched; RETR 4 went out before
  // message 3 was filed (and so deleted).
  std::vector<std::string> sequence;
  for (const std::string& c : w.pop.commands)
    if (StartsWith(c, "RETR") || StartsWith(c, "DELE")) sequence.push_back(c);
  EXPECT_EQ(sequence,
            (std::vector<std::string>{"DELE 1", "DELE 2", "RETR 3", "RETR 4", "DELE 3", "DELE 4"}));
  const std::vector<std::string> inbox = w.Subjects(w.Inbox());
  for (const char* s : {"m6", "m7", "m8", "m9"})
    EXPECT_EQ(std::count(inbox.begin(), inbox.end(), s), 1) << s;
}

// The refused DELE is the first one, for message 1. The error text has the form "Error #2003: "
// followed by the server's reply.
TEST_F(GetMailTest, AfterAFailureTheAccountIssuesNoMoreCommands) {
  for (int i = 1; i <= 3; ++i) w.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
  w.pop.refuse = {"DELE"};
  w.Fetch();
  // The refused DELE closed the connection: one RETR, one DELE, nothing after.
  EXPECT_EQ(w.pop.Count("RETR"), 1);
  EXPECT_EQ(w.pop.Count("DELE"), 1);
  EXPECT_EQ(w.pop.Count("QUIT"), 0);
  ASSERT_EQ(w.host.errors.size(), 1u);
  EXPECT_EQ(w.host.errors[0], "Error #2003: refused");
  // The filed message is remembered with its deletion pending.
  EXPECT_EQ(w.UIDFile(), "Work\tu1\tD\r\n");
}

// Broken.rvm is not a mailbox, so the rule that sends "bad" there fails to file message 2. The
// error starts with the account and the message number, which the rfind(…, 0) == 0 check tests as
// a prefix. u2 is left out of the unique-id file, so the next run retrieves only that one message.
TEST_F(GetMailTest, AMessageThatCannotBeFiledIsListedAndFetchedAgainNextTime) {
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  w.fs.PutFile("/home/mail/Broken.rvm", "this is not a mailbox");
  w.tree->BuildMailTree();
  cIncomingRule r;
  r.Criteria = "bad";
  r.CriteriaType = 2;   // contains
  r.CriteriaField = 1;  // subject
  r.ActionType = kInActionDownload;
  r.DownloadDestination = "/home/mail/Broken.rvm";
  w.in_rules->AddIncomingRule(r);
  w.pop.Add("u1", Mail("good1"));
  w.pop.Add("u2", Mail("bad"));
  w.pop.Add("u3", Mail("good2"));
  w.Fetch();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"good1", "good2"}));
  ASSERT_EQ(w.host.errors.size(), 1u);
  EXPECT_EQ(w.host.errors[0].rfind("Work: message #2: ", 0), 0u) << w.host.errors[0];
  EXPECT_EQ(w.UIDFile(), "Work\tu1\r\nWork\tu3\r\n");
  w.pop.retrieved = 0;
  w.Fetch();
  EXPECT_EQ(w.pop.retrieved, 1);  // only the one that failed
}

// Work's visit must not drop Home's line from the shared unique-id file. Home's own visit then
// retrieves nothing, because h1 is still listed.
TEST_F(GetMailTest, VisitingOneAccountKeepsTheOtherAccountsUniqueIds) {
  FakePopServer other;
  w.pops["pop2.test"] = &other;
  w.AddAccount("Home", "pop2.test", "smtp.test", true);
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  w.pop.Add("w1", Mail("work1"));
  other.Add("h1", Mail("home1"));
  w.Fetch();
  w.Fetch({{"Work", false, {}}});
  other.retrieved = 0;
  w.Fetch({{"Home", false, {}}});
  EXPECT_EQ(other.retrieved, 0);
  EXPECT_EQ(w.UIDFile(), "Work\tw1\r\nHome\th1\r\n");
}

// "Work\told" is dropped because the server no longer lists "old". "Home\tkeep" is untouched
// because Home was not visited. The bare "bare" line matches this account's uid, so that message
// is not fetched again and is rewritten as "Work\tbare". Home's line comes first, followed by
// Work's lines in server order.
TEST_F(GetMailTest, IdsTheServerNoLongerListsAreDroppedOnlyForTheVisitedAccount) {
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  w.settings->FetchedUIDList = {"Work\told", "Home\tkeep", "bare"};
  w.pop.Add("bare", Mail("seen before"));
  w.pop.Add("new", Mail("new one"));
  w.Fetch();
  EXPECT_EQ(w.pop.retrieved, 1);  // the bare line counts for this account
  EXPECT_EQ(w.UIDFile(), "Home\tkeep\r\nWork\tbare\r\nWork\tnew\r\n");
}

// Only message number 3 is fetched. The existing u1 line survives even though u1 was not among the
// chosen numbers, and u2, not fetched, is not recorded.
TEST_F(GetMailTest, FetchedIdsOfTheSelectedNumbersDoNotDropTheOthers) {
  w.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", true);
  w.settings->FetchedUIDList = {"Work\tu1"};
  w.pop.Add("u1", Mail("one"));
  w.pop.Add("u2", Mail("two"));
  w.pop.Add("u3", Mail("three"));
  w.Fetch({{"Work", true, {3}}});
  EXPECT_EQ(w.Subjects(w.Inbox()), std::vector<std::string>{"three"});
  EXPECT_EQ(w.UIDFile(), "Work\tu1\r\nWork\tu3\r\n");
}

// Broken has an empty POP3 server and fails with the invalid-settings error. Quiet is skipped
// without a connection. Last is still visited after both, so exactly one error is listed and the
// two reachable servers' messages are filed.
TEST_F(GetMailTest, InvalidAndSkippedAccountsDoNotStopTheOthers) {
  FakePopServer third;
  w.pops["pop3.test"] = &third;
  w.AddAccount("Broken", "", "smtp.test");
  w.AddAccount("Quiet", "pop3.test", "smtp.test");
  w.settings->AccountsFile->WriteBool("Quiet", "DoNotCheckMail", true);
  FakePopServer fourth;
  w.pops["pop4.test"] = &fourth;
  w.AddAccount("Last", "pop4.test", "smtp.test");
  w.pop.Add("a", Mail("from work"));
  fourth.Add("b", Mail("from last"));
  third.Add("c", Mail("never"));
  w.Fetch();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"from last", "from work"}));
  EXPECT_EQ(third.connections, 0);
  EXPECT_EQ(w.host.errors, std::vector<std::string>{"Broken: One or more settings is invalid!"});
}

// An unresolvable server yields two lines: the socket error with its number, checked as a prefix,
// then the plain message.
TEST_F(GetMailTest, ConnectionFailureListsTheSocketErrorAndServerNotFound) {
  w.settings->AccountsFile->WriteString("Work", "POP3Server", "nowhere.test");
  w.Fetch();
  ASSERT_EQ(w.host.errors.size(), 2u);
  EXPECT_EQ(w.host.errors[0].rfind("Error #11001: ", 0), 0u);
  EXPECT_EQ(w.host.errors[1], "POP3 server not found.");
}

// Each case uses its own world with windows on. The scrambled password is overwritten so the fake
// server refuses the login. The error is the account name followed by the server's reply. It is
// shown in the window's list, counted in TotalErrors, and nothing is retrieved or deleted.
TEST_F(GetMailTest, RefusedLoginIsListedWithTheServersReply) {
  struct Case {
    const char* name;
    std::function<void(SessionWorld&)> fault;
    const char* error;
  } cases[] = {
      {"wrong password",
       [](SessionWorld& w) {
         WriteScrambled(*w.settings->AccountsFile, "Work", "Password", "wrong");
       },
       "Work: -ERR auth failed"},
      {"USER refused", [](SessionWorld& w) { w.pop.refuse = {"USER"}; }, "Work: -ERR refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld world;
    world.host.windows = true;
    c.fault(world);
    world.pop.Add("u1", Mail("one"));
    world.Fetch({}, false);
    EXPECT_EQ(world.host.errors, std::vector<std::string>{c.error});
    // The window's error list shows it, as the command line's exit status
    // counts it.
    ASSERT_EQ(world.host.views.size(), 1u);
    EXPECT_EQ(world.host.views[0]->errors, std::vector<std::string>{c.error});
    EXPECT_EQ(world.sessions->TotalErrors(), 1);
    EXPECT_EQ(world.pop.retrieved, 0);
    EXPECT_EQ(world.pop.maildrop.size(), 1u);
  }
}

// The wording depends on the situation: whether messages were filed with deletion pending, whether
// nothing was filed, or whether the server lacks unique-ids, in which case filed messages may come
// again. The case without unique-ids stops after the first run, because only recorded ids let the
// next run delete without fetching.
TEST_F(GetMailTest, UnconfirmedQuitIsListedAndTheFiledMessagesGoAtTheNextCheck) {
  struct Case {
    const char* name;
    int messages;
    bool uidl;
    const char* error;
  } cases[] = {
      {"deletions pending", 2, true,
       "Work: the server did not confirm the end of the session; messages filed this time are "
       "deleted on "
       "the server at the next check"},
      {"nothing deleted", 0, true, "Work: the server did not confirm the end of the session"},
      {"a server without unique-ids", 1, false,
       "Work: the server did not confirm the end of the session; messages filed this time may be "
       "fetched "
       "again at the next check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld world;
    world.pop.capa_uidl = c.uidl;
    for (int i = 1; i <= c.messages; ++i)
      world.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
    world.pop.refuse = {"QUIT"};
    world.Fetch();
    EXPECT_EQ(world.host.errors, std::vector<std::string>{c.error});
    EXPECT_EQ(world.Subjects(world.Inbox()).size(), static_cast<size_t>(c.messages));
    EXPECT_EQ(world.pop.maildrop.size(), static_cast<size_t>(c.messages));  // nothing deleted
    if (!c.uidl) continue;
    // The next check deletes what was filed without fetching it again.
    world.pop.refuse.clear();
    world.pop.retrieved = 0;
    world.host.errors.clear();
    world.Fetch();
    EXPECT_TRUE(world.host.errors.empty());
    EXPECT_EQ(world.pop.retrieved, 0);
    EXPECT_TRUE(world.pop.maildrop.empty());
    EXPECT_EQ(world.Subjects(world.Inbox()).size(), static_cast<size_t>(c.messages));
    EXPECT_EQ(world.UIDFile(), "");
  }
}

// A server that gives two messages the same unique-id: the second is a
// message of its own, never one "filed before, deletion pending".
TEST_F(GetMailTest, ARepeatedUniqueIdNeverDeletesAMessageThatWasNotFiled) {
  // Both messages with the same id are retrieved, and in delete mode all three get a DELE. The
  // command log is not cleared, so the RETR count after the second fetch stays at 3, which means
  // nothing was retrieved again.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep on server" : "delete after filing");
    SessionWorld world;
    world.settings->AccountsFile->WriteBool("Work", "LeaveMailOnServer", keep);
    world.pop.Add("dup", Mail("first"));
    world.pop.Add("dup", Mail("second"));
    world.pop.Add("other", Mail("third"));
    world.Fetch();
    EXPECT_EQ(Sorted(world.Subjects(world.Inbox())),
              (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(world.pop.Count("RETR"), 3);
    EXPECT_EQ(world.pop.Count("DELE"), keep ? 0 : 3);
    EXPECT_TRUE(world.host.errors.empty());
    // The id is recorded once.
    EXPECT_EQ(world.UIDFile(), keep ? "Work\tdup\r\nWork\tother\r\n" : "");
    if (!keep) continue;
    world.Fetch();  // nothing new
    EXPECT_EQ(world.pop.Count("RETR"), 3);
  }
}

// The DELE count is 3: "old" unseen, plus both "new" messages after filing.
TEST_F(GetMailTest, ARepeatedUniqueIdAfterAnUnconfirmedQuitIsNotTakenForThePendingOne) {
  // Only ids recorded as pending before the visit are deleted unseen: the
  // pending "old" goes without RETR; "new" twice is fetched twice.
  w.settings->FetchedUIDList = {"Work\told\tD"};
  w.pop.Add("old", Mail("filed last time"));
  w.pop.Add("new", Mail("new one"));
  w.pop.Add("new", Mail("new two"));
  w.Fetch();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"new one", "new two"}));
  EXPECT_EQ(w.pop.Count("RETR"), 2);
  EXPECT_EQ(w.pop.Count("DELE"), 3);
  EXPECT_TRUE(w.pop.maildrop.empty());
}

// The option is read in seconds: "120" gives 120000 ms. "5" is raised to a floor of 10000, "9999"
// is capped at 600000, and a missing or non-numeric value gives 60000. The same value is set as
// the fake server's read timeout.
TEST_F(GetMailTest, ServerTimeoutOptionReachesTheClientWithinItsLimits) {
  struct Case {
    const char* value;  // nullptr: the key is missing
    int ms;
  } cases[] = {{nullptr, 60000}, {"120", 120000}, {"5", 10000}, {"9999", 600000}, {"soon", 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    SessionWorld world;
    if (c.value) world.settings->OptionsFile->WriteString("Options", "ServerTimeout", c.value);
    EXPECT_EQ(ServerTimeoutMs(*world.settings->OptionsFile), c.ms);
    world.Fetch();
    EXPECT_EQ(world.pop.read_timeout_ms, c.ms);
  }
}

// The stall is at the second RETR; the second account and SendMailAfterFetch check that a Stop
// also skips what would follow. The watch re-arms itself every 10 ms until the second RETR is
// seen, then records the time and presses Stop. RunUntil pumps events until the session is gone.
// Finishing in under 5000 ms, far below the 60 s timeout, shows the wait was cut short. The
// unique-id file ends with m1 marked D, its deletion pending.
TEST_F(GetMailTest, StopEndsAStalledRetrievalAtOnceAndLosesNothing) {
  w.host.windows = true;
  for (int i = 1; i <= 3; ++i) w.pop.Add("u" + std::to_string(i), Mail("m" + std::to_string(i)));
  w.pop.stall_at_retr = 2;  // with the default time-out of 60 s
  FakePopServer other;      // a second account that the Stop skips
  w.pops["pop2.test"] = &other;
  w.AddAccount("Home", "pop2.test", "smtp.test");
  w.settings->OptionsFile->WriteBool("Options", "SendMailAfterFetch", true);
  auto* s = w.sessions;
  s->StartGetMail(true, {}, false, false);
  s->GetMailSession()->EmptyMailboxPauseMs = 0;
  // The user presses Stop while the server says nothing (the session waits
  // inside the client, which lets the window's events run).
  int64_t pressed = 0;
  std::function<void()> watch = [&] {
    if (w.pop.Count("RETR") < 2) {
      w.pump.SingleShot(10, watch);
      return;
    }
    pressed = platform::TickCountMs();
    s->GetMailSession()->StopClicked();
  };
  w.pump.SingleShot(10, watch);
  w.pump.RunUntil([&] { return s->GetMailSession() == nullptr; });
  ASSERT_NE(pressed, 0);
  EXPECT_LT(platform::TickCountMs() - pressed, 5000);
  EXPECT_EQ(other.connections, 0);
  EXPECT_EQ(w.pop.Count("QUIT"), 0);  // no deletion takes effect
  EXPECT_TRUE(w.host.errors.empty());
  EXPECT_EQ(w.host.send_unsent_calls, 0);  // a stopped fetch sends nothing
  EXPECT_EQ(w.host.views.at(0)->operation, "Stopped.");
  EXPECT_EQ(w.Subjects(w.Inbox()), std::vector<std::string>{"m1"});
  EXPECT_EQ(w.UIDFile(), "Work\tu1\tD\r\n");
  // The next check deletes m1 unseen and fetches the others once.
  w.pop.stall_at_retr = 0;
  w.Fetch({{"Work", false, {}}});
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"m1", "m2", "m3"}));
  EXPECT_TRUE(w.pop.maildrop.empty());
}

// The watch presses Stop as soon as a connection exists, while the greeting is still awaited. No
// error is listed, the message stays on the server, and the Inbox stays empty.
TEST_F(GetMailTest, StopWhileTheServerNeverGreetsEndsTheSessionWithoutAnError) {
  w.pop.greets = false;  // with the default time-out of 60 s
  w.pop.Add("u1", Mail("one"));
  auto* s = w.sessions;
  s->StartGetMail(true, {}, false, true);
  int64_t pressed = 0;
  std::function<void()> watch = [&] {
    if (w.pop.connections == 0) {
      w.pump.SingleShot(10, watch);
      return;
    }
    pressed = platform::TickCountMs();
    s->GetMailSession()->StopClicked();
  };
  w.pump.SingleShot(10, watch);
  w.pump.RunUntil([&] { return s->GetMailSession() == nullptr; });
  ASSERT_NE(pressed, 0);
  EXPECT_LT(platform::TickCountMs() - pressed, 5000);
  EXPECT_TRUE(w.host.errors.empty());
  EXPECT_EQ(w.pop.maildrop.size(), 1u);
  EXPECT_TRUE(w.Keys(w.Inbox()).empty());
}

// With the stored password empty, the host supplies the typed one for this run. The stored value
// is still empty afterwards.
TEST_F(GetMailTest, EmptyPasswordAsksOnceAndUsesTheAnswerWithoutStoringIt) {
  WriteScrambled(*w.settings->AccountsFile, "Work", "Password", "");
  w.host.typed_password = "secret";
  w.pop.Add("u1", Mail("one"));
  w.Fetch();
  EXPECT_EQ(w.Subjects(w.Inbox()).size(), 1u);
  EXPECT_EQ(ReadScrambled(*w.settings->AccountsFile, "Work", "Password"), "");
}

// README already exists, so "READ:ME", cleaned to "README", becomes "README (1)". A second "a.txt"
// gets " (1)" before the extension. The message records the path it was saved under.
TEST_F(GetMailTest, AttachmentsAreSavedUnderFreeNamesAndByteIdentical) {
  w.fs.PutFile("/home/att/README", "old");
  w.pop.Add("u1", MailWithAttachment("a1", "a.txt", "aGVsbG8="));
  w.pop.Add("u2", MailWithAttachment("a2", "a.txt", "d29ybGQ="));
  w.pop.Add("u3", MailWithAttachment("a3", "READ:ME", "AAEC"));
  w.Fetch();
  EXPECT_EQ(platform::ReadFile(w.fs, "/home/att/a.txt"), "hello");
  EXPECT_EQ(platform::ReadFile(w.fs, "/home/att/a (1).txt"), "world");
  EXPECT_EQ(platform::ReadFile(w.fs, "/home/att/README (1)"), std::string("\0\1\2", 3));
  const cDA3Message m = w.Find(w.Inbox(), "a2");
  EXPECT_TRUE(m.HasAttachments);
  EXPECT_EQ(m.Attachments, std::vector<std::string>{"/home/att/a (1).txt"});
}

// All five "list" subjects go to Lists.rvm and only "personal" stays in the Inbox. Every message
// is deleted on the server, including those a rule sent elsewhere.
TEST_F(GetMailTest, RuleDestinationReceivesEveryMatchingMessage) {
  w.MakeMailbox("/home/mail/Lists.rvm");
  cIncomingRule r;
  r.Criteria = "list";
  r.CriteriaType = 2;  // contains
  r.CriteriaField = 1;
  r.ActionType = kInActionDownload;
  r.DownloadDestination = "/home/mail/Lists.rvm";
  w.in_rules->AddIncomingRule(r);
  for (int i = 0; i < 5; ++i) w.pop.Add("l" + std::to_string(i), Mail("list " + std::to_string(i)));
  w.pop.Add("p", Mail("personal"));
  w.Fetch();
  EXPECT_EQ(w.Subjects("/home/mail/Lists.rvm").size(), 5u);
  EXPECT_EQ(w.Subjects(w.Inbox()), std::vector<std::string>{"personal"});
  EXPECT_TRUE(w.pop.maildrop.empty());
}

// The host learns what the run brought: every new message counted, those
// filed, and the sender, subject and mailbox of the last one filed (a
// message deleted on the server by a rule is new but not filed).
TEST_F(GetMailTest, TheHostIsToldTheNewestFiledMessageAndWhereItWent) {
  // The spam rule is a copy of the list rule with the criterion and action changed. Count 3
  // includes the spam message deleted by the rule, Filed is 2, and the newest filed message is
  // "list news", filed in Lists.rvm.
  w.MakeMailbox("/home/mail/Lists.rvm");
  cIncomingRule to_lists;
  to_lists.Criteria = "list";
  to_lists.CriteriaType = 2;  // contains
  to_lists.CriteriaField = 1;
  to_lists.ActionType = kInActionDownload;
  to_lists.DownloadDestination = "/home/mail/Lists.rvm";
  w.in_rules->AddIncomingRule(to_lists);
  cIncomingRule drop = to_lists;
  drop.Criteria = "spam";
  drop.ActionType = kInActionDelete;
  w.in_rules->AddIncomingRule(drop);
  w.pop.Add("u1", Mail("personal"));
  w.pop.Add("u2", Mail("list news"));
  w.pop.Add("u3", Mail("spam offer"));
  w.Fetch();
  ASSERT_EQ(w.host.arrived.size(), 1u);
  const cNewMail& m = w.host.arrived[0];
  EXPECT_EQ(m.Count, 3);
  EXPECT_EQ(m.Filed, 2);
  EXPECT_EQ(m.Subject, "list news");
  EXPECT_EQ(m.FromAddress, "bob@example.org");
  EXPECT_EQ(m.FromName, "Bob ");
  EXPECT_EQ(m.Mailbox, "/home/mail/Lists.rvm");
  // Nothing new: the host is not told.
  w.Fetch();
  EXPECT_EQ(w.host.arrived.size(), 1u);
}

// With the Inbox open as the current mailbox, the engine's Count is 2 without reopening it. After
// closing, the file on disk also holds both messages.
TEST_F(GetMailTest, FilingIntoTheCurrentMailboxUpdatesItThroughTheAccessLayer) {
  ASSERT_TRUE(w.data->OpenCurrentMailbox(w.Inbox()));
  w.pop.Add("u1", Mail("one"));
  w.pop.Add("u2", Mail("two"));
  w.Fetch();
  EXPECT_EQ(w.data->CurrentEngine()->Count(), 2);
  w.data->CloseCurrentMailbox();
  EXPECT_EQ(w.Subjects(w.Inbox()).size(), 2u);
}

// The 64-character value is the certificate hash the fake server presents. With windows on, the
// user is asked once; trusting it stores the hash under POP3CertSHA256 and the fetch proceeds.
TEST_F(GetMailTest, UntrustedCertificateIsAskedInAWindowAndStored) {
  w.host.windows = true;
  w.host.trust_answer = true;
  w.pop.cert_sha = std::string(64, 'a');
  w.settings->AccountsFile->WriteInteger("Work", "POP3Security", kSecurityTLS);
  w.pop.Add("u1", Mail("secure"));
  w.Fetch({}, false);
  ASSERT_EQ(w.host.cert_prompts.size(), 1u);
  EXPECT_EQ(w.host.cert_prompts[0].Sha256, w.pop.cert_sha);
  EXPECT_EQ(w.host.cert_prompts[0].Server, "pop.test");
  EXPECT_EQ(w.settings->AccountsFile->ReadString("Work", "POP3CertSHA256", ""), w.pop.cert_sha);
  EXPECT_EQ(w.Subjects(w.Inbox()), std::vector<std::string>{"secure"});
  EXPECT_TRUE(w.host.errors.empty());
}

// Without windows there is no prompt: the fetch fails with the certificate error as a prefix, and
// no hash is stored.
TEST_F(GetMailTest, UntrustedCertificateInTheBackgroundIsAListedError) {
  w.pop.cert_sha = std::string(64, 'b');
  w.settings->AccountsFile->WriteInteger("Work", "POP3Security", kSecurityTLS);
  w.pop.Add("u1", Mail("secure"));
  w.Fetch();
  EXPECT_TRUE(w.host.cert_prompts.empty());
  ASSERT_EQ(w.host.errors.size(), 1u);
  EXPECT_EQ(w.host.errors[0].rfind("Error #12002: ", 0), 0u);
  EXPECT_EQ(w.settings->AccountsFile->ReadString("Work", "POP3CertSHA256", ""), "");
}

// With an empty POP3 server the session stops in kWaitingWithErrors, with its view still open and
// the error sound played. Closing the window takes effect only once pending events run, which then
// clears the session and the window list.
TEST_F(GetMailTest, WindowWithErrorsStaysOpenUntilClosed) {
  w.host.windows = true;
  w.settings->AccountsFile->WriteString("Work", "POP3Server", "");
  w.sessions->StartGetMail(true, {}, false, false);
  w.pump.RunUntil([&] {
    return w.sessions->GetMailSession()->State() == cGetMailSession::TState::kWaitingWithErrors;
  });
  RecordingView& v = *w.host.views.at(0);
  EXPECT_TRUE(v.error_list);
  EXPECT_FALSE(v.closed);
  EXPECT_EQ(w.host.sounds, std::vector<std::string>{"MailErrorSound"});
  w.sessions->GetMailSession()->WindowClosed();
  w.pump.ProcessPendingEvents();
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(w.sessions->GetMailSession(), nullptr);
  EXPECT_EQ(w.host.window_list, 0);
}

// The status text starts with a space. With nothing new, the view closes itself and no sound is
// played.
TEST_F(GetMailTest, NoNewMailClosesWithNoNewMessages) {
  w.host.windows = true;
  w.Fetch({}, false);
  EXPECT_EQ(w.host.status.back(), " No new messages");
  EXPECT_TRUE(w.host.views.at(0)->closed);
  EXPECT_TRUE(w.host.sounds.empty());
}

// Sending is asked for once, even though the run fetched nothing.
TEST_F(GetMailTest, SendMailAfterFetchHandsUnsentToTheSender) {
  w.settings->OptionsFile->WriteBool("Options", "SendMailAfterFetch", true);
  w.Fetch();
  EXPECT_EQ(w.host.send_unsent_calls, 1);
}

// The second start is refused while the first session exists. Only one connection is made, and
// RunUntil lets the first session finish.
TEST_F(GetMailTest, ASecondStartWhileASessionRunsStartsNothing) {
  w.pop.Add("u1", Mail("one"));
  EXPECT_TRUE(w.sessions->StartGetMail(true, {}, false, true));
  EXPECT_FALSE(w.sessions->StartGetMail(true, {}, false, true));
  w.pump.RunUntil([&] { return w.sessions->GetMailSession() == nullptr; });
  EXPECT_EQ(w.pop.connections, 1);
}

// One row: the stored list, the account and uid looked up, and whether IsNewUIDL should call that
// uid new.
struct UidLineCase {
  const char* name;
  TFetchedUIDList list;
  const char* account;
  const char* uid;
  bool is_new;
};

// Account and uid are compared ignoring case, a bare line matches any account, and a
// pending-deletion line still counts as known.
TEST(UniqueIdList, IsNewUIDLReadsAccountLinesAndBareLines) {
  const UidLineCase cases[] = {
      {"own line", {"Work\tabc"}, "Work", "abc", false},
      {"other account's line", {"Home\tabc"}, "Work", "abc", true},
      {"bare line counts for all", {"abc"}, "Work", "abc", false},
      {"case of uid and account folded", {"work\tABC"}, "WORK", "abc", false},
      {"pending deletion is known", {"Work\tabc\tD"}, "Work", "abc", false},
      {"empty list", {}, "Work", "abc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNewUIDL(c.list, c.account, c.uid), c.is_new) << c.name;
}

// Missing and unparsable dates both take the arrival time from the clock. The parsable date moves
// from 10:00 at +0000 to 11:00, the zone taken from the same clock.
TEST(ReceivedRecord, AMessageWithoutADateKeepsTheTimeItArrived) {
  TVekMsg dated, undated, garbled;
  dated.Date = "Mon, 7 Dec 2026 10:00:00 +0000";
  garbled.Date = "not a date";
  // The clock passed in gives both the arrival time and the local zone.
  FixedClock clock(1.6e9, 60);
  const platform::TDateTime arrived = platform::Now(clock);
  EXPECT_EQ(platform::FormatDateTime(arrived), "2020-09-13 13:26:40");
  EXPECT_EQ(MakeReceivedRecord(undated, "a", clock).Date, arrived);
  EXPECT_EQ(MakeReceivedRecord(garbled, "a", clock).Date, arrived);
  const platform::TDateTime d = MakeReceivedRecord(dated, "a", clock).Date;
  EXPECT_EQ(platform::FormatDateTime(d), "2026-12-07 11:00:00");
}

TEST(ReceivedRecord, AuthorIsSplitIntoNameAndAddress) {
  EXPECT_EQ(SplitFromName("Ann Example <ann@x>"), "Ann Example ");
  EXPECT_EQ(SplitFromAddress("Ann Example <ann@x>"), "ann@x");
  EXPECT_EQ(SplitFromName("ann@x"), "ann@x");
  EXPECT_EQ(SplitFromAddress("ann@x"), "ann@x");
  EXPECT_EQ(CleanAttachmentName("a/b\\c:d*e?f\"g<h>i|j"), "abcdefghij");
  EXPECT_EQ(CleanAttachmentName(".."), "");
}

// The disk fills at every point of a fetch: a message that could not be
// filed is never deleted on the server (no DELE for it, and no QUIT when
// what was filed may not be on disk), the failure is listed, and a later
// fetch with room brings every message exactly once.
TEST(GetMailDiskFullTest, NothingUnfiledIsDeletedAndALaterFetchBringsEveryMessageOnce) {
  // Each pass builds a new world and allows 61 more bytes than the last, until the whole fetch
  // goes through with no error. The ASSERT stops the loop once the room reaches 200000 bytes.
  const std::vector<std::string> subjects = {"m1", "m2", "m3"};
  bool went_through = false;
  // Steps well below a message's size and a merge's, so that every write of
  // the fetch (message, index, mailbox, unique-id file) meets the limit.
  for (uint64_t extra = 0; !went_through; extra += 61) {
    ASSERT_LT(extra, 200000u) << "the fetch never goes through";
    SessionWorld w;
    for (size_t i = 0; i < subjects.size(); ++i)
      w.pop.Add("u" + std::to_string(i + 1), Mail(subjects[i], std::string(150, 'b')));
    uint64_t total = 0;
    // The bytes already in the file system, so extra is exactly the room the fetch has to use.
    for (const auto& f : w.fs.AllFiles()) total += w.fs.FileSize(f);
    const std::string where = "room for " + std::to_string(extra) + " bytes";
    w.fs.SetSpaceLimit(total + extra);
    w.Fetch();
    w.fs.ClearFaults();
    const std::vector<std::string> filed = w.Subjects(w.Inbox());
    went_through = filed.size() == subjects.size() && w.host.errors.empty();
    // Whatever is not in the Inbox is still on the server.
    std::set<std::string> kept(filed.begin(), filed.end());
    // Takes the two characters after "Subject: ", which is the whole subject because every subject
    // here is two characters long.
    for (const auto& m : w.pop.maildrop)
      kept.insert(m.text.substr(m.text.find("Subject: ") + 9, 2));
    EXPECT_EQ(kept, std::set<std::string>(subjects.begin(), subjects.end())) << where;
    // A message that is not in the Inbox had no DELE, or the session sent no QUIT.
    for (size_t i = 0; i < subjects.size(); ++i) {
      if (std::find(filed.begin(), filed.end(), subjects[i]) != filed.end()) continue;
      // The message at position i is number i + 1 on the server.
      if (w.pop.Count("DELE " + std::to_string(i + 1)) > 0) {
        EXPECT_EQ(w.pop.Count("QUIT"), 0) << where << ": " << subjects[i];
      }
    }
    if (filed.size() < subjects.size()) {
      EXPECT_FALSE(w.host.errors.empty())
          << where << ": a message was not filed and nothing was said";
      EXPECT_GT(w.sessions->TotalErrors(), 0) << where;  // what makes `fetch` exit 1
    }

    // The next run, with room on the disk.
    w.Reopen();
    w.host.errors.clear();
    w.Fetch();
    // The streamed message is built only when the check fails, so front() is reached only with a
    // non-empty list.
    EXPECT_TRUE(w.host.errors.empty()) << where << ": " << w.host.errors.front();
    std::vector<std::string> got = w.Subjects(w.Inbox());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, subjects) << where;
    EXPECT_TRUE(w.pop.maildrop.empty()) << where;
  }
}

}  // namespace
}  // namespace rp::test
