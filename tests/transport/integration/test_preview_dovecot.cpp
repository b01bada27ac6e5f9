// The server preview against the private Dovecot of
// scripts/with-test-servers.sh: listing over STLS and implicit TLS, erasing
// and downloading, a connection dropped in the middle of the listing or
// before QUIT, a second client changing the mailbox between the listing and
// the download, the question about an untrusted certificate, and
// `ravenpost-cli preview` as a process. Without the servers every test
// skips.
//
// The preview lists the whole mailbox, so these tests own it: they run under
// the "mailservers" lock like every test of the servers, empty the test
// user's Maildir first and deliver their five messages straight into it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/unitMailCore.h"
#include "platform/Env.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/Socket.h"
#include "shell/unitDialogs.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitQDBDataModule.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempDir.h"
#include "transport/VekPOP3.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitMailSessions.h"
#include "transport/unitPreviewMail.h"

namespace rp {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Host : ISessionHost {
  std::vector<std::string> errors;
  std::vector<cCertificatePrompt> cert_prompts;
  bool trust = false;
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
  bool AskTrustCertificate(const cCertificatePrompt& c) override {
    cert_prompts.push_back(c);
    return trust;
  }
};

struct View : IPreviewMailView {
  std::vector<std::string> statuses, warnings;
  std::vector<cPreviewRow> rows;
  bool begin = false, download = false, closed = false;
  void SetStatus(const std::string& t) override { statuses.push_back(t); }
  void ClearRows() override { rows.clear(); }
  void AddRow(const cPreviewRow& r) override { rows.push_back(r); }
  void RemoveRow(int i) override { rows.erase(rows.begin() + i); }
  void EnableBegin(bool on) override { begin = on; }
  void EnableDownload(bool on) override { download = on; }
  void EnableErase(bool) override {}
  void EnableDisconnect(bool) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void ShowWarning(const std::string& t, const std::string&) override { warnings.push_back(t); }
  void CloseWindow() override { closed = true; }
  std::string Status() const { return statuses.empty() ? "" : statuses.back(); }
};

// Forwards one plain connection to the POP3 server and drops both sides, as
// a server that dies would, when the client sends trigger: what came before
// it in the same write still reaches the server.
class DroppingProxy {
 public:
  DroppingProxy(int upstream_port, std::string trigger)
      : upstream_(upstream_port), trigger_(std::move(trigger)) {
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
  ~DroppingProxy() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }
  bool dropped() const { return dropped_; }

 private:
  void Run() {
    pollfd lp{listen_, POLLIN, 0};
    while (!stop_ && poll(&lp, 1, 100) == 0) {
    }
    if (stop_) return;
    const int client = accept(listen_, nullptr, nullptr);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(upstream_));
    if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(client);
      close(server);
      return;
    }
    char buf[65536];
    while (!stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents) {
        const ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) break;
        const std::string got(buf, static_cast<size_t>(n));
        const size_t at = got.find(trigger_);
        if (at != std::string::npos) {
          if (at > 0) (void)!write(server, got.data(), at);
          // Let the server take in what came before, then drop both sides.
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          dropped_ = true;
          break;
        }
        if (write(server, buf, static_cast<size_t>(n)) != n) break;
      }
      if (fds[1].revents) {
        const ssize_t n = read(server, buf, sizeof buf);
        if (n <= 0 || write(client, buf, static_cast<size_t>(n)) != n) break;
      }
    }
    close(client);
    close(server);
  }

  int upstream_;
  std::string trigger_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropped_{false};
};

class PreviewDovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Env("RP_TEST_HOST").empty() || Env("RP_TEST_MAILDIR").empty() ||
        Env("RP_TEST_SERVER_CERT").empty())
      GTEST_SKIP() << "no test mail servers (run through scripts/with-test-servers.sh)";
    maildir_ = Env("RP_TEST_MAILDIR");
    EmptyMaildir();

    home_ = dir_.path() + "/";
    platform::FileSystem& files = env_.Files();
    files.CreateDirectory(home_ + "mail");
    files.CreateDirectory(home_ + "att");
    settings_ = OpenSettingsFiles(files, home_);
    settings_->MailFolder = home_ + "mail/";
    settings_->AttachmentsFolder = home_ + "att/";
    settings_->OptionsFile->WriteString("Locations", "Mail", home_ + "mail/");
    settings_->OptionsFile->WriteString("Locations", "Attachments", home_ + "att/");
    core_ = std::make_unique<cMailCore>(*settings_, env_, dialogs_, host_);
    core_->Tree().BuildMailTree();
    sessions_ = &core_->Sessions();
    sessions_->CloseDelayMs = 0;

    auto& a = *settings_->AccountsFile;
    a.WriteString("T", "name", "Tester");
    a.WriteString("T", "Email", Env("RP_TEST_ADDRESS"));
    a.WriteString("T", "POP3Server", Env("RP_TEST_HOST"));
    a.WriteString("T", "SMTPServer", Env("RP_TEST_HOST"));
    a.WriteString("T", "UserID", Env("RP_TEST_USER"));
    WriteScrambled(a, "T", "Password", Env("RP_TEST_PASSWORD"));
    UseStls();
    a.WriteString("T", "POP3CertSHA256",
                  platform::CertificateFileSha256(Env("RP_TEST_SERVER_CERT")));
    // Dovecot numbers the files it finds in one look in no set order: each
    // message is seen by a login before the next arrives.
    for (int i = 1; i <= 5; ++i) {
      Deliver(i);
      TVekPOP pop(env_);
      ASSERT_TRUE(SetUpPOP3Client(pop, *settings_, "T"));
      pop.Connect();
      ASSERT_TRUE(pop.Login());
      pop.GetStat();
      ASSERT_EQ(pop.MessageCount(), i);
      pop.Quit();
    }
  }
  void TearDown() override {
    core_.reset();
    if (!maildir_.empty()) EmptyMaildir();
  }

  void UseStls() {
    settings_->AccountsFile->WriteString("T", "POP3Port", Env("RP_TEST_POP3_PORT"));
    settings_->AccountsFile->WriteInteger("T", "POP3Security", kSecurityStartTLS);
  }
  void UsePlain(int port) {
    settings_->AccountsFile->WriteString("T", "POP3Port", std::to_string(port));
    settings_->AccountsFile->WriteInteger("T", "POP3Security", kSecurityNone);
  }

  static std::string Subject(int i) { return "preview message " + std::to_string(i); }

  // Message i, written into the Maildir as the delivery agent would (file
  // names sort in delivery order, owned by the mailbox's owner).
  void Deliver(int i) {
    struct stat st {};
    ASSERT_EQ(stat(maildir_.c_str(), &st), 0);
    char name[96];
    std::snprintf(name, sizeof name, "1800000000.M%03dP%d.rp-preview", i, getpid());
    const std::string path = maildir_ + "/new/" + name;
    std::ofstream f(path, std::ios::binary);
    f << "From: Sender " << i << " <sender" << i << "@example.org>\n"
      << "To: " << Env("RP_TEST_ADDRESS") << "\n"
      << "Subject: " << Subject(i) << "\n"
      << "Date: Sun, 13 Dec 2026 10:0" << i << ":00 +0000\n"
      << "Message-ID: <preview" << i << "@example.org>\n\n"
      << "Body of message " << i << ".\n";
    f.close();
    ASSERT_EQ(chown(path.c_str(), st.st_uid, st.st_gid), 0);
  }
  void EmptyMaildir() {
    for (const char* sub : {"/new", "/cur"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(maildir_ + sub, ec)) fs::remove(e.path(), ec);
    }
  }
  // The subjects of the messages on the server, from the Maildir itself.
  std::vector<std::string> OnServer() const {
    std::vector<std::string> out;
    for (const char* sub : {"/new", "/cur"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(maildir_ + sub, ec)) {
        std::ifstream f(e.path());
        std::string line;
        while (std::getline(f, line))
          if (line.rfind("Subject: ", 0) == 0) out.push_back(line.substr(9));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Inbox() {
    std::vector<std::string> out;
    const std::string path = settings_->MailFolder + "Inbox.rvm";
    if (!env_.Files().Exists(path)) return out;
    TQDB e(env_.Files(), home_ + "work");
    e.SetReadOnly(true);
    e.SetFileName(path);
    ForEachMessageHeader(env_.Files(), e, [&](const std::string&, const cDA3Message& m) {
      out.push_back(m.Subject);
    });
    e.SetFileName("");
    std::sort(out.begin(), out.end());
    return out;
  }
  void RunSessions() {
    auto* s = sessions_;
    pump_.RunUntil([s] { return s->GetMailSession() == nullptr; });
    pump_.ProcessPendingEvents();
  }
  // Another client deletes the message with that subject and quits.
  void SecondClientDeletes(const std::string& subject) {
    TVekPOP pop(env_);
    ASSERT_TRUE(SetUpPOP3Client(pop, *settings_, "T"));
    pop.Connect();
    ASSERT_TRUE(pop.Login());
    pop.GetStat();
    for (int i = 1; i <= pop.MessageCount(); ++i) {
      std::unique_ptr<TVekMsg> m = pop.RetrieveHeaders(i);
      ASSERT_TRUE(m);
      if (m->Subject == subject) pop.DeleteMessage(i);
    }
    pop.Quit();
    ASSERT_FALSE(pop.Failed());
  }
  std::vector<std::string> RowSubjects(const View& v) const {
    std::vector<std::string> out;
    for (const auto& r : v.rows) out.push_back(r.Subject);
    return out;
  }

  test::TempDir dir_;
  std::string home_, maildir_;
  platform::SimpleEventLoop pump_;
  const platform::Env env_ = platform::SystemEnv(pump_);
  std::unique_ptr<cSettingsFiles> settings_;
  test::RecordingDialogs dialogs_;
  Host host_;
  std::unique_ptr<cMailCore> core_;
  cMailSessions* sessions_ = nullptr;
};

const std::vector<std::string> kAllFive = {"preview message 1", "preview message 2",
                                           "preview message 3", "preview message 4",
                                           "preview message 5"};

// Listing over STLS and over implicit TLS: the five rows in server order,
// each with its unique-id, and the connection encrypted.
TEST_F(PreviewDovecot, ListsOverStlsAndImplicitTls) {
  struct Case {
    const char* what;
    std::string port;
    int security;
  };
  for (const Case& c : {Case{"STLS", Env("RP_TEST_POP3_PORT"), kSecurityStartTLS},
                        Case{"implicit TLS", Env("RP_TEST_POP3S_PORT"), kSecurityTLS}}) {
    settings_->AccountsFile->WriteString("T", "POP3Port", c.port);
    settings_->AccountsFile->WriteInteger("T", "POP3Security", c.security);
    View view;
    cPreviewMailLogic logic(view, *sessions_);
    logic.Begin("T");
    EXPECT_EQ(view.Status(), "5 headers retrieved.") << c.what;
    EXPECT_EQ(RowSubjects(view), kAllFive) << c.what;
    ASSERT_EQ(view.rows.size(), 5u);
    EXPECT_EQ(view.rows[0].From, "Sender 1 <sender1@example.org>") << c.what;
    EXPECT_EQ(view.rows[0].To, Env("RP_TEST_ADDRESS")) << c.what;
    for (const auto& r : view.rows) EXPECT_FALSE(r.UID.empty()) << c.what;
    logic.Disconnect();
    EXPECT_EQ(view.Status(), "Disconnected.") << c.what;
  }
  EXPECT_TRUE(host_.cert_prompts.empty());
}

// Erasing rows 2 and 4 of five, then downloading list rows 1 and 3: the
// original messages 1 and 5 arrive, and the server keeps message 3 alone.
TEST_F(PreviewDovecot, EraseTwoAndFourThenDownloadOneAndThreeBringsOneAndFive) {
  View view;
  cPreviewMailLogic logic(view, *sessions_);
  logic.Begin("T");
  ASSERT_EQ(RowSubjects(view), kAllFive);
  logic.SetChecked(1, true);
  logic.SetChecked(3, true);
  logic.EraseMarked();
  EXPECT_EQ(view.Status(), "Done deleting messages.");
  EXPECT_EQ(OnServer().size(), 5u);  // nothing deleted before QUIT
  logic.SetChecked(0, true);
  logic.SetChecked(2, true);
  logic.DownloadSelected();
  EXPECT_TRUE(view.closed);
  RunSessions();
  EXPECT_TRUE(host_.errors.empty()) << host_.errors.front();
  EXPECT_EQ(Inbox(), (std::vector<std::string>{"preview message 1", "preview message 5"}));
  EXPECT_EQ(OnServer(), std::vector<std::string>{"preview message 3"});
}

// The connection dies in the middle of the listing: the rows so far stay,
// the status says where and why, and "&Begin" works again.
TEST_F(PreviewDovecot, ConnectionKilledInTheMiddleOfTheListingKeepsTheRowsSoFar) {
  DroppingProxy proxy(std::atoi(Env("RP_TEST_POP3_PORT").c_str()), "TOP 3 ");
  UsePlain(proxy.port());
  View view;
  cPreviewMailLogic logic(view, *sessions_);
  logic.Begin("T");
  EXPECT_TRUE(proxy.dropped());
  EXPECT_EQ(RowSubjects(view),
            (std::vector<std::string>{"preview message 1", "preview message 2"}));
  EXPECT_NE(view.Status().find("The listing stopped at message #3"), std::string::npos)
      << view.Status();
  EXPECT_TRUE(view.begin);
  EXPECT_FALSE(view.download);
  UseStls();
  logic.Begin("T");
  EXPECT_EQ(RowSubjects(view), kAllFive);
}

// The DELEs reach the server but the connection drops before QUIT: the
// server deletes nothing, the user is told so, and every row comes back.
TEST_F(PreviewDovecot, ConnectionDroppedBeforeQuitDeletesNothing) {
  {
    DroppingProxy proxy(std::atoi(Env("RP_TEST_POP3_PORT").c_str()), "QUIT");
    UsePlain(proxy.port());
    View view;
    cPreviewMailLogic logic(view, *sessions_);
    logic.Begin("T");
    ASSERT_EQ(view.rows.size(), 5u);
    logic.SetChecked(1, true);
    logic.SetChecked(3, true);
    logic.EraseMarked();
    logic.Disconnect();
    EXPECT_TRUE(proxy.dropped());
    EXPECT_EQ(view.Status(), "The server did not confirm the deletion: no message was deleted.");
  }
  EXPECT_EQ(OnServer(), kAllFive);
  UseStls();
  View view;
  cPreviewMailLogic logic(view, *sessions_);
  logic.Begin("T");
  EXPECT_EQ(RowSubjects(view), kAllFive);
}

// A second client deletes message 1 between the listing and the download:
// the ticked messages (listed as 2 and 4, now numbered 1 and 3) arrive, and
// no other message is fetched.
TEST_F(PreviewDovecot, SecondClientDeletingMessageOneStillBringsTheChosenMessages) {
  View view;
  cPreviewMailLogic logic(view, *sessions_);
  logic.Begin("T");
  ASSERT_EQ(RowSubjects(view), kAllFive);
  logic.SetChecked(1, true);
  logic.SetChecked(3, true);
  SecondClientDeletes("preview message 1");
  logic.DownloadSelected();
  RunSessions();
  EXPECT_TRUE(host_.errors.empty()) << host_.errors.front();
  EXPECT_EQ(Inbox(), (std::vector<std::string>{"preview message 2", "preview message 4"}));
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"preview message 3", "preview message 5"}));
}

