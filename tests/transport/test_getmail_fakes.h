// Stateful fake POP3 and SMTP servers behind the socket seam, and a session
// fixture on an in-memory file system, for the get-mail and send-mail
// session tests.
//
// The servers keep their state across connections (a maildrop whose
// deletions take effect at QUIT, a list of delivered messages), so a test
// can run two sessions and see what the second one finds. Faults: a POP3
// server that is killed (or falls silent) when a given message is asked
// for, refused verbs, a missing UIDL capability; an SMTP server that refuses
// a recipient, is killed during a message's DATA or never answers its end.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/unitMailCore.h"
#include "mime/vek_util.h"
#include "platform/EventPump.h"
#include "platform/MemFileSystem.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitUtils.h"
#include "store/QDB.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/SampleMessage.h"
#include "tests/support/TestEnv.h"
#include "transport/unitGetMail.h"
#include "transport/unitLoggingSupport.h"
#include "transport/unitMailSessions.h"
#include "transport/unitSendMail.h"
#include "transport/unitSessionHost.h"

namespace rp::test {

// --- Servers ---------------------------------------------------------------------

struct FakePopServer {
  struct Msg {
    std::string uid, text;
  };
  std::vector<Msg> maildrop;
  std::string user = "ann", password = "secret";
  bool capa_uidl = true;
  bool uidl_list = true;                  // answers "UIDL" without a number with the whole list
  bool pipelining = false;                // announces PIPELINING
  int kill_at_retr = 0;                   // message number whose RETR kills the server (0: never)
  std::set<std::string> refuse;           // verbs answered with -ERR
  std::map<std::string, int> refuse_nth;  // verb -> its n-th use (1-based) answered with -ERR
  std::vector<std::string> commands;      // every command line received, without CR LF
  int retrieved = 0, quits = 0, connections = 0;
  std::string cert_sha;           // when set, STLS/implicit TLS presents this certificate
  std::function<void()> on_quit;  // runs when QUIT arrives, before deletions happen
  bool greets = true;             // false: accepts the connection and says nothing
  int stall_at_retr = 0;          // message number whose RETR is never answered (0: never)
  int read_timeout_ms = 0;        // the client's reply time-out at its last connection

  void Add(const std::string& uid, const std::string& text) { maildrop.push_back({uid, text}); }
  int Count(const std::string& verb) const {
    int n = 0;
    for (const auto& c : commands)
      if (StartsWith(UpperAscii(c), verb)) ++n;
    return n;
  }
};

struct FakeSmtpServer {
  struct Delivery {
    std::string from;
    std::vector<std::string> rcpts;
    std::string data;
  };
  std::vector<Delivery> delivered;
  std::set<std::string> refuse_rcpt;  // addresses answered with 550
  int kill_at_data = 0;               // the n-th DATA (1-based, over the server's life) kills it
  int datas = 0, connections = 0;
  std::vector<std::string> commands;
  bool stall_after_data = false;  // the final "." of a message is never answered
  // The n-th accepted message (1-based, over the server's life) has its "."
  // answered 250, and then the connection drops.
  int drop_after_data = 0;
  int refuse_rset = 0;  // the n-th RSET (1-based, over the server's life) is answered 500
  int rsets = 0;
  int read_timeout_ms = 0;     // the client's reply time-out at its last connection
  std::string cert_sha;        // when set, implicit TLS presents this certificate
  std::string user, password;  // when set, AUTH PLAIN must carry them
};

// The certificate the fake servers present, as the socket records a
// rejected one.
inline platform::CertificateInfo FakeCertificate(const std::string& sha) {
  return {sha,
          "/CN=mail.test",
          "/CN=mail.test",
          "2026-01-01 00:00 UTC",
          "2027-01-01 00:00 UTC",
          "self-signed certificate"};
}

// One connection to one of the servers.
class FakeServerSocket : public platform::Socket {
 public:
  // pump: run while the socket waits, as the real socket does.
  FakeServerSocket(std::map<std::string, FakePopServer*>* pops,
                   std::map<std::string, FakeSmtpServer*>* smtps, platform::EventPump& pump)
      : pops_(pops), smtps_(smtps), pump_(pump) {}

