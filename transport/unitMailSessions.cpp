#include "transport/unitMailSessions.h"

#include "platform/Text.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitQDBDataModule.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMail.h"
#include "transport/unitSendMail.h"

namespace rp {

cMailSessions::cMailSessions(const cSessionContext& ctx)
    : ctx_(ctx), alive_(std::make_shared<bool>(true)) {
  ctx_.Data.HeldMailboxes = this;
}

cMailSessions::~cMailSessions() {
  if (ctx_.Data.HeldMailboxes == this) ctx_.Data.HeldMailboxes = nullptr;
  *alive_ = false;
  get_mail_.reset();
  send_windows_.clear();
}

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
        ctx_.Dialogs.MessageBox(Translate("No account present"),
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
  if (!window->Started()) window->Begin();
  return true;
}

cSendMailSession* cMailSessions::FindSendWindow(const std::string& account) const {
  for (const auto& w : send_windows_) {
    if (w->State() != cSendMailSession::TState::kClosed && SameTextAscii(w->Account(), account))
      return w.get();
  }
  return nullptr;
}

void cMailSessions::RequeueLater(const std::vector<std::pair<std::string, std::string>>& items) {
  if (items.empty()) return;
  ++requeues_pending_;
  std::weak_ptr<bool> alive = alive_;
  ctx_.Pump.SingleShot(0, [this, alive, items] {
    if (alive.expired()) return;
    --requeues_pending_;
    for (const auto& [mailbox, key] : items) QueueForSending(mailbox, key);
  });
}

bool cMailSessions::Busy() const {
  if (requeues_pending_ > 0) return true;
  if (get_mail_ && get_mail_->State() != cGetMailSession::TState::kWaitingWithErrors &&
      get_mail_->State() != cGetMailSession::TState::kClosed)
    return true;
  for (const auto& w : send_windows_) {
    const auto s = w->State();
    if (s != cSendMailSession::TState::kWaitingWithErrors && s != cSendMailSession::TState::kClosed &&
        s != cSendMailSession::TState::kInvalid)
      return true;
  }
  return false;
}

TQDB* cMailSessions::HeldEngine(const std::string& path) const {
  return get_mail_ ? get_mail_->HeldEngine(path) : nullptr;
}

std::unique_ptr<TQDB> cMailSessions::ReleaseHeldEngine(const std::string& path) {
  return get_mail_ ? get_mail_->ReleaseHeldEngine(path) : nullptr;
}

std::vector<std::string> cMailSessions::HeldPaths() const {
  return get_mail_ ? get_mail_->HeldPaths() : std::vector<std::string>{};
}

void cMailSessions::GetMailEnded(cGetMailSession* session) {
  if (get_mail_.get() != session) return;
  total_new_ += session->NewMessageCount();
  FreeLater(std::move(get_mail_));
}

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

void cMailSessions::FreeLater(std::unique_ptr<cGetMailSession> s) {
  auto holder = std::make_shared<std::unique_ptr<cGetMailSession>>(std::move(s));
  ctx_.Pump.SingleShot(0, [holder] { holder->reset(); });
}

void cMailSessions::FreeLater(std::unique_ptr<cSendMailSession> s) {
  auto holder = std::make_shared<std::unique_ptr<cSendMailSession>>(std::move(s));
  ctx_.Pump.SingleShot(0, [holder] { holder->reset(); });
}

}  // namespace rp
