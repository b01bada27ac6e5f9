// What the sessions ask the user in a run: the question about a server
// certificate that does not verify (once per host and fingerprint, whichever
// account, protocol or session meets it first) and the password prompt
// after the POP3 server refused the password.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "shell/unitEncryptSupport.h"
#include "test_getmail_fakes.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitSendMailSupport.h"

namespace rp::test {
namespace {

// Drives whole get-mail and send runs through the SessionWorld fakes and checks what the user is
// asked. A server certificate that does not verify gets one question per host and fingerprint, and
// the answer then serves every account, protocol and later session of the run. A session that
// meets the same certificate while the question is open waits for the answer. A POP3 password
// refusal brings a prompt in a window, and the typed password serves the rest of the run but is
// written to the account only when remembered. kShaA and kShaB are two distinct 64-character
// fingerprints that the fake servers present.
const std::string kShaA(64, 'a');
const std::string kShaB(64, 'b');

// Lets events run for ms milliseconds.
void RunFor(SessionWorld& w, int ms) {
  // Sleeps in 2 ms steps between pumps so the sessions' timers and posted events run in real time;
  // the test calls it from inside the question callback so other sessions make progress while the
  // question stays open.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    w.pump.ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Accounts on one self-signed server "mail.test" for POP3 and SMTP, both
// over TLS.
void UseSelfSignedServer(SessionWorld& w, const std::vector<std::string>& accounts) {
  // Both hosts of each account resolve to the same fake POP3 and SMTP server, and both present
  // kShaA, so one fingerprint covers every protocol and account added below.
  w.pops["mail.test"] = &w.pop;
  w.smtps["mail.test"] = &w.smtp;
  w.pop.cert_sha = kShaA;
  w.smtp.cert_sha = kShaA;
  for (const std::string& a : accounts) {
    w.AddAccount(a, "mail.test", "mail.test");
    // TLS on both protocols makes each session check the self-signed certificate, which is what
    // brings the question.
    w.settings->AccountsFile->WriteInteger(a, "POP3Security", kSecurityTLS);
    w.settings->AccountsFile->WriteInteger(a, "SMTPSecurity", kSecurityTLS);
  }
}

std::string QueueMessage(SessionWorld& w, const std::string& subject) {
  // Returns what StoreMessage gives back for the new unsent message, which is what QueueForSending
  // takes.
  return w.data->StoreMessage(w.Unsent(), SampleMessage(subject), "");
}

std::string Stored(SessionWorld& w, const std::string& account, const char* key) {
  // Empty when the account has no value under key, which is how the tests see that nothing was
  // stored.
  return w.settings->AccountsFile->ReadString(account, key, "");
}

TEST(CertificateQuestion, ShowsTheCertificateWithItsFingerprintOnce) {
  SessionWorld w;
  w.host.windows = true;
  // With trust_answer set, the fake host trusts the certificate when asked.
  w.host.trust_answer = true;
  UseSelfSignedServer(w, {"Work"});
  // A single interactive fetch of Work; POP3 is the first protocol to meet the certificate, hence
  // the Protocol checked below.
  w.Fetch({{"Work", false, {}}}, false);
  ASSERT_EQ(w.host.cert_prompts.size(), 1u);
  const cCertificatePrompt& c = w.host.cert_prompts[0];
  EXPECT_EQ(c.Account, "Work");
  EXPECT_EQ(c.Protocol, "POP3");
  EXPECT_EQ(c.Server, "mail.test");
  EXPECT_EQ(c.Sha256, kShaA);
  EXPECT_EQ(c.Subject, "/CN=mail.test");
  EXPECT_EQ(c.Issuer, "/CN=mail.test");
  EXPECT_EQ(c.NotBefore, "2026-01-01 00:00 UTC");
  EXPECT_EQ(c.NotAfter, "2027-01-01 00:00 UTC");
  // The fingerprint has its own line: the reason does not repeat it.
  EXPECT_EQ(c.Reason, "self-signed certificate");
}

TEST(CertificateQuestion, ReasonWithoutTheSocketsRecordLeavesOutTheFingerprint) {
  // Clears the sockets' record of the last rejected certificate, so the prompt can draw only on
  // the reason text: the fingerprint is taken from the parenthesis and the parenthesis is cut out,
  // so "The certificate of mail.test (SHA-256 <kShaB>) is not ..." becomes "The certificate of
  // mail.test is not ...", and the certificate details stay empty.
  platform::SetLastRejectedCertificate({});
  const cCertificatePrompt c =
      RejectedCertificatePrompt("Work", "SMTP", "mail.test",
                                "The certificate of mail.test (SHA-256 " + kShaB +
                                    ") is not the one trusted for this account.");
  EXPECT_EQ(c.Sha256, kShaB);
  EXPECT_EQ(c.Reason, "The certificate of mail.test is not the one trusted for this account.");
  EXPECT_TRUE(c.Subject.empty());
}

TEST(CertificateQuestion, ComesOncePerHostAndFingerprintInARun) {
  // Each case runs in a fresh world with Work and Home on the same server and one message "one"
  // waiting; questions is how many prompts the whole case must show.
  struct Case {
    const char* name;
    bool trust;
    std::function<void(SessionWorld&)> run;
    size_t questions;
    std::function<void(SessionWorld&)> check;
  } cases[] = {
      {"two accounts on one server, trusted", true,
       [](SessionWorld& w) {
         w.Fetch({{"Work", false, {}}, {"Home", false, {}}}, false);
       },
       1,
       [](SessionWorld& w) {
         EXPECT_EQ(Stored(w, "Work", "POP3CertSHA256"), kShaA);
         EXPECT_EQ(Stored(w, "Home", "POP3CertSHA256"), kShaA);
         EXPECT_EQ(w.Subjects(w.Inbox()), std::vector<std::string>{"one"});
         EXPECT_TRUE(w.host.errors.empty());
       }},
      {"two accounts and a second check, refused", false,
       [](SessionWorld& w) {
         // Refused: each account's session fails on the certificate and no fingerprint is stored.
         w.Fetch({{"Work", false, {}}, {"Home", false, {}}}, false);
         w.sessions->GetMailSession()->WindowClosed();  // it showed its errors
         w.pump.ProcessPendingEvents();
         // The second fetch meets the same fingerprint, already refused in this run, so it fails
         // again without a second question.
         w.Fetch({{"Work", false, {}}}, false);
       },
       1,
       [](SessionWorld& w) {
         // Two errors come from the first fetch and one from the second, all with the same
         // error-code prefix.
         ASSERT_EQ(w.host.errors.size(), 3u);
         for (const std::string& e : w.host.errors)
           EXPECT_EQ(e.rfind("Error #12002: ", 0), 0u) << e;
         EXPECT_EQ(Stored(w, "Work", "POP3CertSHA256"), "");
         EXPECT_EQ(w.pop.retrieved, 0);
       }},
      {"POP3 then SMTP of the same server", true,
       [](SessionWorld& w) {
         w.Fetch({{"Work", false, {}}}, false);
         // The send reaches SMTP on the same host; the fingerprint trusted for POP3 is stored for
         // SMTP without another question.
         QueueForSending(*w.sessions, w.Unsent(), QueueMessage(w, "out"));
         w.RunSends();
       },
       1,
       [](SessionWorld& w) {
         EXPECT_EQ(Stored(w, "Work", "SMTPCertSHA256"), kShaA);
         EXPECT_EQ(w.smtp.delivered.size(), 1u);
       }},
      {"a trusted certificate serves a background check", true,
       [](SessionWorld& w) {
         w.Fetch({{"Work", false, {}}}, false);
         // A background check; it gets through and stores the fingerprint for Home because Work's
         // answer already trusted it in this run.
         w.Fetch({{"Home", false, {}}}, true);
       },
       1, [](SessionWorld& w) { EXPECT_EQ(Stored(w, "Home", "POP3CertSHA256"), kShaA); }},
      {"another certificate of the server is asked about", true,
       [](SessionWorld& w) {
         w.Fetch({{"Work", false, {}}}, false);
         // A new fingerprint for the same host is a different question, so the count becomes two
         // and Home stores kShaB.
         w.pop.cert_sha = kShaB;
         w.Fetch({{"Home", false, {}}}, false);
       },
       2,
       [](SessionWorld& w) {
         EXPECT_EQ(w.host.cert_prompts.back().Sha256, kShaB);
         EXPECT_EQ(Stored(w, "Home", "POP3CertSHA256"), kShaB);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld w;
    w.host.windows = true;
    w.host.trust_answer = c.trust;
    UseSelfSignedServer(w, {"Work", "Home"});
    w.pop.Add("u1", Mail("one"));
    c.run(w);
    EXPECT_EQ(w.host.cert_prompts.size(), c.questions);
    c.check(w);
  }
}

TEST(CertificateQuestion, ASessionMeetingTheCertificateWhileItIsAskedWaitsForTheAnswer) {
  SessionWorld w;
  w.host.windows = true;
  w.host.trust_answer = true;
  UseSelfSignedServer(w, {"Work"});
  std::string operation_meanwhile;
  bool done_meanwhile = true;
  int smtp_tries_meanwhile = 0;
  bool asked = false;
  // Runs while the question is open; asked limits the work to the first call.
  w.host.while_asking = [&] {
    if (asked) return;
    asked = true;
    // The send window starts while the get-mail session's question is open.
    QueueForSending(*w.sessions, w.Unsent(), QueueMessage(w, "out"));
    // 600 ms of pumping lets the send window start and reach the server while the get-mail
    // question is still unanswered.
    RunFor(w, 600);
    smtp_tries_meanwhile = w.smtp.connections;
    // views.at(0) is the first window opened in this run, the get-mail one.
    RecordingView& get_mail = *w.host.views.at(0);
    operation_meanwhile = get_mail.operation;
    done_meanwhile =
        std::count(get_mail.calls.begin(), get_mail.calls.end(), "Done fetching mail.") > 0;
  };
  w.Fetch({{"Work", false, {}}}, false);
  // After the answer, the waiting send carries on with it: one question in all, the SMTP
  // fingerprint stored and no errors.
  w.RunSends();
  EXPECT_EQ(w.host.cert_prompts.size(), 1u);
  EXPECT_GE(smtp_tries_meanwhile, 1);  // the send window met it while it was asked
  EXPECT_EQ(operation_meanwhile, "Asking about the server's certificate...");
  EXPECT_FALSE(done_meanwhile);
  EXPECT_EQ(w.smtp.delivered.size(), 1u);
  EXPECT_EQ(Stored(w, "Work", "SMTPCertSHA256"), kShaA);
  EXPECT_TRUE(w.host.errors.empty());
}

TEST(RefusedPassword, IsAskedForAgainInAWindowAndStoredOnlyWhenRemembered) {
  // typed queues what the user types at each successive prompt, an empty queue standing for
  // Cancel; remember is the prompt's remember choice; prompts and retrieved count questions shown
  // and messages fetched.
  struct Case {
    const char* name;
    bool background;
    std::deque<std::string> typed;
    bool remember;
    size_t prompts;
    int retrieved;
    const char* stored;  // the account's password afterwards
    bool window_waits;   // the window stays open with the errors
  } cases[] = {
      {"cancelled", false, {}, false, 1, 0, "wrong", true},
      {"typed for this run", false, {"secret"}, false, 1, 1, "wrong", false},
      {"typed wrong, then right and remembered",
       false,
       {"nope", "secret"},
       true,
       2,
       1,
       "secret",
       false},
      {"a background check asks nothing", true, {"secret"}, false, 0, 0, "wrong", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld w;
    w.host.windows = true;
    w.host.retyped = c.typed;
    w.host.remember = c.remember;
    // The stored password is wrong, so the fake POP3 server refuses it with "-ERR auth failed".
    WriteScrambled(*w.settings->AccountsFile, "Work", "Password", "wrong");
    w.pop.Add("u1", Mail("one"));
    // The last argument picks a background run; the session is taken right after the start so its
    // empty-mailbox pause is removed before the pump runs.
    w.sessions->StartGetMail(true, {}, false, c.background);
    w.sessions->GetMailSession()->EmptyMailboxPauseMs = 0;
    // Runs until the session has ended or sits waiting with its errors shown, the two ways a run
    // finishes here.
    w.pump.RunUntil([&] {
      auto* s = w.sessions->GetMailSession();
      return !s || s->State() == cGetMailSession::TState::kWaitingWithErrors;
    });
    ASSERT_EQ(w.host.refused_prompts.size(), c.prompts);
    // Each prompt gets the account and the server's refusal, joined by a bar.
    if (c.prompts) EXPECT_EQ(w.host.refused_prompts[0], "Work|-ERR auth failed");
    EXPECT_EQ(w.pop.retrieved, c.retrieved);
    EXPECT_EQ(ReadScrambled(*w.settings->AccountsFile, "Work", "Password"), c.stored);
    // Every refusal is listed, also one that a typed password overcame.
    EXPECT_EQ(w.host.errors.size(), std::max<size_t>(c.prompts, 1));
    EXPECT_EQ(w.host.errors.at(0), "Work: -ERR auth failed");
    // Only the cancelled case leaves the session waiting with its errors, and its view must then
    // be marked finished.
    EXPECT_EQ(w.sessions->GetMailSession() != nullptr, c.window_waits);
    if (c.window_waits) EXPECT_TRUE(w.host.views.at(0)->finished);
  }
}

TEST(RefusedPassword, WhatWasTypedServesTheRestOfTheRun) {
  SessionWorld w;
  w.host.windows = true;
  w.host.retyped = {"secret"};
  WriteScrambled(*w.settings->AccountsFile, "Work", "Password", "wrong");
  w.pop.Add("u1", Mail("one"));
  // The interactive fetch is refused, prompts once, and gets "one" with the typed "secret", which
  // is not remembered.
  w.Fetch({}, false);
  w.pop.Add("u2", Mail("two"));
  w.Fetch({}, true);  // the periodic check, in the background
  // No second prompt and no second error: the background check reused the typed password and
  // fetched "two".
  EXPECT_EQ(w.host.refused_prompts.size(), 1u);
  std::vector<std::string> inbox = w.Subjects(w.Inbox());
  // Sorted so the check does not depend on the order in which the messages were filed.
  std::sort(inbox.begin(), inbox.end());
  EXPECT_EQ(inbox, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(w.host.errors.size(), 1u);  // the first refusal only
  // The send window's login falls back on the account's password: it uses
  // the typed one too.
  w.settings->AccountsFile->WriteBool("Work", "SMTPAuth", true);
  // The fake SMTP server accepts only ann with "secret", so the delivery shows the typed password
  // was used, while the stored one stays "wrong".
  w.smtp.user = "ann";
  w.smtp.password = "secret";
  QueueForSending(*w.sessions, w.Unsent(), QueueMessage(w, "out"));
  w.RunSends();
  EXPECT_EQ(w.smtp.delivered.size(), 1u);
  EXPECT_EQ(ReadScrambled(*w.settings->AccountsFile, "Work", "Password"), "wrong");
}

}  // namespace
}  // namespace rp::test