  void Connect(const std::string& host, int port) override {
    const bool smtp_port = port == 25 || port == 465 || port == 587;
    if (pops_->count(host) && !(smtp_port && smtps_->count(host))) {
      pop_ = (*pops_)[host];
      ++pop_->connections;
      pop_->read_timeout_ms = read_timeout_ms_;
      out_ = pop_->greets ? "+OK fake POP3 ready\r\n" : "";
    } else if (smtps_->count(host)) {
      smtp_ = (*smtps_)[host];
      ++smtp_->connections;
      smtp_->read_timeout_ms = read_timeout_ms_;
      out_ = "220 fake ESMTP\r\n";
    } else {
      throw platform::SocketError(platform::kSocketHostNotFound, "Host not found: " + host);
    }
    open_ = true;
  }
  void StartTls(const platform::TlsOptions& o) override {
    const std::string sha = pop_ ? pop_->cert_sha : smtp_ ? smtp_->cert_sha : "";
    if (sha.empty())
      throw platform::SocketError(platform::kSocketTlsHandshakeFailed, "no TLS here");
    if (o.pinned_sha256 != sha) {
      closed_ = true;
      platform::SetLastRejectedCertificate(FakeCertificate(sha));
      throw platform::SocketError(platform::kSocketTlsCertificateRejected,
                                  "The certificate of " + o.verify_host +
                                      " was rejected: self-signed certificate (SHA-256 " + sha +
                                      ").");
    }
    tls_ = true;
  }
  bool IsTls() const override { return tls_; }
  bool IsOpen() const override { return open_; }
  bool PeerClosed() const override { return closed_ && out_.empty(); }
  bool ConnectedToLoopback() const override { return true; }
  bool WaitForData(int) override {
    if (!out_.empty() || closed_) return true;
    // A silent server: the real socket lets events run while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pump_.ProcessPendingEvents();
    return false;
  }
  std::string Read(size_t max) override {
    std::string s = out_.substr(0, max);
    out_.erase(0, s.size());
    return s;
  }
  void Write(std::string_view bytes) override {
    if (closed_) throw platform::SocketError(platform::kSocketConnectionReset, "Connection reset");
    in_ += bytes;
    size_t eol;
    while (!closed_ && (eol = in_.find("\r\n")) != std::string::npos) {
      std::string line = in_.substr(0, eol);
      in_.erase(0, eol + 2);
      if (pop_)
        PopLine(line);
      else
        SmtpLine(line);
    }
  }
  void Close() override { open_ = false; }
  void SetTimeouts(int, int read_ms, int) override { read_timeout_ms_ = read_ms; }
  std::string LocalHostName() override { return "client.test"; }

