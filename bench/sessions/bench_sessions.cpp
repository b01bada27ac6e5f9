// A whole get-mail session against the private Dovecot of
// scripts/with-test-servers.sh: every message of the test mailbox fetched,
// parsed, run through the incoming rules, its attachments saved, filed into
// the Inbox and deleted on the server (keep-on-server off), in a fresh home
// folder. Prints "session <messages> <seconds> peak_rss_kb <kB>
// rss_growth_kb <kB>".
//   bench_sessions HOME_FOLDER
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "core/unitMailCore.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "shell/unitDialogs.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitUtils.h"
#include "transport/unitGetMail.h"
#include "transport/unitMailSessions.h"

namespace {

using namespace rp;

// Returns an empty string for an unset variable, so main checks RP_TEST_HOST with empty(). Any
// other unset test variable is written into the account as an empty string.
std::string Env(const char* n) {
  const char* v = std::getenv(n);
  return v ? v : "";
}

// Resident set size now, in kB.
long RssKb() {
  // The second field of /proc/self/statm is the resident page count. If the file can't be read,
  // both values stay 0 and the result is 0. For example, 1000 resident pages of 4096 bytes give
  // 1000 * 4 = 4000 kB.
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Echoes each message box's text to stderr and answers kNo, so no prompt waits for a user during
// the unattended run.
struct Dialogs : IDialogs {
  MsgResult MessageBox(const std::string&, const std::string& t, MsgIcon, MsgButtons) override {
    std::cerr << "box: " << t << "\n";
    return MsgResult::kNo;
  }
};

// Headless session host: no get-mail or send-mail views are created, and window, status, tray,
// sound and mailbox notifications do nothing. Session errors go to stderr. The client reports
// itself online and declines password and certificate prompts.
struct Host : ISessionHost {
  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents&) override {
    return nullptr;
  }
  std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents&) override {
    return nullptr;
  }
  void AddToWindowList(const void*, const std::string&) override {}
  void RemoveFromWindowList(const void*) override {}
  void SetStatusPanel(int, const std::string&) override {}
  void SetTrayIcon(TTrayState, const std::string&) override {}
  void PlayEventSound(const std::string&) override {}
  void MarkMailboxNew(const std::string&) override {}
  void MailboxChanged(const std::string&) override {}
  void SessionError(const std::string& t) override { std::cerr << "error: " << t << "\n"; }
  void RefreshCurrentMailbox() override {}
  void NewMailArrived(const cNewMail&) override {}
  bool SendUnsentMessages() override { return false; }
  bool IsOffline() override { return false; }
  bool AskGoOnline() override { return true; }
  void OpenNewAccountWindowLater() override {}
  bool AskPOP3Password(const std::string&, std::string&) override { return false; }
  bool AskTrustCertificate(const cCertificatePrompt&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  // Without RP_TEST_HOST there is no server to configure below, so the run stops with the usage
  // exit code 64.
  if (argc != 2 || Env("RP_TEST_HOST").empty()) {
    std::cerr << "usage: bench_sessions HOME_FOLDER (inside scripts/with-test-servers.sh)\n";
    return 64;
  }
  platform::SimpleEventLoop pump;
  const platform::Env env = platform::SystemEnv(pump);
  platform::FileSystem& fs = env.Files();
  const std::string home = platform::WithTrailingSlash(argv[1]);
  platform::CreateDirectories(fs, home + "mail");
  platform::CreateDirectories(fs, home + "att");
  // Settings are opened from the fresh home folder, then the mail and attachment folders are
  // pointed at the directories just created.
  auto settings = OpenSettingsFiles(fs, home);
  settings->MailFolder = home + "mail/";
  settings->AttachmentsFolder = home + "att/";
  Dialogs dialogs;
  Host host;
  cMailCore core(*settings, env, dialogs, host);
  // The mail tree is built before the sessions are used.
  core.Tree().BuildMailTree();
  cMailSessions& sessions = core.Sessions();
  sessions.CloseDelayMs = 0;
  // Account section "B" is filled from the test environment. The password goes through
  // WriteScrambled, not WriteString.
  auto& a = *settings->AccountsFile;
  a.WriteString("B", "POP3Server", Env("RP_TEST_HOST"));
  a.WriteString("B", "POP3Port", Env("RP_TEST_POP3_PORT"));
  a.WriteString("B", "UserID", Env("RP_TEST_USER"));
  WriteScrambled(a, "B", "Password", Env("RP_TEST_PASSWORD"));

  // The RSS baseline is taken after settings and the mail tree are loaded, so rss_growth_kb counts
  // only what the session adds on top.
  const long rss_before = RssKb();
  const auto start = std::chrono::steady_clock::now();
  sessions.StartGetMail(false, {}, false, true);
  // Set on the session object that StartGetMail has just created, before the event loop gives it
  // any time to run.
  sessions.GetMailSession()->EmptyMailboxPauseMs = 0;
  // Pumps events until GetMailSession() returns null, so the elapsed time spans the whole session.
  pump.RunUntil([&] { return sessions.GetMailSession() == nullptr; });
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage ru{};
  // On Linux, ru_maxrss is the peak resident size in kB, the same unit as RssKb. For example, a
  // peak of 90000 against a baseline of 60000 prints a growth of 30000.
  getrusage(RUSAGE_SELF, &ru);
  std::printf("session %d %.3f peak_rss_kb %ld rss_growth_kb %ld\n", sessions.TotalNewMessages(),
              secs, ru.ru_maxrss, ru.ru_maxrss - rss_before);
  // The exit status is 1 if the session counted any error, even though the summary line is still
  // printed.
  return sessions.TotalErrors() > 0 ? 1 : 0;
}
