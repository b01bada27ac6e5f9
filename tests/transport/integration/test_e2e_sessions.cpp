// The get-mail and send-mail sessions end to end against the real servers of
// scripts/with-test-servers.sh (Postfix delivers into the Maildir that
// Dovecot serves). Without its variables every test skips.
//
// Other tests use the same mailbox at the same time, so each test marks its
// messages with a token, and an incoming rule ignores (neither files nor
// deletes) every message without it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/unitMailCore.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Socket.h"
#include "rules/unitIncomingRulesSupport.h"
#include "shell/unitDialogs.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMail.h"
#include "transport/unitMailSessions.h"
#include "transport/unitSendMailSupport.h"

namespace rp {
namespace {

// An unset variable and one set to an empty value both come back as "", so callers test only
// `.empty()`.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A session host without windows or questions: it records each SessionError text in errors, so a
// test can check whether a session reported a failure. It answers "online" and "go online", gives
// no password and declines every certificate prompt.
struct QuietHost : ISessionHost {
  std::vector<std::string> errors;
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
  void SessionError(const std::string& t) override { errors.push_back(t); }
  void RefreshCurrentMailbox() override {}
  void NewMailArrived(const cNewMail&) override {}
  bool SendUnsentMessages() override { return false; }
  bool IsOffline() override { return false; }
  bool AskGoOnline() override { return true; }
  void OpenNewAccountWindowLater() override {}
  bool AskPOP3Password(const std::string&, std::string&) override { return false; }
  // Declining here leaves the fingerprints that SetUp pins for POP3 and SMTP as the way the
  // server's certificate is accepted in these tests.
  bool AskTrustCertificate(const cCertificatePrompt&) override { return false; }
};

// Forwards one connection to the POP3 server and drops both sides, as a
// server that dies would, when the client first sends "DELE".
class KillingProxy {
 public:
  // Binding to loopback with sin_port left zero lets the kernel pick a free port, which
  // getsockname reads back into port_. The thread starts last, after listen_ and port_ are set,
  // because Run reads both.
  explicit KillingProxy(int upstream_port) : upstream_(upstream_port) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 1);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is set before the join so Run leaves its 100 ms poll loops even if no client ever
  // connected. listen_ is closed only after the join, so the thread never polls a closed
  // descriptor.
  ~KillingProxy() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }
  // killed_ is atomic because the proxy thread writes it while the test thread reads it.
  bool killed() const { return killed_; }

 private:
  // Serves exactly one client: it waits for it, opens a second socket to the upstream port on
  // loopback, then relays bytes both ways until either side closes, a write comes up short, the
  // trigger is seen, or stop_ is set.
  void Run() {
    pollfd lp{listen_, POLLIN, 0};
    // poll returns 0 on timeout, so the loop ends on a ready socket or an error, and also when
    // stop_ is set.
    while (!stop_ && poll(&lp, 1, 100) == 0) {
    }
    if (stop_) return;
    const int client = accept(listen_, nullptr, nullptr);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(upstream_));
    // If the upstream refuses, both sockets close at once and the client sees its connection
    // closed.
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(client);
      close(server);
      return;
    }
    // Every byte the client sent is kept, so a "DELE " split across two reads is still found.
    std::string seen;
    char buf[65536];
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents) {
        const ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        // Commands go in clear before STLS only; this proxy is used
        // without TLS, so the commands can be read.
        seen.append(buf, static_cast<size_t>(n));
        // The chunk holding DELE is not forwarded, and both sockets close without QUIT. A POP3
        // server deletes messages only on QUIT, so every message stays on the server.
        if (seen.find("DELE ") != std::string::npos) {
          killed_ = true;
          break;
        }
        if (write(server, buf, static_cast<size_t>(n)) != n) break;
      }
      if (fds[1].revents) {
        const ssize_t n = read(server, buf, sizeof buf);
        // Server replies pass through unchanged. End of file or an error on the read, or a short
        // write to the client, ends the relay.
        if (n <= 0 || write(client, buf, static_cast<size_t>(n)) != n) break;
      }
    }
    close(client);
    close(server);
  }

  int upstream_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> killed_{false};
};