 private:
  void Kill() {
    closed_ = true;
    deleted_.clear();
  }
  void PopLine(const std::string& line) {
    FakePopServer& s = *pop_;
    s.commands.push_back(line);
    const std::string verb = UpperAscii(line.substr(0, line.find(' ')));
    const std::string arg =
        line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    const int n = std::atoi(arg.c_str());
    const bool valid = n >= 1 && n <= static_cast<int>(s.maildrop.size()) && !deleted_.count(n);
    if (s.refuse.count(verb) || (s.refuse_nth.count(verb) && s.refuse_nth[verb] == s.Count(verb))) {
      out_ += "-ERR refused\r\n";
      return;
    }
    if (verb == "CAPA") {
      out_ += "+OK\r\nUSER\r\nTOP\r\n";
      if (s.capa_uidl) out_ += "UIDL\r\n";
      if (s.pipelining) out_ += "PIPELINING\r\n";
      out_ += ".\r\n";
    } else if (verb == "USER") {
      user_ok_ = arg == s.user;
      out_ += "+OK\r\n";
    } else if (verb == "PASS") {
      out_ += user_ok_ && arg == s.password ? "+OK logged in\r\n" : "-ERR auth failed\r\n";
    } else if (verb == "STAT") {
      out_ += "+OK " + std::to_string(s.maildrop.size() - deleted_.size()) + " 0\r\n";
    } else if (verb == "LIST" && valid) {
      out_ += "+OK " + arg + " " + std::to_string(s.maildrop[n - 1].text.size()) + "\r\n";
    } else if (verb == "UIDL" && arg.empty() && s.capa_uidl && s.uidl_list) {
      out_ += "+OK\r\n";
      for (size_t i = 0; i < s.maildrop.size(); ++i)
        if (!deleted_.count(static_cast<int>(i + 1)))
          out_ += std::to_string(i + 1) + " " + s.maildrop[i].uid + "\r\n";
      out_ += ".\r\n";
    } else if (verb == "UIDL" && valid && s.capa_uidl) {
      out_ += "+OK " + arg + " " + s.maildrop[n - 1].uid + "\r\n";
    } else if ((verb == "RETR" || verb == "TOP") && valid) {
      if (verb == "RETR" && n == s.kill_at_retr) {
        Kill();
        return;
      }
      if (verb == "RETR" && n == s.stall_at_retr) return;
      ++s.retrieved;
      out_ += "+OK\r\n";
      for (const std::string& l : SplitLines(s.maildrop[n - 1].text))
        out_ += (StartsWith(l, ".") ? "." : "") + l + "\r\n";
      out_ += ".\r\n";
    } else if (verb == "DELE" && valid) {
      deleted_.insert(n);
      out_ += "+OK deleted\r\n";
    } else if (verb == "QUIT") {
      ++s.quits;
      if (s.on_quit) s.on_quit();
      std::vector<FakePopServer::Msg> keep;
      for (size_t i = 0; i < s.maildrop.size(); ++i)
        if (!deleted_.count(static_cast<int>(i + 1))) keep.push_back(s.maildrop[i]);
      s.maildrop = keep;
      deleted_.clear();
      out_ += "+OK bye\r\n";
      closed_ = true;
    } else if (verb == "NOOP" || verb == "RSET") {
      out_ += "+OK\r\n";
    } else {
      out_ += "-ERR no\r\n";
    }
  }
  void SmtpLine(const std::string& line) {
    FakeSmtpServer& s = *smtp_;
    if (in_data_) {
      if (line == "." && s.stall_after_data) {
        in_data_ = false;
        return;
      }
      if (line == ".") {
        in_data_ = false;
        s.delivered.push_back(cur_);
        cur_ = {};
        out_ += "250 queued\r\n";
        if (static_cast<int>(s.delivered.size()) == s.drop_after_data) Kill();
      } else {
        cur_.data += (StartsWith(line, "..") ? line.substr(1) : line) + "\r\n";
      }
      return;
    }
    s.commands.push_back(line);
    const std::string up = UpperAscii(line);
    if (StartsWith(up, "EHLO")) {
      out_ += "250-fake\r\n250-8BITMIME\r\n";
      if (!s.user.empty()) out_ += "250-AUTH PLAIN\r\n";
      out_ += "250 SIZE 100000000\r\n";
    } else if (StartsWith(up, "AUTH PLAIN ")) {
      const std::string want = std::string(1, '\0') + s.user + std::string(1, '\0') + s.password;
      out_ +=
          DecodeBase64(line.substr(11)) == want ? "235 ok\r\n" : "535 authentication failed\r\n";
    } else if (StartsWith(up, "HELO")) {
      out_ += "250 fake\r\n";
    } else if (StartsWith(up, "MAIL FROM:")) {
      cur_ = {};
      cur_.from = line.substr(10);
      out_ += "250 ok\r\n";
    } else if (StartsWith(up, "RCPT TO:")) {
      std::string a = line.substr(8);
      if (!a.empty() && a.front() == '<') a = a.substr(1, a.size() - 2);
      if (s.refuse_rcpt.count(a)) {
        out_ += "550 no such user\r\n";
      } else {
        cur_.rcpts.push_back(a);
        out_ += "250 ok\r\n";
      }
    } else if (up == "DATA") {
      ++s.datas;
      if (s.datas == s.kill_at_data) {
        Kill();
        return;
      }
      in_data_ = true;
      out_ += "354 go on\r\n";
    } else if (up == "RSET" && ++s.rsets == s.refuse_rset) {
      out_ += "500 5.5.1 RSET not now\r\n";
    } else if (up == "RSET" || up == "NOOP") {
      out_ += "250 ok\r\n";
    } else if (up == "QUIT") {
      out_ += "221 bye\r\n";
      closed_ = true;
    } else {
      out_ += "502 unknown\r\n";
    }
  }

