// The one assembly of the mail subsystems: what cMailCore wires together.
#include <gtest/gtest.h>

#include "core/unitMailCore.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TestEnv.h"
#include "tests/transport/test_getmail_fakes.h"

namespace rp::test {
namespace {

TEST(MailCore, ReadsBothRuleFilesAndPlaysRuleSoundsThroughTheEnvironment) {
  TestEnv t;
  t.fs.CreateDirectory("/home");
  t.fs.CreateDirectory("/home/mail");
  auto settings = OpenSettingsFiles(t.fs, "/home/");
  settings->MailFolder = "/home/mail/";
  auto& in = *settings->IncomingRulesFile;
  in.WriteString("Rule #1", "Criteria", "sale");
  in.WriteInteger("Rule #1", "CriteriaType", kCmpContains);
  in.WriteInteger("Rule #1", "CriteriaField", kFieldSubject);
  in.WriteInteger("Rule #1", "ActionType", kInActionPlaySound);
  in.WriteString("Rule #1", "SoundFile", "/sounds/sale.wav");
  settings->OutgoingRulesFile->WriteString("Rule #1", "Criteria", "invoice");
  RecordingDialogs dialogs;
  RecordingHost host;

  cMailCore core(*settings, t.env, dialogs, host);

  ASSERT_EQ(core.IncomingRules().Rules().size(), 1u);
  ASSERT_EQ(core.OutgoingRules().Rules().size(), 1u);
  cDA3Message m;
  m.Subject = "big sale";
  EXPECT_EQ(core.IncomingRules().ApplyIncomingRules(m).DownloadDestination, "/home/mail/Inbox.rvm");
  EXPECT_EQ(t.sound.played, (std::vector<std::string>{"/sounds/sale.wav"}));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST(MailCore, SessionsAreTheAccessLayersRegisterOfHeldMailboxes) {
  SessionWorld w;
  // Code that opens a mailbox asks the sessions first whether one of them
  // holds it.
  EXPECT_EQ(w.core->Data().HeldMailboxes, &w.core->Sessions());
}

TEST(MailCore, UnsentMessagesReachTheSendSessionsThroughTheAccessLayer) {
  SessionWorld w;
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.Subject = "out";
  m.From = "ann@example.org";
  m.SendTo = "bob@example.org";
  m.Account = "Work";
  w.core->Data().StoreMessage(w.Unsent(), m, "");
  EXPECT_TRUE(w.core->Data().SendUnsentMessages());
  w.RunSends();
  ASSERT_EQ(w.smtp.delivered.size(), 1u);
  EXPECT_EQ(w.Subjects(w.SentItems()), (std::vector<std::string>{"out"}));
}

}  // namespace
}  // namespace rp::test
