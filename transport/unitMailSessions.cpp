/*
 * Owns the program's mail sessions: at most one get-mail session in get_mail_, and send windows
 * that are looked up by account. The constructor makes the object the data module's held-mailbox
 * register, and the destructor withdraws it; the held-engine queries ask the get-mail session
 * first and then each send window. Sessions report their end through GetMailEnded and
 * SendWindowEnded, which detach them at once and destroy them on a later event-loop turn.
 * Certificate answers and typed passwords stay in maps for the object's life.
 */
#include "transport/unitMailSessions.h"

#include <cctype>

#include "platform/Socket.h"
#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitQDBDataModule.h"
#include "transport/VekTransport.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMail.h"
#include "transport/unitSendJournal.h"
#include "transport/unitSendMail.h"

namespace rp {

cMailSessions::cMailSessions(const cSessionContext& ctx)
    : ctx_(ctx), alive_(std::make_shared<bool>(true)) {
  ctx_.Data.HeldMailboxes = this;
}

// The register is cleared only while it still names this object, so a newer registration is left
// alone.
cMailSessions::~cMailSessions() {
  if (ctx_.Data.HeldMailboxes == this) ctx_.Data.HeldMailboxes = nullptr;
  *alive_ = false;
  get_mail_.reset();
  send_windows_.clear();
}

// A second request while a get-mail session exists brings that session forward (unless background)
// and answers false. Offline, a non-interactive start gives up, and an interactive one first asks
// to go online. With no accounts given, every account name in the settings is used.
bool cMailSessions::StartGetMail(bool interactive, const std::vector<cGetMailAccount>& accounts,
                                 bool prompt_no_account, bool background) {
  if (get_mail_) {
    if (!background) get_mail_->Focus();
    return false;
  }
  if (ctx_.Host.IsOffline()) {
    if (!interactive || !ctx_.Host.AskGoOnline()) return false;
  }
  std::vector<cGetMailAccount> list = accounts;
  if (list.empty()) {
    for (const std::string& name : AccountNames(ctx_.Settings)) list.push_back({name, false, {}});
  }
  if (list.empty()) {
    if (prompt_no_account &&
        ctx_.Dialogs.MessageBox(
            Translate("No account present"),
            Translate("There is no mail account setup. Would you like to create one now?"),
            MsgIcon::kQuestion, MsgButtons::kYesNo) == MsgResult::kYes) {
      ctx_.Host.OpenNewAccountWindowLater();
    }
    return false;
  }
  get_mail_ = std::make_unique<cGetMailSession>(*this, background);
  get_mail_->Start(list);
  return true;
}

bool cMailSessions::RecoverSendJournals() {
  TQDBDataModule& data = ctx_.Data;
  // With no leftover journals there is nothing to file or report.
  if (LeftoverSendJournals(data.fs(), data.WorkFolder()).empty()) return true;
  try {
    cMailboxFiler filer(data, true);
    const cSendJournalReplay done = ReplaySendJournals(
        data.fs(), data.WorkFolder(),
        ProgramSendJournalMailboxes(
            data, [&filer](const std::string& p) -> TQDB& { return filer.Engine(p); }));
    // Flushed before the host hears of any changed mailbox.
    filer.Flush();
    for (const std::string& path : done.Changed) ctx_.Host.MailboxChanged(path);
    ShowSendJournalNotices(ctx_.Dialogs, done);
    for (const std::string& refused : done.Refused) ctx_.Host.SessionError(refused);
    return done.Refused.empty();
  } catch (const std::exception& e) {
    ctx_.Host.SessionError(e.what());
    return false;
  }
}

bool cMailSessions::QueueForSending(const std::string& mailbox, const std::string& key) {
  if (ctx_.Host.IsOffline() && !ctx_.Host.AskGoOnline()) return false;
  cSendQueueItem item;
  item.Mailbox = mailbox;
  item.Key = key;
  if (!ctx_.Data.LoadMessage(key, mailbox, item.Message, true)) return false;
  cSendMailSession* window = FindSendWindow(item.Message.Account);
  if (!window) {
    send_windows_.push_back(std::make_unique<cSendMailSession>(*this, item.Message.Account));
    window = send_windows_.back().get();
  }
  window->Enqueue(std::move(item));
  // A window that is already running just receives the item; only a window that has not started
  // yet is begun.
  if (!window->Started()) window->Begin();
  return true;
}

// Closed windows are passed over, so QueueForSending makes a new window for the account instead of
// enqueuing into a closed one.
cSendMailSession* cMailSessions::FindSendWindow(const std::string& account) const {
  for (const auto& w : send_windows_) {
    if (w->State() != cSendMailSession::TState::kClosed && SameTextAscii(w->Account(), account))
      return w.get();
  }
  return nullptr;
}

namespace {

// Example: ("MX.Host", "AB12") gives "mx.host ab12", so differences of case in the host or
// fingerprint lead to the same answer.
std::string CertKey(const std::string& server, const std::string& sha256) {
  return LowerAscii(server) + " " + LowerAscii(sha256);
}

}  // namespace

// Checked in this order: an earlier answer, then an open question (kAsking), then permission to
// ask (kCannotAsk); only after that is the host asked.
cMailSessions::TCertAnswer cMailSessions::TrustCertificate(const cCertificatePrompt& cert,
                                                           bool can_ask) {
  const std::string key = CertKey(cert.Server, cert.Sha256);
  auto known = cert_answers_.find(key);
  if (known != cert_answers_.end())
    return known->second ? TCertAnswer::kTrusted : TCertAnswer::kRefused;
  if (asking_.count(key)) return TCertAnswer::kAsking;
  if (!can_ask) return TCertAnswer::kCannotAsk;
  asking_.insert(key);
  // The question lets events run: other sessions may meet the same
  // certificate meanwhile and find it being asked.
  std::weak_ptr<bool> alive = alive_;
  const bool trusted = ctx_.Host.AskTrustCertificate(cert);
  // If the object was destroyed while the question ran, alive_ is gone and the weak pointer has
  // expired, so the method returns without touching any member.
  if (alive.expired()) return TCertAnswer::kRefused;
  asking_.erase(key);
  cert_answers_[key] = trusted;
  return trusted ? TCertAnswer::kTrusted : TCertAnswer::kRefused;
}

bool cMailSessions::CertificateAnswered(const std::string& server,
                                        const std::string& sha256) const {
  return cert_answers_.count(CertKey(server, sha256)) > 0;
}

const std::string* cMailSessions::RunPassword(const std::string& account) const {
  auto it = run_passwords_.find(LowerAscii(account));
  return it == run_passwords_.end() ? nullptr : &it->second;
}

void cMailSessions::SetRunPassword(const std::string& account, const std::string& password) {
  run_passwords_[LowerAscii(account)] = password;
}

// A get-mail session is busy unless it waits with errors or is closed. A send window is also idle
// when its state is invalid.
bool cMailSessions::Busy() const {
  if (get_mail_ && get_mail_->State() != cGetMailSession::TState::kWaitingWithErrors &&
      get_mail_->State() != cGetMailSession::TState::kClosed)
    return true;
  for (const auto& w : send_windows_) {
    const auto s = w->State();
    if (s != cSendMailSession::TState::kWaitingWithErrors &&
        s != cSendMailSession::TState::kClosed && s != cSendMailSession::TState::kInvalid)
      return true;
  }
  return false;
}

// The get-mail session is searched first, then the send windows in order, and the first match is
// returned. ReleaseHeldEngine searches the same way and hands ownership to the caller.
TQDB* cMailSessions::HeldEngine(const std::string& path) const {
  if (get_mail_) {
    if (TQDB* e = get_mail_->HeldEngine(path)) return e;
  }
  for (const auto& w : send_windows_) {
    if (TQDB* e = w->HeldEngine(path)) return e;
  }
  return nullptr;
}

std::unique_ptr<TQDB> cMailSessions::ReleaseHeldEngine(const std::string& path) {
  if (get_mail_) {
    if (auto e = get_mail_->ReleaseHeldEngine(path)) return e;
  }
  for (const auto& w : send_windows_) {
    if (auto e = w->ReleaseHeldEngine(path)) return e;
  }
  return nullptr;
}

std::vector<std::string> cMailSessions::HeldPaths() const {
  std::vector<std::string> paths = get_mail_ ? get_mail_->HeldPaths() : std::vector<std::string>{};
  for (const auto& w : send_windows_) {
    for (std::string& p : w->HeldPaths()) paths.push_back(std::move(p));
  }
  return paths;
}

// A call from a session that is no longer the current one is ignored. get_mail_ is emptied at
// once, so StartGetMail can begin a fresh session straight away.
void cMailSessions::GetMailEnded(cGetMailSession* session) {
  if (get_mail_.get() != session) return;
  total_new_ += session->NewMessageCount();
  FreeLater(std::move(get_mail_));
}

// The window is moved out before erase, and the loop returns at once because erase invalidates the
// iterator.
void cMailSessions::SendWindowEnded(cSendMailSession* session) {
  for (auto it = send_windows_.begin(); it != send_windows_.end(); ++it) {
    if (it->get() == session) {
      std::unique_ptr<cSendMailSession> s = std::move(*it);
      send_windows_.erase(it);
      FreeLater(std::move(s));
      return;
    }
  }
}

// The session moves into a shared holder kept by a zero-delay single shot. It is therefore
// destroyed on a later loop turn, not while its own call is still on the stack.
void cMailSessions::FreeLater(std::unique_ptr<cGetMailSession> s) {
  auto holder = std::make_shared<std::unique_ptr<cGetMailSession>>(std::move(s));
  ctx_.Pump.SingleShot(0, [holder] { holder->reset(); });
}

void cMailSessions::FreeLater(std::unique_ptr<cSendMailSession> s) {
  auto holder = std::make_shared<std::unique_ptr<cSendMailSession>>(std::move(s));
  ctx_.Pump.SingleShot(0, [holder] { holder->reset(); });
}

cCertificatePrompt RejectedCertificatePrompt(const std::string& account,
                                             const std::string& protocol, const std::string& server,
                                             const std::string& error) {
  cCertificatePrompt cert;
  cert.Account = account;
  cert.Protocol = protocol;
  cert.Server = server;
  cert.Sha256 = DigestInText(error);
  const platform::CertificateInfo info = platform::LastRejectedCertificate();
  // Details are copied only when the socket's last rejected certificate has the same non-empty
  // fingerprint as the error.
  if (!cert.Sha256.empty() && info.sha256 == cert.Sha256) {
    cert.Subject = info.subject;
    cert.Issuer = info.issuer;
    cert.NotBefore = info.not_before;
    cert.NotAfter = info.not_after;
    cert.Reason = info.reason;
  }
  if (cert.Reason.empty()) {
    // The error text without its "(SHA-256 ...)".
    cert.Reason = error;
    // Example: in "untrusted root (SHA-256 ab12)", end moves past the hex digits to ')'. begin and
    // end then widen over the parentheses, and the blank before '(' is taken too, leaving
    // "untrusted root".
    const size_t at = cert.Reason.find("SHA-256 ");
    if (at != std::string::npos) {
      size_t begin = at, end = at + 8;
      while (end < cert.Reason.size() &&
             std::isxdigit(static_cast<unsigned char>(cert.Reason[end])))
        ++end;
      if (begin > 0 && cert.Reason[begin - 1] == '(' && end < cert.Reason.size() &&
          cert.Reason[end] == ')') {
        --begin;
        ++end;
      }
      while (begin > 0 && cert.Reason[begin - 1] == ' ') --begin;
      cert.Reason.erase(begin, end - begin);
    }
  }
  return cert;
}

}  // namespace rp