  std::map<std::string, FakePopServer*>* pops_;
  std::map<std::string, FakeSmtpServer*>* smtps_;
  platform::EventPump& pump_;
  FakePopServer* pop_ = nullptr;
  FakeSmtpServer* smtp_ = nullptr;
  std::string in_, out_;
  bool tls_ = false, open_ = false, closed_ = false, user_ok_ = false, in_data_ = false;
  int read_timeout_ms_ = 0;
  std::set<int> deleted_;
  FakeSmtpServer::Delivery cur_;
};

// --- Host and views --------------------------------------------------------------

struct RecordingView : IGetMailView, ISendMailView {
  std::vector<std::string> calls;
  std::vector<std::string> errors;
  std::string operation, status, account, number;
  bool shown = false, closed = false, error_list = false, errors_enabled = false, finished = false;
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }
  void FocusWindow() override {}
  void SetAccountName(const std::string& t) override { account = t; }
  void SetConnectionStatus(const std::string& t) override { status = t; }
  void SetOperation(const std::string& t) override {
    operation = t;
    calls.push_back(t);
  }
  void ShowProgress(bool) override {}
  void SetProgress(int) override {}
  void AddError(const std::string& t) override { errors.push_back(t); }
  void EnableErrorsButton(bool e) override { errors_enabled = e; }
  void ShowErrorList() override { error_list = true; }
  void Repaint() override {}
  void CloseWindow() override { closed = true; }
  void SetFinished(bool f) override { finished = f; }
  void SetSummary(const std::string&, const std::string&) override {}
  void SetMessageNumber(const std::string& t) override { number = t; }
};

// Forwards to a view the test keeps (the session owns the forwarder).
template <class I>
struct ViewProxy : I {
  explicit ViewProxy(RecordingView* v) : v_(v) {}
  void ShowWindow() override { v_->ShowWindow(); }
  void HideWindow() override { v_->HideWindow(); }
  void FocusWindow() override {}
  void SetAccountName(const std::string& t) override { v_->SetAccountName(t); }
  void SetConnectionStatus(const std::string& t) override { v_->SetConnectionStatus(t); }
  void SetOperation(const std::string& t) override { v_->SetOperation(t); }
  void ShowProgress(bool b) override { v_->ShowProgress(b); }
  void SetProgress(int p) override { v_->SetProgress(p); }
  void AddError(const std::string& t) override { v_->AddError(t); }
  void EnableErrorsButton(bool e) override { v_->EnableErrorsButton(e); }
  void ShowErrorList() override { v_->ShowErrorList(); }
  void Repaint() override {}
  void CloseWindow() override { v_->CloseWindow(); }
  void SetFinished(bool f) override { v_->SetFinished(f); }

 protected:
  RecordingView* v_;
};
struct GetMailProxy : ViewProxy<IGetMailView> {
  using ViewProxy::ViewProxy;
  void SetSummary(const std::string& a, const std::string& b) override { v_->SetSummary(a, b); }
};
struct SendMailProxy : ViewProxy<ISendMailView> {
  using ViewProxy::ViewProxy;
  void SetMessageNumber(const std::string& t) override { v_->SetMessageNumber(t); }
};

struct RecordingHost : ISessionHost {
  bool windows = false;  // hand out views
  bool trust_answer = false;
  bool offline = false, go_online = true;
  std::string typed_password;  // answer of the POP3 password prompt ("" = Cancel)
  // Answers of the prompt after a refused password, in order ("" or none
  // left: Cancel), and whether "Remember" is ticked.
  std::deque<std::string> retyped;
  bool remember = false;
  std::vector<std::string> refused_prompts;  // "account|reply"
  std::vector<cCertificatePrompt> cert_prompts;
  // Runs while the certificate question is open (a modal question lets
  // events run).
  std::function<void()> while_asking;
  std::vector<std::string> errors, sounds, status, marked, changed;
  std::vector<std::unique_ptr<RecordingView>> views;
  int refreshes = 0, new_mail = 0, window_list = 0, send_unsent_calls = 0;
  std::vector<cNewMail> arrived;  // every NewMailArrived, in order
  std::function<bool()> send_unsent;

