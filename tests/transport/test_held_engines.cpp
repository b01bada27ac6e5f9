// One engine per mailbox file in the process: while the get-mail session
// holds a destination mailbox open for an account's visit, the access layer
// stores, loads, moves and shows that mailbox through the session's engine.
// Every test acts from inside the visit (right after the session filed its
// first message) and checks what is on disk once the session wrote its
// mailboxes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "test_getmail_fakes.h"
#include "transport/unitSendMailSupport.h"

namespace rp::test {
namespace {

// A host that runs a test's action the first time a mailbox changes, i.e.
// in the middle of a visit with the mailbox held.
struct HookHost : RecordingHost {
  std::function<void(const std::string& path)> on_change;
  void MailboxChanged(const std::string& p) override {
    RecordingHost::MailboxChanged(p);
    if (on_change) {
      auto f = std::move(on_change);
      on_change = nullptr;
      f(p);
    }
  }
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class HeldEngineTest : public ::testing::Test {
 protected:
  SessionWorld w;
  HookHost host;
  const std::string archive = "/home/mail/Archive.rvm";

  HeldEngineTest() {
    // The subsystems of the world, made anew to report to the hooking host.
    w.ReportTo(host);
    w.MakeMailbox(archive);
    w.pop.Add("u1", Mail("one"));
    w.pop.Add("u2", Mail("two"));
  }

  // The key of subject in the engine a session holds on path.
  std::string HeldKey(const std::string& path, const std::string& subject) {
    TQDB* e = w.sessions->HeldEngine(path);
    if (!e) return "";
    std::string key;
    ForEachMessageHeader(w.fs, *e, [&](const std::string& k, const cDA3Message& m) {
      if (m.Subject == subject) key = k;
    });
    return key;
  }

  // Runs the fetch with action called inside the visit, once Inbox is held.
  void FetchWith(const std::function<void()>& action) {
    bool ran = false;
    host.on_change = [&](const std::string& path) {
      ASSERT_EQ(path, w.Inbox());
      ASSERT_NE(w.sessions->HeldEngine(w.Inbox()), nullptr) << "the visit holds Inbox";
      ran = true;
      action();
    };
    w.Fetch();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
  }
};

TEST_F(HeldEngineTest, MessageStoredIntoAHeldMailboxSurvivesTheSessionsWriteBack) {
  FetchWith([&] {
    TQDB* held = w.sessions->HeldEngine(w.Inbox());
    const int before = held->Count();
    const std::string key = w.data->StoreMessage(w.Inbox(), SampleMessage("local").WithRead(), "");
    // Stored through the session's own engine, which is still held.
    EXPECT_EQ(held->Count(), before + 1);
    EXPECT_EQ(w.sessions->HeldEngine(w.Inbox()), held);
    cDA3Message m;
    ASSERT_TRUE(w.data->LoadMessage(key, w.Inbox(), m, true));
    EXPECT_EQ(m.Subject, "local");
    // What the session filed but has not written back yet is visible too.
    ASSERT_TRUE(w.data->LoadMessage(HeldKey(w.Inbox(), "one"), w.Inbox(), m, false));
    EXPECT_EQ(m.Subject, "one");
  });
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"local", "one", "two"}));
  EXPECT_TRUE(w.pop.maildrop.empty());
}

TEST_F(HeldEngineTest, MovesInAndOutOfAHeldMailboxAreNeitherLostNorUndone) {
  const std::string old_key =
      w.data->StoreMessage(archive, SampleMessage("archived").WithRead(), "");
  FetchWith([&] {
    // Out of the held mailbox: the session must not write "one" back.
    ASSERT_TRUE(w.data->TransferMessage(w.Inbox(), HeldKey(w.Inbox(), "one"), nullptr, true,
                                        nullptr, archive));
    // Into the held mailbox: the session must not drop "archived".
    ASSERT_TRUE(w.data->TransferMessage(archive, old_key, nullptr, true, nullptr, w.Inbox()));
  });
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"archived", "two"}));
  EXPECT_EQ(w.Subjects(archive), std::vector<std::string>{"one"});
}