// Each test builds its own mail core in a fresh temporary home. Its one account "T" points at the
// test servers over STARTTLS for both POP3 and SMTP, with the server's certificate pinned.
class SessionsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("RP_TEST_HOST").empty() || Env("RP_TEST_MAILDIR").empty() ||
        Env("RP_TEST_SERVER_CERT").empty())
      GTEST_SKIP() << "no test mail servers (run through scripts/with-test-servers.sh)";
    std::random_device rd;
    // pid plus a random number below 10^9 (e.g. "e2e4242x123456789"), so parallel processes and
    // repeated runs use different tokens.
    token_ = "e2e" + std::to_string(getpid()) + "x" + std::to_string(rd() % 1000000000);
    home_ = dir_.path() + "/";
    platform::FileSystem& fs = env_.Files();
    fs.CreateDirectory(home_ + "mail");
    fs.CreateDirectory(home_ + "att");
    settings_ = OpenSettingsFiles(fs, home_);
    settings_->MailFolder = home_ + "mail/";
    settings_->AttachmentsFolder = home_ + "att/";
    // Any question the core asks through the dialogs is answered No.
    dialogs_.answer = MsgResult::kNo;
    core_ = std::make_unique<cMailCore>(*settings_, env_, dialogs_, host_);
    core_->Tree().BuildMailTree();
    data_ = &core_->Data();
    sessions_ = &core_->Sessions();
    sessions_->CloseDelayMs = 0;
    // Messages of other tests are neither filed nor deleted.
    cIncomingRule others;
    others.Criteria = token_;
    others.CriteriaType = 3;   // does not contain
    others.CriteriaField = 1;  // subject
    others.ActionType = kInActionIgnore;
    // The rule is in place before the first Fetch, so even the first session leaves other tests'
    // messages alone.
    core_->IncomingRules().AddIncomingRule(others);

    // One certificate file serves both protocols on the same host, so one SHA-256 fingerprint is
    // pinned for both.
    const std::string fp = platform::CertificateFileSha256(Env("RP_TEST_SERVER_CERT"));
    auto& a = *settings_->AccountsFile;
    a.WriteString("T", "name", "Tester");
    a.WriteString("T", "Email", Env("RP_TEST_ADDRESS"));
    a.WriteString("T", "POP3Server", Env("RP_TEST_HOST"));
    a.WriteString("T", "POP3Port", Env("RP_TEST_POP3_PORT"));
    a.WriteString("T", "SMTPServer", Env("RP_TEST_HOST"));
    a.WriteString("T", "SMTPPort", Env("RP_TEST_SMTP_PORT"));
    a.WriteString("T", "UserID", Env("RP_TEST_USER"));
    WriteScrambled(a, "T", "Password", Env("RP_TEST_PASSWORD"));
    a.WriteInteger("T", "POP3Security", kSecurityStartTLS);
    a.WriteInteger("T", "SMTPSecurity", kSecurityStartTLS);
    a.WriteBool("T", "SMTPAuth", true);
    a.WriteString("T", "POP3CertSHA256", fp);
    a.WriteString("T", "SMTPCertSHA256", fp);
  }
  // sessions_ is still null when SetUp skipped, so nothing is fetched then. Otherwise one last
  // fetch with LeaveMailOnServer off removes this test's messages from the server. The ignore rule
  // keeps every other message there.
  void TearDown() override {
    if (!sessions_) return;
    // Leave nothing of this test on the server.
    settings_->AccountsFile->WriteBool("T", "LeaveMailOnServer", false);
    // Clearing the list of fetched unique-ids lets messages left on the server by an earlier fetch
    // be taken again, and so deleted.
    settings_->FetchedUIDList.clear();
    Fetch();
    // The core goes before the temporary home is removed (dir_ is declared first, so it is
    // destroyed last).
    core_.reset();
  }

  std::string Inbox() const { return settings_->MailFolder + "Inbox.rvm"; }
  std::string Unsent() const { return settings_->MailFolder + "Unsent.rvm"; }
  std::string SentItems() const { return settings_->MailFolder + "Sent Items.rvm"; }

  // The message is addressed from and to the test address, so it comes back to the shared mailbox,
  // with the token before the subject so Mine and the ignore rule pick it out. Returns the key
  // that StoreMessage gives for it in Unsent.
  std::string QueueMessage(const std::string& subject,
                           const std::vector<std::string>& attachments) {
    cDA3Message m;
    ResetMessage(m, platform::Now(platform::SystemClock()));
    m.Subject = token_ + " " + subject;
    m.From = "Tester <" + Env("RP_TEST_ADDRESS") + ">";
    m.SendTo = Env("RP_TEST_ADDRESS");
    m.Account = "T";
    m.Read = true;
    m.Body = {"Body of " + subject, "second line"};
    m.Attachments = attachments;
    m.HasAttachments = !attachments.empty();
    return data_->StoreMessage(Unsent(), m, "");
  }
  void SendAll() {
    data_->SendUnsentMessages();
    // Returns only once the send session is neither active nor busy, so Unsent and Sent Items are
    // final when the test reads them.
    pump_.RunUntil([this] { return !sessions_->Active() && !sessions_->Busy(); });
  }
  // Waits until n messages with the token are in the Maildir.
  bool WaitForDelivery(int n) {
    const std::string md = Env("RP_TEST_MAILDIR");
    for (int i = 0; i < 200; ++i) {
      int found = 0;
      for (const char* sub : {"/new", "/cur"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(md + sub, ec)) {
          std::ifstream f(e.path());
          std::string text((std::istreambuf_iterator<char>(f)), {});
          if (text.find(token_) != std::string::npos) ++found;
        }
      }
      if (found >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Returns how much TotalNewMessages grew during this one session. Pending events are processed
  // after the session is gone, so the filing it queued is done before the caller looks at the
  // mailbox.
  int Fetch() {
    const int before = sessions_->TotalNewMessages();
    sessions_->StartGetMail(false, {}, false, true);
    pump_.RunUntil([this] { return sessions_->GetMailSession() == nullptr; });
    pump_.ProcessPendingEvents();
    return sessions_->TotalNewMessages() - before;
  }
  // Messages of this test in a mailbox.
  std::vector<cDA3Message> Mine(const std::string& path) {
    std::vector<cDA3Message> out;
    std::vector<std::string> keys;
    {
      // The block destroys this store before the messages are loaded.
      TQDB e(platform::DefaultFileSystem(), home_ + "work");
      e.SetReadOnly(true);
      e.SetFileName(path);
      e.GetKeys(keys);
      e.SetFileName("");
    }
    for (const std::string& k : keys) {
      cDA3Message m;
      if (data_->LoadMessage(k, path, m, true) && m.Subject.find(token_) != std::string::npos)
        out.push_back(m);
    }
    return out;
  }

  test::TempDir dir_;
  std::string home_, token_;
  platform::SimpleEventLoop pump_;
  // Built from pump_, which is declared before it and so is already constructed.
  const platform::Env env_ = platform::SystemEnv(pump_);
  std::unique_ptr<cSettingsFiles> settings_;
  test::RecordingDialogs dialogs_;
  QuietHost host_;
  std::unique_ptr<cMailCore> core_;
  TQDBDataModule* data_ = nullptr;
  cMailSessions* sessions_ = nullptr;
};

// 50000 bytes from mt19937 with seed 7, the same on every run. The text file has CRLF lines, a
// lone "." and a line starting with a dot. Unescaped, a lone "." would end the SMTP DATA.
TEST_F(SessionsE2E, QueuedMessageIsSentDeliveredAndFetchedWithByteIdenticalAttachments) {
  std::string binary;
  std::mt19937 rnd(7);
  for (int i = 0; i < 50000; ++i) binary += static_cast<char>(rnd());
  test::WriteFileBytes(dir_.file("photo.bin"), binary);
  test::WriteFileBytes(dir_.file("notes.txt"), "line one\r\nline two\r\n.\r\n.leading dot\r\n");
  QueueMessage("round trip", {dir_.file("photo.bin"), dir_.file("notes.txt")});
  SendAll();
  EXPECT_TRUE(host_.errors.empty()) << host_.errors.front();
  EXPECT_EQ(Mine(SentItems()).size(), 1u);
  EXPECT_TRUE(Mine(Unsent()).empty());
  // An ASSERT, because fetching before delivery would find nothing and make the rest meaningless.
  ASSERT_TRUE(WaitForDelivery(1));

  // Only this test's message counts as new; the rule ignores everything else in the mailbox.
  EXPECT_EQ(Fetch(), 1);
  const auto got = Mine(Inbox());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Body.at(0), "Body of round trip");
  ASSERT_EQ(got[0].Attachments.size(), 2u);
  EXPECT_EQ(test::ReadFileBytes(got[0].Attachments[0]), binary);
  EXPECT_EQ(test::ReadFileBytes(got[0].Attachments[1]),
            test::ReadFileBytes(dir_.file("notes.txt")));
}

// With mail left on the server, the second fetch sees the same two messages again and must not
// file them a second time.
TEST_F(SessionsE2E, LeaveOnServerAcrossTwoSessionsFetchesNothingTwice) {
  settings_->AccountsFile->WriteBool("T", "LeaveMailOnServer", true);
  QueueMessage("kept 1", {});
  QueueMessage("kept 2", {});
  SendAll();
  ASSERT_TRUE(WaitForDelivery(2));
  Fetch();
  EXPECT_EQ(Mine(Inbox()).size(), 2u);
  Fetch();
  EXPECT_EQ(Mine(Inbox()).size(), 2u);
  EXPECT_TRUE(host_.errors.empty());
}

TEST_F(SessionsE2E, ServerKilledInTheMiddleOfAFetchLosesNothingAndDuplicatesNothing) {
  for (const char* s : {"k1", "k2", "k3"}) QueueMessage(s, {});
  SendAll();
  ASSERT_TRUE(WaitForDelivery(3));
  {
    // Plain POP3 through a proxy that dies at the first deletion.
    KillingProxy proxy(std::atoi(Env("RP_TEST_POP3_PORT").c_str()));
    settings_->AccountsFile->WriteString("T", "POP3Port", std::to_string(proxy.port()));
    // No TLS, so the proxy can read the commands and find the first DELE.
    settings_->AccountsFile->WriteInteger("T", "POP3Security", kSecurityNone);
    Fetch();
    EXPECT_TRUE(proxy.killed());
  }
  const size_t after_kill = Mine(Inbox()).size();
  // Messages retrieved before the first DELE are already filed locally. The dropped connection
  // must be reported as a session error.
  EXPECT_GE(after_kill, 1u);
  EXPECT_FALSE(host_.errors.empty());

  settings_->AccountsFile->WriteString("T", "POP3Port", Env("RP_TEST_POP3_PORT"));
  settings_->AccountsFile->WriteInteger("T", "POP3Security", kSecurityStartTLS);
  Fetch();
  std::vector<std::string> subjects;
  // Strips the token and its space: "<token> k2" becomes "k2". A message filed twice would show up
  // twice in the sorted list and fail the comparison.
  for (const auto& m : Mine(Inbox())) subjects.push_back(m.Subject.substr(token_.size() + 1));
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"k1", "k2", "k3"}));
}