// A certificate that does not verify is put to the user: refused, nothing
// is listed; trusted, its fingerprint is kept for the account and the
// listing goes on.
TEST_F(PreviewDovecot, UntrustedCertificateIsAskedAbout) {
  struct Case {
    bool trust;
    const char* status;
    size_t rows;
  };
  for (const Case& c : {Case{false, "Cannot create connection to server", 0},
                        Case{true, "5 headers retrieved.", 5}}) {
    settings_->AccountsFile->DeleteKey("T", "POP3CertSHA256");
    // Each answer is remembered for the run: a new run for each case.
    core_ = std::make_unique<cMailCore>(*settings_, env_, dialogs_, host_);
    sessions_ = &core_->Sessions();
    host_.trust = c.trust;
    host_.cert_prompts.clear();
    View view;
    cPreviewMailLogic logic(view, *sessions_);
    logic.Begin("T");
    ASSERT_EQ(host_.cert_prompts.size(), 1u) << c.trust;
    EXPECT_EQ(host_.cert_prompts[0].Account, "T");
    EXPECT_EQ(view.Status(), c.status) << c.trust;
    EXPECT_EQ(view.rows.size(), c.rows) << c.trust;
    const std::string kept = settings_->AccountsFile->ReadString("T", "POP3CertSHA256", "");
    EXPECT_EQ(kept.empty(), !c.trust) << kept;
    logic.Disconnect();
  }
}

