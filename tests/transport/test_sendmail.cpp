// Send windows: queueing, delivery, filing after the send, and what happens
// to the queue after a refusal, a missing attachment or a late message,
// against the stateful fake SMTP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "test_getmail_fakes.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitSendMailSupport.h"

namespace rp::test {
namespace {

// Each test gets a fresh SessionWorld with the fake SMTP server, the Work account and empty
// mailboxes.
class SendMailTest : public ::testing::Test {
 protected:
  SessionWorld w;

  // Files a message into Unsent as the composer does; answers its key.
  std::string Queue(const std::string& subject, const std::string& to = "bob@example.org",
                    const std::string& account = "Work") {
    // StoreMessage answers the key the message was filed under in Unsent; tests pass it on to
    // QueueForSending.
    return w.data->StoreMessage(w.Unsent(), SampleMessage(subject).WithTo(to).WithAccount(account),
                                "");
  }
  // The attachment path is not checked here; a missing file only shows when the message is sent.
  std::string QueueWithAttachment(const std::string& subject, const std::string& path) {
    SampleMessage m(subject);
    m.WithBody({"see attached"});
    m.HasAttachments = true;
    m.Attachments = {path};
    return w.data->StoreMessage(w.Unsent(), m, "");
  }
  // Sorts a copy, so lists can be compared without depending on mailbox order.
  std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(SendMailTest, SentMessageIsDeliveredAndMovedToSentItems) {
  const std::string key = Queue("hello");
  // QueueForSending answers whether the message was queued; RunSends then runs the event loop
  // until the send windows are done.
  EXPECT_TRUE(QueueForSending(*w.sessions, w.Unsent(), key));
  w.RunSends();
  ASSERT_EQ(w.smtp.delivered.size(), 1u);
  EXPECT_EQ(w.smtp.delivered[0].rcpts, std::vector<std::string>{"bob@example.org"});
  EXPECT_NE(w.smtp.delivered[0].data.find("Subject: hello"), std::string::npos);
  EXPECT_TRUE(w.Keys(w.Unsent()).empty());
  EXPECT_EQ(w.Subjects(w.SentItems()), std::vector<std::string>{"hello"});
  EXPECT_EQ(w.sessions->TotalSent(), 1);
  EXPECT_EQ(w.host.sounds, std::vector<std::string>{"MailSentSound"});
  // The status text begins with a space.
  EXPECT_EQ(w.host.status.back(), " Mail sent.");
}

TEST_F(SendMailTest, CcRecipientsGoInASecondTransactionAndTheMessageIsFiledOnce) {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "cc";
  m.From = "ann@example.org";
  m.SendTo = "bob@example.org";
  m.CC = "carl@example.org";
  m.Account = "Work";
  const std::string key = w.data->StoreMessage(w.Unsent(), m, "");
  QueueForSending(*w.sessions, w.Unsent(), key);
  w.RunSends();
  // To and CC go in two SMTP transactions: delivered[0] for bob, delivered[1] for carl, yet Sent
  // Items gets one copy.
  ASSERT_EQ(w.smtp.delivered.size(), 2u);
  EXPECT_EQ(w.smtp.delivered[1].rcpts, std::vector<std::string>{"carl@example.org"});
  EXPECT_EQ(w.Subjects(w.SentItems()).size(), 1u);
}

TEST_F(SendMailTest, QueueingTheSameMessageTwiceSendsItOnce) {
  const std::string key = Queue("once");
  QueueForSending(*w.sessions, w.Unsent(), key);
  QueueForSending(*w.sessions, w.Unsent(), key);
  // The second queueing of the same key is ignored, so the window's total stays 1; the lookup by
  // "work" finds the "Work" window, so window names are matched without regard to case.
  EXPECT_EQ(w.sessions->FindSendWindow("work")->Total(), 1);
  w.RunSends();
  EXPECT_EQ(w.smtp.delivered.size(), 1u);
}

TEST_F(SendMailTest, TwoAccountsGetTwoWindowsEachOnItsOwnServer) {
  FakeSmtpServer other;
  // The second server is registered under the name the Home account uses, so each window can only
  // deliver to its own server.
  w.smtps["smtp2.test"] = &other;
  w.AddAccount("Home", "pop.test", "smtp2.test");
  QueueForSending(*w.sessions, w.Unsent(), Queue("work mail"));
  QueueForSending(*w.sessions, w.Unsent(), Queue("home mail", "bob@example.org", "Home"));
  EXPECT_EQ(w.sessions->SendWindowCount(), 2u);
  w.RunSends();
  ASSERT_EQ(w.smtp.delivered.size(), 1u);
  ASSERT_EQ(other.delivered.size(), 1u);
  EXPECT_NE(other.delivered[0].data.find("Subject: home mail"), std::string::npos);
  EXPECT_EQ(Sorted(w.Subjects(w.SentItems())),
            (std::vector<std::string>{"home mail", "work mail"}));
}

TEST_F(SendMailTest, RefusedCommandStopsTheQueueAndLeavesTheRestInUnsent) {
  w.smtp.refuse_rcpt = {"nobody@example.org"};
  const std::string k1 = Queue("first");
  const std::string k2 = Queue("refused", "nobody@example.org");
  const std::string k3 = Queue("third");
  for (const auto& k : {k1, k2, k3}) QueueForSending(*w.sessions, w.Unsent(), k);
  w.RunSends();
  EXPECT_EQ(w.Subjects(w.SentItems()), std::vector<std::string>{"first"});
  EXPECT_EQ(Sorted(w.Subjects(w.Unsent())), (std::vector<std::string>{"refused", "third"}));
  ASSERT_EQ(w.host.errors.size(), 2u);
  // The first error is the server's reply, the second a summary counting the refused message and
  // the one behind it.
  EXPECT_EQ(w.host.errors[0], "(Work) Error #550: no such user");
  EXPECT_EQ(w.host.errors[1], "(Work) Sending stopped: 2 message(s) left in the Unsent mailbox.");
  // No command after the refusal reached the server.
  EXPECT_EQ(w.smtp.commands.back(), "RCPT TO:<nobody@example.org>");
}

TEST_F(SendMailTest, MessagesAFailedRunLeftInUnsentGoOutOnTheNextSendWhileTheWindowWaits) {
  // With windows on, the host makes views and a failed window waits instead of closing.
  w.host.windows = true;
  w.smtp.refuse_rcpt = {"nobody@example.org"};
  QueueForSending(*w.sessions, w.Unsent(), Queue("first"));
  QueueForSending(*w.sessions, w.Unsent(), Queue("refused", "nobody@example.org"));
  QueueForSending(*w.sessions, w.Unsent(), Queue("third"));
  w.RunSends();
  ASSERT_EQ(w.sessions->FindSendWindow("Work")->State(),
            cSendMailSession::TState::kWaitingWithErrors);
  ASSERT_EQ(Sorted(w.Subjects(w.Unsent())), (std::vector<std::string>{"refused", "third"}));
  // The send command queues what Unsent holds; the waiting window runs again.
  w.smtp.refuse_rcpt.clear();
  // SendUnsentMessages answers true when it queued something; it hands the two left messages to
  // the same waiting window, so only one view is ever made.
  EXPECT_TRUE(w.data->SendUnsentMessages());
  w.RunSends();
  EXPECT_TRUE(w.Keys(w.Unsent()).empty());
  EXPECT_EQ(Sorted(w.Subjects(w.SentItems())),
            (std::vector<std::string>{"first", "refused", "third"}));
  EXPECT_EQ(w.smtp.delivered.size(), 3u);
  EXPECT_EQ(w.host.views.size(), 1u);
}

TEST_F(SendMailTest, MissingAttachmentIsListedAndOnlyThatMessageStaysInUnsent) {
  w.fs.PutFile("/home/att/there.txt", "data");
  const std::string k1 = QueueWithAttachment("gone", "/home/att/missing.txt");
  const std::string k2 = QueueWithAttachment("fine", "/home/att/there.txt");
  QueueForSending(*w.sessions, w.Unsent(), k1);
  QueueForSending(*w.sessions, w.Unsent(), k2);
  w.RunSends();
  EXPECT_EQ(w.Subjects(w.SentItems()), std::vector<std::string>{"fine"});
  EXPECT_EQ(w.Subjects(w.Unsent()), std::vector<std::string>{"gone"});
  ASSERT_EQ(w.host.errors.size(), 1u);
  EXPECT_NE(w.host.errors[0].find("/home/att/missing.txt"), std::string::npos);
  ASSERT_EQ(w.smtp.delivered.size(), 1u);
  // The other message's attachment goes out base64-encoded.
  EXPECT_NE(w.smtp.delivered[0].data.find("ZGF0YQ=="), std::string::npos);  // "data"
}

TEST_F(SendMailTest, MessageQueuedAfterTheLastOneWasSentIsStillSent) {
  QueueForSending(*w.sessions, w.Unsent(), Queue("early"));
  // Runs until the window is closing after its last message, so the next message is queued to a
  // window on its way out.
  w.pump.RunUntil([&] {
    auto* win = w.sessions->FindSendWindow("Work");
    return win && win->State() == cSendMailSession::TState::kClosing;
  });
  QueueForSending(*w.sessions, w.Unsent(), Queue("late"));
  w.RunSends();
  EXPECT_EQ(Sorted(w.Subjects(w.SentItems())), (std::vector<std::string>{"early", "late"}));
  EXPECT_TRUE(w.Keys(w.Unsent()).empty());
}

TEST_F(SendMailTest, NewMessageUnderTheKeyOfOneJustSentIsSentToo) {
  const std::string key = Queue("first");
  QueueForSending(*w.sessions, w.Unsent(), key);
  w.pump.RunUntil([&] {
    auto* win = w.sessions->FindSendWindow("Work");
    return win && win->State() == cSendMailSession::TState::kClosing;
  });
  // The key left Unsent with the first message: a new message may get it.
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "second";
  m.From = "ann@example.org";
  m.SendTo = "bob@example.org";
  m.Account = "Work";
  // Storing under the key just freed must give that key back, and queueing it must not be taken as
  // the message already sent.
  ASSERT_EQ(w.data->StoreMessage(w.Unsent(), m, key), key);
  QueueForSending(*w.sessions, w.Unsent(), key);
  w.RunSends();
  EXPECT_EQ(Sorted(w.Subjects(w.SentItems())), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(w.Keys(w.Unsent()).empty());
}

TEST_F(SendMailTest, MessageQueuedToAWindowShowingErrorsIsSentWhileTheWindowStays) {
  // fault breaks sending, mend repairs it before the second message, and waiting is the state the
  // window stops in after the fault.
  struct Case {
    const char* name;
    std::function<void(SessionWorld&)> fault, mend;
    cSendMailSession::TState waiting;
  } cases[] = {
      {"a refused recipient", [](SessionWorld& w) { w.smtp.refuse_rcpt = {"nobody@example.org"}; },
       [](SessionWorld&) {}, cSendMailSession::TState::kWaitingWithErrors},
      {"no server in the account's settings",
       [](SessionWorld& w) { w.settings->AccountsFile->WriteString("Work", "SMTPServer", ""); },
       [](SessionWorld& w) {
         w.settings->AccountsFile->WriteString("Work", "SMTPServer", "smtp.test");
       },
       cSendMailSession::TState::kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld x;
    x.host.windows = true;
    c.fault(x);
    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = "refused";
    m.From = "ann@example.org";
    m.SendTo = "nobody@example.org";
    m.Account = "Work";
    QueueForSending(*x.sessions, x.Unsent(), x.data->StoreMessage(x.Unsent(), m, ""));
    // Runs until the window stops in the case's waiting state with the first message still in
    // Unsent.
    x.pump.RunUntil([&] {
      auto* win = x.sessions->FindSendWindow("Work");
      return win && win->State() == c.waiting;
    });
    RecordingView& v = *x.host.views.at(0);
    EXPECT_TRUE(v.finished);
    // Hidden, the window still exists, so the next queueing must reuse it.
    x.sessions->FindSendWindow("Work")->HideClicked();  // hidden, not closed
    c.mend(x);
    m.Subject = "later";
    m.SendTo = "bob@example.org";
    QueueForSending(*x.sessions, x.Unsent(), x.data->StoreMessage(x.Unsent(), m, ""));
    // Queueing to the waiting window restarts it: finished clears and the view is shown again.
    EXPECT_FALSE(v.finished);
    EXPECT_TRUE(v.shown);
    x.RunSends();
    x.pump.ProcessPendingEvents();
    // Only the new message was queued; "refused" stays in Unsent, so Sent Items holds just
    // "later".
    EXPECT_EQ(x.Subjects(x.SentItems()), std::vector<std::string>{"later"});
    // The new run had no error: the same window closes as after a clean
    // run, and no second window was made.
    EXPECT_EQ(x.host.views.size(), 1u);
    EXPECT_TRUE(v.closed);
    EXPECT_EQ(v.operation, "All queued items sent.");
    EXPECT_EQ(x.sessions->SendWindowCount(), 0u);
  }
}

TEST_F(SendMailTest, AFailedSendEndsWithItsErrorAndWaitsToBeClosed) {
  struct Case {
    const char* name;
    std::function<void(SessionWorld&)> fault;
    // Compared as a prefix, since the full text may carry more detail.
    const char* operation;  // the window's last operation, start of it
  } cases[] = {
      {"server not found",
       [](SessionWorld& w) {
         w.settings->AccountsFile->WriteString("Work", "SMTPServer", "nowhere.test");
       },
       "Work: Server not found."},
      {"certificate refused",
       [](SessionWorld& w) {
         // The fake presents a certificate with this hash, TLS is required for the account, and
         // the host declines to trust it.
         w.smtp.cert_sha = std::string(64, 'c');
         w.settings->AccountsFile->WriteInteger("Work", "SMTPSecurity", kSecurityTLS);
         w.host.trust_answer = false;
       },
       "(Work) Error #12002: The certificate of smtp.test was rejected"},
      {"login refused",
       [](SessionWorld& w) {
         w.settings->AccountsFile->WriteBool("Work", "SMTPAuth", true);
         w.smtp.user = "ann";
         w.smtp.password = "other";
       },
       "(Work) Error #535: authentication failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld x;
    x.host.windows = true;
    c.fault(x);
    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = "stuck";
    m.From = "ann@example.org";
    m.SendTo = "bob@example.org";
    m.Account = "Work";
    QueueForSending(*x.sessions, x.Unsent(), x.data->StoreMessage(x.Unsent(), m, ""));
    x.RunSends();
    cSendMailSession* win = x.sessions->FindSendWindow("Work");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->State(), cSendMailSession::TState::kWaitingWithErrors);
    RecordingView& v = *x.host.views.at(0);
    // rfind(prefix, 0) == 0 is a starts-with test: the search may only match at position 0.
    EXPECT_EQ(v.operation.rfind(c.operation, 0), 0u) << v.operation;
    // "All queued items sent." never shows, even for a moment, after a failure.
    EXPECT_EQ(std::count(v.calls.begin(), v.calls.end(), "All queued items sent."), 0);
    EXPECT_TRUE(v.finished);
    EXPECT_TRUE(v.error_list);
    EXPECT_EQ(x.host.errors.back(), v.operation);
    EXPECT_EQ(x.host.status.back(), " Errors during send mail");
    EXPECT_EQ(x.Subjects(x.Unsent()), std::vector<std::string>{"stuck"});
    EXPECT_TRUE(x.smtp.delivered.empty());
    // Only the user's close removes a window that waits with errors.
    win->WindowClosed();  // its "&Close"
    x.pump.ProcessPendingEvents();
    EXPECT_TRUE(v.closed);
    EXPECT_EQ(x.sessions->SendWindowCount(), 0u);
  }
}

TEST_F(SendMailTest, OutgoingCopyRuleFilesTheMessageInBothMailboxes) {
  w.MakeMailbox("/home/mail/Copies.rvm");
  cOutgoingRule r;
  r.Criteria = "copy";
  r.CriteriaType = 2;
  r.CriteriaField = 1;
  r.ActionType = kOutActionCopy;
  r.MoveDestination = "/home/mail/Copies.rvm";
  w.out_rules->AddOutgoingRule(r);
  QueueForSending(*w.sessions, w.Unsent(), Queue("copy me"));
  w.RunSends();
  // The copy rule files the message in Copies and still in Sent Items.
  EXPECT_EQ(w.Subjects("/home/mail/Copies.rvm"), std::vector<std::string>{"copy me"});
  EXPECT_EQ(w.Subjects(w.SentItems()), std::vector<std::string>{"copy me"});
  EXPECT_TRUE(w.Keys(w.Unsent()).empty());
}

TEST_F(SendMailTest, AccountWithoutServerListsAnErrorAndKeepsTheMessage) {
  w.settings->AccountsFile->WriteString("Work", "SMTPServer", "");
  QueueForSending(*w.sessions, w.Unsent(), Queue("stuck"));
  w.RunSends();
  // An empty server name counts as invalid settings: the window stops before connecting and the
  // message stays.
  EXPECT_EQ(w.host.errors,
            std::vector<std::string>{"(Work) One or more settings is invalid, aborting..."});
  EXPECT_EQ(w.Subjects(w.Unsent()), std::vector<std::string>{"stuck"});
}

TEST_F(SendMailTest, ServerNotFoundKeepsTheMessagesInUnsent) {
  w.settings->AccountsFile->WriteString("Work", "SMTPServer", "nowhere.test");
  QueueForSending(*w.sessions, w.Unsent(), Queue("stuck"));
  w.RunSends();
  ASSERT_FALSE(w.host.errors.empty());
  EXPECT_EQ(w.host.errors.back(), "Work: Server not found.");
  EXPECT_EQ(w.Subjects(w.Unsent()), std::vector<std::string>{"stuck"});
}

TEST_F(SendMailTest, ServerKilledDuringDataLeavesTheMessageInUnsent) {
  // With the fake dying at its second DATA, the first message is filed as sent and the other two
  // stay in Unsent.
  w.smtp.kill_at_data = 2;
  for (const char* s : {"a", "b", "c"}) QueueForSending(*w.sessions, w.Unsent(), Queue(s));
  w.RunSends();
  EXPECT_EQ(w.Subjects(w.SentItems()).size(), 1u);
  EXPECT_EQ(w.Subjects(w.Unsent()).size(), 2u);
}

// The server answered the final "." with 250 and only the RSET after it
// failed: the message is sent. It is filed and never sent again, while the
// messages behind it wait in Unsent with the connection's error, as after
// any failure, and go out on the next run.
TEST_F(SendMailTest, MessageAcceptedBeforeAFailedRsetIsFiledAndNeverSentAgain) {
  struct Case {
    const char* name;
    std::function<void(FakeSmtpServer&)> fault;
    // When false, the failure comes after the only message, so nothing waits behind it.
    bool second;        // a second message is queued behind the first
    const char* error;  // the client's error, start of it
  } cases[] = {
      {"RSET refused, a message behind", [](FakeSmtpServer& s) { s.refuse_rset = 1; }, true,
       "(Work) Error #500: 5.5.1 RSET not now"},
      {"connection dropped after the 250 of the dot, a message behind",
       [](FakeSmtpServer& s) { s.drop_after_data = 1; }, true, "(Work) Error #"},
      {"RSET refused after the last message", [](FakeSmtpServer& s) { s.refuse_rset = 1; }, false,
       "(Work) Error #500: 5.5.1 RSET not now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld x;
    x.host.windows = true;
    c.fault(x.smtp);
    // Files a sample message in Unsent and queues it in one step.
    auto queue = [&](const std::string& subject) {
      QueueForSending(
          *x.sessions, x.Unsent(),
          x.data->StoreMessage(x.Unsent(), SampleMessage(subject).WithAccount("Work"), ""));
    };
    queue("first");
    if (c.second) queue("second");
    x.RunSends();
    ASSERT_EQ(x.smtp.delivered.size(), 1u);
    EXPECT_EQ(x.Subjects(x.SentItems()), std::vector<std::string>{"first"});
    EXPECT_EQ(x.Subjects(x.Unsent()),
              c.second ? std::vector<std::string>{"second"} : std::vector<std::string>{});
    // Nothing more went over the failed connection.
    EXPECT_EQ(std::count(x.smtp.commands.begin(), x.smtp.commands.end(), "QUIT"), 0);
    EXPECT_EQ(x.smtp.connections, 1);
    // A second error, the summary, appears only when a message was left behind.
    ASSERT_EQ(x.host.errors.size(), c.second ? 2u : 1u);
    EXPECT_EQ(x.host.errors[0].rfind(c.error, 0), 0u) << x.host.errors[0];
    if (c.second) {
      EXPECT_EQ(x.host.errors[1],
                "(Work) Sending stopped: 1 message(s) left in the Unsent mailbox.");
    }
    cSendMailSession* win = x.sessions->FindSendWindow("Work");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->State(), cSendMailSession::TState::kWaitingWithErrors);
    EXPECT_EQ(win->SentCount(), 1);
    RecordingView& v = *x.host.views.at(0);
    // The window's last operation is the first error, the server's reason.
    EXPECT_EQ(v.operation, x.host.errors[0]);
    EXPECT_EQ(std::count(v.calls.begin(), v.calls.end(), "All queued items sent."), 0);
    EXPECT_EQ(x.host.status.back(), " Errors during send mail");

    // The next send command: the window connects again and sends only what
    // Unsent still holds.
    EXPECT_EQ(x.data->SendUnsentMessages(), c.second);
    x.RunSends();
    x.pump.ProcessPendingEvents();
    std::vector<std::string> delivered;
    for (const auto& d : x.smtp.delivered) {
      const size_t at = d.data.find("Subject: ");
      // Skips the 9 characters of "Subject: " and takes the text up to the line end: "Subject:
      // first\r\n" gives "first".
      delivered.push_back(d.data.substr(at + 9, d.data.find("\r\n", at) - at - 9));
    }
    // Over both runs "first" was delivered once, so the failed RSET did not cause a second send.
    EXPECT_EQ(delivered, c.second ? (std::vector<std::string>{"first", "second"})
                                  : std::vector<std::string>{"first"});
    EXPECT_TRUE(x.Keys(x.Unsent()).empty());
    EXPECT_EQ(Sorted(x.Subjects(x.SentItems())), c.second
                                                     ? (std::vector<std::string>{"first", "second"})
                                                     : std::vector<std::string>{"first"});
  }
}

// A message goes in one transaction per recipient group. When a later group
// fails after an earlier one got the message, the message stays in Unsent
// for the recipients who never got it, and the error names those who did:
// sending it again reaches them a second time.
TEST_F(SendMailTest, MessageThatReachedOnlySomeGroupsStaysInUnsentAndSaysWhoHasIt) {
  struct Case {
    const char* name;
    std::function<void(FakeSmtpServer&)> fault;
    const char* error;  // the client's error
  } cases[] = {
      {"RSET after the To group refused", [](FakeSmtpServer& s) { s.refuse_rset = 1; },
       "(Work) Error #500: 5.5.1 RSET not now"},
      {"CC recipient refused", [](FakeSmtpServer& s) { s.refuse_rcpt = {"carl@example.org"}; },
       "(Work) Error #550: no such user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld x;
    // Either fault lets the To transaction through and fails before the CC one.
    c.fault(x.smtp);
    cDA3Message m = SampleMessage("both").WithAccount("Work");
    m.SendTo = "bob@example.org";
    m.CC = "carl@example.org";
    QueueForSending(*x.sessions, x.Unsent(), x.data->StoreMessage(x.Unsent(), m, ""));
    QueueForSending(
        *x.sessions, x.Unsent(),
        x.data->StoreMessage(x.Unsent(), SampleMessage("next").WithAccount("Work"), ""));
    x.RunSends();
    ASSERT_EQ(x.smtp.delivered.size(), 1u);
    // Only bob's transaction got through.
    EXPECT_EQ(x.smtp.delivered[0].rcpts, std::vector<std::string>{"bob@example.org"});
    // The message reached only some recipients, so it is not filed as sent.
    EXPECT_TRUE(x.Subjects(x.SentItems()).empty());
    EXPECT_EQ(Sorted(x.Subjects(x.Unsent())), (std::vector<std::string>{"both", "next"}));
    EXPECT_EQ(x.host.errors,
              (std::vector<std::string>{
                  c.error,
                  "(Work) The message \"both\" reached only bob@example.org before the failure; "
                  "it stays in Unsent, and sending it again sends it to them a second time.",
                  "(Work) Sending stopped: 2 message(s) left in the Unsent mailbox."}));
  }
}

TEST_F(SendMailTest, OfflineAndDecliningToGoOnlineQueuesNothing) {
  w.host.offline = true;
  w.host.go_online = false;
  // Offline and declining to go online queues nothing and makes no window.
  EXPECT_FALSE(QueueForSending(*w.sessions, w.Unsent(), Queue("held")));
  EXPECT_EQ(w.sessions->SendWindowCount(), 0u);
}

TEST_F(SendMailTest, SendWindowShowsTheMessageNumberAndClosesWhenDone) {
  w.host.windows = true;
  QueueForSending(*w.sessions, w.Unsent(), Queue("one"));
  QueueForSending(*w.sessions, w.Unsent(), Queue("two"));
  w.RunSends();
  w.pump.ProcessPendingEvents();
  RecordingView& v = *w.host.views.at(0);
  // The number line shows the last message, 2 of 2.
  EXPECT_EQ(v.number, "Sending message #2 out of a total of 2.");
  EXPECT_EQ(v.operation, "All queued items sent.");
  EXPECT_FALSE(v.finished);
  EXPECT_EQ(v.account, "Work");
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(w.sessions->SendWindowCount(), 0u);
  // The window is closed and gone from the host's window list after a clean run.
  EXPECT_EQ(w.host.window_list, 0);
}

TEST_F(SendMailTest, ServerTimeoutOptionReachesTheClient) {
  w.settings->OptionsFile->WriteInteger("Options", "ServerTimeout", 30);
  QueueForSending(*w.sessions, w.Unsent(), Queue("one"));
  w.RunSends();
  // The option is multiplied by 1000: 30 reaches the client as a 30000 ms read time-out.
  EXPECT_EQ(w.smtp.read_timeout_ms, 30000);
}

TEST_F(SendMailTest, StopEndsAWaitForTheServerAtOnceAndLeavesTheQueueInUnsent) {
  w.host.windows = true;
  // The fake answers nothing after DATA, so only Stop or the time-out can end the wait.
  w.smtp.stall_after_data = true;  // with the default time-out of 60 s
  QueueForSending(*w.sessions, w.Unsent(), Queue("a"));
  QueueForSending(*w.sessions, w.Unsent(), Queue("b"));
  int64_t pressed = 0;
  // Polls every 10 ms until the fake has seen a DATA, then presses Stop once; the std::function is
  // captured by reference so it can schedule itself again.
  std::function<void()> watch = [&] {
    if (w.smtp.datas < 1) {
      w.pump.SingleShot(10, watch);
      return;
    }
    pressed = platform::TickCountMs();
    w.sessions->FindSendWindow("Work")->StopClicked();
  };
  w.pump.SingleShot(10, watch);
  w.pump.RunUntil([&] { return w.sessions->SendWindowCount() == 0; });
  ASSERT_NE(pressed, 0);
  // Well under the 60 s time-out, so Stop ended the wait at once.
  EXPECT_LT(platform::TickCountMs() - pressed, 5000);
  EXPECT_TRUE(w.smtp.delivered.empty());
  EXPECT_EQ(Sorted(w.Subjects(w.Unsent())), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(w.Subjects(w.SentItems()).empty());
  EXPECT_TRUE(w.host.errors.empty());  // the user's choice, not an error
  RecordingView& v = *w.host.views.at(0);
  EXPECT_EQ(v.operation, "Sending stopped: 2 message(s) left in the Unsent mailbox.");
  EXPECT_TRUE(v.closed);
  EXPECT_EQ(w.host.status.back(), " Sending stopped");
  EXPECT_TRUE(w.host.sounds.empty());
  // No QUIT reached the server: the stalled connection was dropped.
  EXPECT_EQ(std::count(w.smtp.commands.begin(), w.smtp.commands.end(), "QUIT"), 0);
}

// A queue of a few hundred messages sent in one session, as `send` does it:
// every message leaves Unsent, is delivered once and is filed once where the
// outgoing rules say (copies and moves included), whether or not Unsent is
// the mailbox on screen. The hand-over pauses now and then, as a slow disk
// does, so the window's step timers come due while later messages are still
// being read from Unsent.
TEST_F(SendMailTest, AQueueOfTwoHundredLeavesUnsentEmptyAndFilesAndDeliversEachOnce) {
  w.MakeMailbox("/home/mail/Copies.rvm");
  w.MakeMailbox("/home/mail/Archive.rvm");
  cOutgoingRule copy;
  copy.Criteria = "copy";
  copy.CriteriaType = 2;  // contains
  copy.CriteriaField = 1;
  copy.ActionType = kOutActionCopy;
  copy.MoveDestination = "/home/mail/Copies.rvm";
  w.out_rules->AddOutgoingRule(copy);
  cOutgoingRule move = copy;
  move.Criteria = "archive";
  move.ActionType = kOutActionMove;
  move.MoveDestination = "/home/mail/Archive.rvm";
  w.out_rules->AddOutgoingRule(move);
  // Two rounds: 200 messages with Unsent not open, then 100 with Unsent open as the current
  // mailbox.
  for (const auto& [shown, count] : {std::pair{false, 200}, std::pair{true, 100}}) {
    SCOPED_TRACE(shown ? "Unsent shown" : "Unsent not shown");
    w.smtp.delivered.clear();
    std::vector<std::string> plain, copied, archived;
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(1000 + i);
      // Every tenth message from index 3 is a copy and from index 7 an archive: 200 gives 20
      // copies, 20 archives and 160 plain; 100 gives 10, 10 and 80.
      if (i % 10 == 3)
        copied.push_back("copy " + n);
      else if (i % 10 == 7)
        archived.push_back("archive " + n);
      else
        plain.push_back("plain " + n);
    }
    for (const auto* list : {&plain, &copied, &archived})
      for (const std::string& s : *list) Queue(s);
    ASSERT_EQ(w.Keys(w.Unsent()).size(), static_cast<size_t>(count));
    if (shown) {
      ASSERT_TRUE(w.data->OpenCurrentMailbox(w.Unsent()));
    }

    int handed = 0;
    // Replaces the hand-over so each queued key is counted and every 20th pauses 25 ms: ten
    // pauses, 250 ms in all, for 200 messages.
    w.data->QueueUnsentMessage = [&](const std::string& key, const std::string& path) {
      QueueForSending(*w.sessions, path, key);
      if (++handed % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    };
    EXPECT_TRUE(w.data->SendUnsentMessages());
    w.RunSends();
    // The streamed message is built only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(w.host.errors.empty()) << w.host.errors.front();
    if (shown) {
      // The open Unsent engine itself holds no message afterwards, not just the file.
      EXPECT_EQ(w.data->CurrentEngine()->Count(), 0);
      w.data->CloseCurrentMailbox();
    }

    EXPECT_TRUE(w.Keys(w.Unsent()).empty());
    // Sent Items gets plain and copied messages; moved ones go to Archive only.
    std::vector<std::string> sent_items = plain;
    sent_items.insert(sent_items.end(), copied.begin(), copied.end());
    EXPECT_EQ(Sorted(w.Subjects(w.SentItems())), Sorted(sent_items));
    EXPECT_EQ(Sorted(w.Subjects("/home/mail/Copies.rvm")), Sorted(copied));
    EXPECT_EQ(Sorted(w.Subjects("/home/mail/Archive.rvm")), Sorted(archived));
    std::vector<std::string> delivered;
    for (const auto& d : w.smtp.delivered) {
      const size_t at = d.data.find("Subject: ");
      delivered.push_back(
          at == std::string::npos ? "" : d.data.substr(at + 9, d.data.find("\r\n", at) - at - 9));
    }
    std::vector<std::string> all = sent_items;
    all.insert(all.end(), archived.begin(), archived.end());
    // Every message went out once, the archived ones included.
    EXPECT_EQ(Sorted(delivered), Sorted(all));

    // The next round starts from empty mailboxes.
    for (const std::string& p : {w.SentItems(), std::string("/home/mail/Copies.rvm"),
                                 std::string("/home/mail/Archive.rvm")})
      w.data->EmptyMailbox(p);
  }
}

}  // namespace
}  // namespace rp::test