// A few hundred queued messages sent in one session leave Unsent empty, are
// filed in Sent Items once each and reach the mailbox once each.
TEST_F(SessionsE2E, AQueueOfTwoHundredIsDeliveredOnceAndLeavesUnsentEmpty) {
  // Subjects run from "bulk 1000" to "bulk 1199". They all have the same width, so the string sort
  // matches creation order and equals subjects.
  constexpr int kCount = 200;
  std::vector<std::string> subjects;
  for (int i = 0; i < kCount; ++i) {
    subjects.push_back("bulk " + std::to_string(1000 + i));
    QueueMessage(subjects.back(), {});
  }
  SendAll();
  EXPECT_TRUE(host_.errors.empty()) << host_.errors.front();
  EXPECT_EQ(sessions_->TotalSent(), kCount);
  EXPECT_TRUE(Mine(Unsent()).empty());
  std::vector<std::string> filed;
  for (const auto& m : Mine(SentItems())) filed.push_back(m.Subject.substr(token_.size() + 1));
  std::sort(filed.begin(), filed.end());
  EXPECT_EQ(filed, subjects);

  ASSERT_TRUE(WaitForDelivery(kCount));
  // A second send finds nothing to send.
  SendAll();
  // TotalSent still equals kCount, so the second send added nothing.
  EXPECT_EQ(sessions_->TotalSent(), kCount);
  // Each message reached the mailbox once.
  Fetch();
  std::vector<std::string> fetched;
  for (const auto& m : Mine(Inbox())) fetched.push_back(m.Subject.substr(token_.size() + 1));
  std::sort(fetched.begin(), fetched.end());
  EXPECT_EQ(fetched, subjects);
}

}  // namespace
}  // namespace rp