TEST_F(HeldEngineTest, SeveralMessagesCopiedIntoAHeldMailboxAreKept) {
  const std::string k1 = w.data->StoreMessage(archive, SampleMessage("a1").WithRead(), "");
  const std::string k2 = w.data->StoreMessage(archive, SampleMessage("a2").WithRead(), "");
  FetchWith([&] {
    const auto keys = w.data->TransferMessages(archive, {k1, k2}, false, w.Inbox());
    EXPECT_FALSE(keys[0].empty());
    EXPECT_FALSE(keys[1].empty());
  });
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"a1", "a2", "one", "two"}));
  EXPECT_EQ(Sorted(w.Subjects(archive)), (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(HeldEngineTest, ShowingAHeldMailboxTakesOverTheSessionsEngine) {
  FetchWith([&] {
    TQDB* held = w.sessions->HeldEngine(w.Inbox());
    ASSERT_TRUE(w.data->OpenCurrentMailbox(w.Inbox()));
    EXPECT_EQ(w.data->CurrentEngine(), held);
    EXPECT_EQ(w.sessions->HeldEngine(w.Inbox()), nullptr);
  });
  // The rest of the visit filed through the current engine.
  ASSERT_NE(w.data->CurrentEngine(), nullptr);
  std::vector<std::string> shown;
  ForEachMessageHeader(
      w.fs, *w.data->CurrentEngine(),
      [&](const std::string&, const cDA3Message& m) { shown.push_back(m.Subject); });
  EXPECT_EQ(Sorted(shown), (std::vector<std::string>{"one", "two"}));
  w.data->StoreMessage(w.Inbox(), SampleMessage("after").WithRead(), "");
  w.data->CommitCurrentMailbox();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"after", "one", "two"}));
}

TEST_F(HeldEngineTest, ACurrentMailboxThatIsADestinationReceivesEveryMessage) {
  ASSERT_TRUE(w.data->OpenCurrentMailbox(w.Inbox()));
  TQDB* current = w.data->CurrentEngine();
  bool stored = false;
  host.on_change = [&](const std::string&) {
    // The session files into the current engine and holds no second one.
    EXPECT_EQ(w.sessions->HeldEngine(w.Inbox()), nullptr);
    EXPECT_EQ(w.data->CurrentEngine(), current);
    w.data->StoreMessage(w.Inbox(), SampleMessage("local").WithRead(), "");
    stored = true;
  };
  w.Fetch();
  ASSERT_TRUE(stored);
  EXPECT_EQ(w.data->CurrentEngine(), current);
  w.data->CommitCurrentMailbox();
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"local", "one", "two"}));
}

TEST_F(HeldEngineTest, AHeldMailboxIsNotEmptiedRecoveredDeletedOrOpenedTwice) {
  FetchWith([&] {
    EXPECT_THROW(w.data->EmptyMailbox(w.Inbox()), EMailboxError);
    EXPECT_THROW(w.data->RecoverMailbox(w.Inbox()), EMailboxError);
    EXPECT_THROW(w.data->OpenMailbox(w.Inbox()), EMailboxError);
    // Deleting, renaming or moving the mailbox or its folder is refused.
    EXPECT_THROW(w.data->CheckNotHeld(w.Inbox()), EMailboxError);
    EXPECT_THROW(w.data->CheckNotHeld("/home/mail/"), EMailboxError);
    EXPECT_NO_THROW(w.data->CheckNotHeld(archive));
    EXPECT_EQ(w.data->SharedEngine(w.Inbox()), w.sessions->HeldEngine(w.Inbox()));
  });
  EXPECT_EQ(Sorted(w.Subjects(w.Inbox())), (std::vector<std::string>{"one", "two"}));
  // Once the session has let go the mailbox is free again.
  EXPECT_NO_THROW(w.data->CheckNotHeld(w.Inbox()));
  EXPECT_EQ(w.data->SharedEngine(w.Inbox()), nullptr);
  w.data->EmptyMailbox(w.Inbox());
  EXPECT_TRUE(w.Subjects(w.Inbox()).empty());
}

TEST_F(HeldEngineTest, DefaultDestinationsAreTheMailboxesOfTheFolderTree) {
  // A mail folder configured without its trailing slash, as users type it.
  w.settings->MailFolder = "/home/mail";
  w.Fetch();
  const std::string inbox = w.tree->NodePath(w.tree->InboxNode());
  const std::string sent = w.tree->NodePath(w.tree->SentItemsNode());
  EXPECT_EQ(Sorted(w.Subjects(inbox)), (std::vector<std::string>{"one", "two"}));

  cDA3Message m = SampleMessage("outgoing").WithRead();
  m.Read = false;
  const std::string key = w.data->StoreMessage(w.Unsent(), m, "");
  ASSERT_TRUE(QueueForSending(*w.sessions, w.Unsent(), key));
  w.RunSends();
  EXPECT_EQ(w.Subjects(sent), std::vector<std::string>{"outgoing"});
  // Nothing landed in a file that no mailbox node shows.
  for (const auto& e : w.fs.ListDirectory("/home/mail")) {
    if (e.is_dir) continue;
    EXPECT_NE(w.tree->FindNodeByPath("/home/mail/" + e.name), nullptr) << e.name;
  }
}

}  // namespace
}  // namespace rp::test