  std::unique_ptr<IGetMailView> CreateGetMailView(ISessionWindowEvents&) override {
    if (!windows) return nullptr;
    views.push_back(std::make_unique<RecordingView>());
    return std::make_unique<GetMailProxy>(views.back().get());
  }
  std::unique_ptr<ISendMailView> CreateSendMailView(ISessionWindowEvents&) override {
    if (!windows) return nullptr;
    views.push_back(std::make_unique<RecordingView>());
    return std::make_unique<SendMailProxy>(views.back().get());
  }
  void AddToWindowList(const void*, const std::string&) override { ++window_list; }
  void RemoveFromWindowList(const void*) override { --window_list; }
  void SetStatusPanel(int, const std::string& t) override { status.push_back(t); }
  void SetTrayIcon(TTrayState, const std::string&) override {}
  void PlayEventSound(const std::string& key) override { sounds.push_back(key); }
  void MarkMailboxNew(const std::string& p) override { marked.push_back(p); }
  void MailboxChanged(const std::string& p) override { changed.push_back(p); }
  void SessionError(const std::string& t) override { errors.push_back(t); }
  void RefreshCurrentMailbox() override { ++refreshes; }
  void NewMailArrived(const cNewMail& m) override {
    new_mail += m.Count;
    arrived.push_back(m);
  }
  bool SendUnsentMessages() override {
    ++send_unsent_calls;
    return send_unsent ? send_unsent() : false;
  }
  bool IsOffline() override { return offline; }
  bool AskGoOnline() override { return go_online; }
  void OpenNewAccountWindowLater() override {}
  bool AskPOP3Password(const std::string&, std::string& pw) override {
    pw = typed_password;
    return !pw.empty();
  }
  bool AskRefusedPOP3Password(const std::string& account, const std::string& reply, std::string& pw,
                              bool& keep) override {
    refused_prompts.push_back(account + "|" + reply);
    if (retyped.empty()) return false;
    pw = retyped.front();
    retyped.pop_front();
    keep = remember;
    return !pw.empty();
  }
  bool AskTrustCertificate(const cCertificatePrompt& c) override {
    cert_prompts.push_back(c);
    if (while_asking) while_asking();
    return trust_answer;
  }
};

// --- Fixture ---------------------------------------------------------------------

// A home folder with a mail folder in memory, an account "Work" on the fake
// servers "pop.test" and "smtp.test", and the mail subsystems of a run
// (cMailCore) reporting to host.
struct SessionWorld {
  TestEnv t;  // sockets connect to the fake servers below
  platform::MemFileSystem& fs = t.fs;
  platform::SimpleEventLoop& pump = t.pump;
  std::map<std::string, FakePopServer*> pops;
  std::map<std::string, FakeSmtpServer*> smtps;
  FakePopServer pop;
  FakeSmtpServer smtp;
  std::unique_ptr<cSettingsFiles> settings;
  RecordingDialogs dialogs;
  RecordingHost host;
  std::unique_ptr<cMailCore> core;
  // Shortcuts into core, set whenever it is made.
  cMailTree* tree = nullptr;
  TQDBDataModule* data = nullptr;
  cIncomingRules* in_rules = nullptr;
  cOutgoingRules* out_rules = nullptr;
  cMailSessions* sessions = nullptr;

  static constexpr const char* kHome = "/home/";
  static constexpr const char* kMailDir = "/home/mail/";
  static constexpr const char* kAttach = "/home/att/";

  SessionWorld() {
    fs.CreateDirectory("/home");
    fs.CreateDirectory("/home/mail");
    fs.CreateDirectory("/home/att");
    pops["pop.test"] = &pop;
    smtps["smtp.test"] = &smtp;
    t.sockets = [this] { return std::make_unique<FakeServerSocket>(&pops, &smtps, pump); };
    Reopen();
    AddAccount("Work", "pop.test", "smtp.test");
  }
  ~SessionWorld() { core.reset(); }

  // (Re)opens the settings and everything on top, as a new run would.
  void Reopen() {
    core.reset();
    settings = OpenSettingsFiles(fs, kHome);
    settings->MailFolder = kMailDir;
    settings->AttachmentsFolder = kAttach;
    ReportTo(*host_);
  }
  // Makes the mail subsystems anew over the same settings, their sessions
  // reporting to h (which must outlive them).
  void ReportTo(ISessionHost& h) {
    host_ = &h;
    core.reset();
    core = std::make_unique<cMailCore>(*settings, t.env, dialogs, h);
    core->Tree().BuildMailTree();
    core->Sessions().CloseDelayMs = 5;
    tree = &core->Tree();
    data = &core->Data();
    in_rules = &core->IncomingRules();
    out_rules = &core->OutgoingRules();
    sessions = &core->Sessions();
  }

