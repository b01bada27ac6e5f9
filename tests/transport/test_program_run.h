// ProgramRun: one run of the program for the crash tests, which kill a
// send or a fetch part-way and then start the program again over the disk
// the first run left.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_getmail_fakes.h"

namespace rp::test {

// One run of the program over a disk: what SessionWorld builds, but over
// any file system (a dying one, for the crash tests) and with the servers
// kept outside, as they outlive the run.
struct ProgramRun {
  platform::FileSystem& fs;
  platform::SimpleEventLoop pump;
  platform::Env env;
  std::unique_ptr<cSettingsFiles> settings;
  RecordingDialogs dialogs;
  RecordingHost host;
  std::unique_ptr<cMailCore> core;
  cMailTree* tree = nullptr;
  TQDBDataModule* data = nullptr;
  cIncomingRules* in_rules = nullptr;
  cMailSessions* sessions = nullptr;
  std::vector<std::string> recovered;

  ProgramRun(platform::FileSystem& disk, std::map<std::string, FakePopServer*>& pops,
             std::map<std::string, FakeSmtpServer*>& smtps)
      : fs(disk),
        env(
            disk, pump, platform::SystemClock(),
            [this, &pops, &smtps] {
              return std::make_unique<FakeServerSocket>(&pops, &smtps, pump);
            },
            platform::SilentSoundPlayer(), platform::NoDesktopOpener()) {
    settings = OpenSettingsFiles(fs, "/home/");
    settings->MailFolder = "/home/mail/";
    settings->AttachmentsFolder = "/home/att/";
    core = std::make_unique<cMailCore>(*settings, env, dialogs, host);
    tree = &core->Tree();
    data = &core->Data();
    in_rules = &core->IncomingRules();
    sessions = &core->Sessions();
    tree->BuildMailTree();
    data->WorkFileRecovered = [this](const std::string& path, const std::string&) {
      recovered.push_back(path);
    };
    sessions->CloseDelayMs = 0;
  }
  ~ProgramRun() {
    // The run dies with the disk: the open mailbox is not written back.
    if (data->CurrentEngine()) data->CurrentEngine()->Abandon();
    core.reset();
  }

  // "Send unsent messages", run to its end.
  void Send() {
    data->SendUnsentMessages();
    auto* s = sessions;
    pump.RunUntil([s] { return !s->Busy(); });
    pump.ProcessPendingEvents();
  }
  // "Get mail" from every account, run to its end.
  void Fetch() {
    auto* s = sessions;
    s->StartGetMail(true, {}, false, true);
    if (s->GetMailSession()) s->GetMailSession()->EmptyMailboxPauseMs = 0;
    pump.RunUntil([s] { return s->GetMailSession() == nullptr; });
    pump.ProcessPendingEvents();
  }

  // The subjects of a mailbox as the window shows it: opened as the
  // current mailbox (which takes in what a crash left in work files).
  std::multiset<std::string> Shown(const std::string& path) {
    std::multiset<std::string> out;
    EXPECT_TRUE(data->OpenCurrentMailbox(path)) << data->LastOpenError();
    if (!data->CurrentEngine()) return out;
    ForEachMessageHeader(fs, *data->CurrentEngine(),
                         [&](const std::string&, const cDA3Message& m) { out.insert(m.Subject); });
    data->CloseCurrentMailbox();
    return out;
  }
};

}  // namespace rp::test