// --- ravenpost-cli preview as a process --------------------------------------------

struct CliRun {
  int status = -1;
  std::string out, err;
};

class PreviewCliDovecot : public PreviewDovecot {
 protected:
  CliRun Cli(const std::string& args) {
    const std::string err_file = dir_.path() + "/stderr.txt";
    const std::string cmd =
        std::string(RP_CLI) + " --home '" + home_ + "' " + args + " 2>'" + err_file + "'";
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(err_file);
    r.err.assign(std::istreambuf_iterator<char>(f), {});
    return r;
  }
  // The unique-id of each listed subject.
  std::map<std::string, std::string> ListedUIDs(const std::string& listing) {
    std::map<std::string, std::string> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      std::string field;
      while (std::getline(fields, field, '\t')) f.push_back(field);
      if (f.size() >= 5) out[f[4]] = f[1];
    }
    return out;
  }
};

// `preview --fetch` after a second client deleted message 1: the chosen
// unique-ids arrive; a unique-id that is gone exits 2 and fetches nothing;
// `--delete` with one unknown unique-id deletes nothing.
TEST_F(PreviewCliDovecot, FetchByUniqueIdAfterASecondClientAndDeleteWithAnUnknownOne) {
  core_.reset();  // the process is the only user of the home folder
  CliRun list = Cli("preview --account T");
  ASSERT_EQ(list.status, 0) << list.err;
  std::map<std::string, std::string> uids = ListedUIDs(list.out);
  ASSERT_EQ(uids.size(), 5u) << list.out;

  SecondClientDeletes("preview message 1");
  CliRun gone = Cli("preview --account T --fetch " + uids["preview message 1"]);
  EXPECT_EQ(gone.status, 2);
  EXPECT_NE(gone.err.find("not found: " + uids["preview message 1"]), std::string::npos)
      << gone.err;

  CliRun fetch = Cli("preview --account T --fetch " + uids["preview message 2"] + " " +
                     uids["preview message 4"]);
  EXPECT_EQ(fetch.status, 0) << fetch.err;
  EXPECT_EQ(fetch.out, "2\n");
  EXPECT_EQ(Inbox(), (std::vector<std::string>{"preview message 2", "preview message 4"}));
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"preview message 3", "preview message 5"}));

  CliRun del = Cli("preview --account T --delete " + uids["preview message 3"] + " no-such-uid");
  EXPECT_EQ(del.status, 2);
  EXPECT_NE(del.err.find("not found: no-such-uid"), std::string::npos) << del.err;
  EXPECT_EQ(OnServer(), (std::vector<std::string>{"preview message 3", "preview message 5"}));
}

}  // namespace
}  // namespace rp