  void AddAccount(const std::string& name, const std::string& pop_host,
                  const std::string& smtp_host, bool keep = false) {
    auto& a = *settings->AccountsFile;
    a.WriteString(name, "name", "Ann");
    a.WriteString(name, "Email", "ann@example.org");
    a.WriteString(name, "POP3Server", pop_host);
    a.WriteString(name, "SMTPServer", smtp_host);
    a.WriteString(name, "UserID", "ann");
    WriteScrambled(a, name, "Password", "secret");
    a.WriteBool(name, "LeaveMailOnServer", keep);
  }

  std::string Inbox() const { return std::string(kMailDir) + "Inbox.rvm"; }
  std::string Unsent() const { return std::string(kMailDir) + "Unsent.rvm"; }
  std::string SentItems() const { return std::string(kMailDir) + "Sent Items.rvm"; }

  // Runs one get-mail session to its end.
  void Fetch(const std::vector<cGetMailAccount>& accounts = {}, bool background = true) {
    auto* s = sessions;
    s->StartGetMail(true, accounts, false, background);
    s->GetMailSession()->EmptyMailboxPauseMs = 0;
    pump.RunUntil([s] { return s->GetMailSession() == nullptr; });
    pump.ProcessPendingEvents();
  }
  // Runs every send window to its end (or until it waits with errors).
  void RunSends() {
    auto* s = sessions;
    pump.RunUntil([s] { return !s->Busy(); });
  }

  // The subjects of a mailbox, in storage order.
  std::vector<std::string> Subjects(const std::string& path) {
    std::vector<std::string> out;
    TQDB e(fs, std::string(kHome) + "work");
    e.SetReadOnly(true);
    e.SetFileName(path);
    ForEachMessageHeader(
        fs, e, [&](const std::string&, const cDA3Message& m) { out.push_back(m.Subject); });
    e.SetFileName("");
    return out;
  }
  // The first message of path with that subject, with its lists.
  cDA3Message Find(const std::string& path, const std::string& subject) {
    for (const std::string& k : Keys(path)) {
      cDA3Message m;
      if (data->LoadMessage(k, path, m, true) && m.Subject == subject) return m;
    }
    return {};
  }
  std::vector<std::string> Keys(const std::string& path) {
    std::vector<std::string> keys;
    TQDB e(fs, std::string(kHome) + "work");
    e.SetReadOnly(true);
    e.SetFileName(path);
    e.GetKeys(keys);
    e.SetFileName("");
    return keys;
  }
  // An empty mailbox file at path, and the tree read again.
  void MakeMailbox(const std::string& path) {
    TQDB e(fs, std::string(kHome) + "work");
    e.SetFileName(path);
    e.SetFileName("");
    tree->BuildMailTree();
  }
  std::string UIDFile() {
    return fs.Exists("/home/popUIDL.dat") ? platform::ReadFile(fs, "/home/popUIDL.dat") : "";
  }

 private:
  ISessionHost* host_ = &host;
};

inline std::string Mail(const std::string& subject, const std::string& body = "Hello.",
                        const std::string& extra_headers = "") {
  return "From: Bob <bob@example.org>\r\nTo: ann@example.org\r\nSubject: " + subject +
         "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@x>\r\n" +
         extra_headers + "\r\n" + body + "\r\n";
}

inline std::string MailWithAttachment(const std::string& subject, const std::string& name,
                                      const std::string& base64) {
  return "From: Bob <bob@example.org>\r\nTo: ann@example.org\r\nSubject: " + subject +
         "\r\nDate: Sat, 12 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"BB\"\r\n\r\n--BB\r\nContent-Type: "
         "text/plain\r\n\r\n"
         "See attached.\r\n--BB\r\nContent-Type: application/octet-stream; name=\"" +
         name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" +
         name + "\"\r\n\r\n" + base64 + "\r\n--BB--\r\n";
}

}  // namespace rp::test
