// The one assembly of the mail subsystems: what cMailCore wires together.
#include <gtest/gtest.h>

#include "core/unitMailCore.h"
#include "shell/unitOptions.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SampleMessage.h"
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

// Each run reads the clock of its own environment: two in one process, on
// clocks a season and an ocean apart, date what they send, log and receive
// each by its own clock.
TEST(MailCore, TwoCoresInOneProcessDateByTheirOwnClocks) {
  struct Run {
    double unix_time;
    int offset_east;
    const char* date_header;
    const char* message_id;
    const char* log_line;
  } runs[] = {
      // 2026-03-01 09:00:00 UTC, an hour east.
      {1772355600, 60, "Date: Sun, 1 Mar 2026 10:00:00 +0100", "Message-Id: <VEK.2026.03.01.",
       "SMTP LOGGING STARTED - 2026-03-01 10:00:00"},
      // 2027-07-04 18:30:00 UTC, five hours west.
      {1814725800, -300, "Date: Sun, 4 Jul 2027 13:30:00 -0500", "Message-Id: <VEK.2027.07.04.",
       "SMTP LOGGING STARTED - 2027-07-04 13:30:00"},
  };
  SessionWorld a, b;
  SessionWorld* worlds[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    SessionWorld& w = *worlds[i];
    w.t.clock = FixedClock(runs[i].unix_time, runs[i].offset_east);
    WriteOption(*w.settings->OptionsFile, opt::LogSMTP, true);
    w.pop.Add("u1", "From: Bob <bob@example.org>\r\nSubject: undated\r\n\r\nHi.\r\n");
  }
  // Both runs work side by side: queue, send and fetch interleaved.
  for (SessionWorld* w : worlds) {
    cDA3Message m = SampleMessage("out");
    w->data->StoreMessage(w->Unsent(), m, "");
    EXPECT_TRUE(w->data->SendUnsentMessages());
  }
  for (SessionWorld* w : worlds) w->RunSends();
  for (SessionWorld* w : worlds) w->Fetch();

  for (int i = 0; i < 2; ++i) {
    SessionWorld& w = *worlds[i];
    const Run& r = runs[i];
    ASSERT_EQ(w.smtp.delivered.size(), 1u) << i;
    const std::string& sent = w.smtp.delivered[0].data;
    EXPECT_NE(sent.find(r.date_header), std::string::npos) << sent;
    EXPECT_NE(sent.find(r.message_id), std::string::npos) << sent;
    EXPECT_NE(w.fs.GetFile(LogFilePath(w.kHome)).find(r.log_line), std::string::npos) << i;
    // A message without a Date header is dated when it arrived.
    EXPECT_EQ(w.Find(w.Inbox(), "undated").Date, platform::Now(w.t.clock)) << i;
    EXPECT_EQ(platform::FormatDateTime(w.Find(w.Inbox(), "undated").Date),
              std::string(r.log_line).substr(23))
        << i;
  }
}

}  // namespace
}  // namespace rp::test
