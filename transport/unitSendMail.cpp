#include "transport/unitSendMail.h"

#include <algorithm>

#include "mime/unitIntenetDateTime.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "shell/unitOptions.h"
#include "store/unitQDBDataModule.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitGetMail.h"
#include "transport/unitMailSessions.h"
#include "transport/unitRasSupport.h"

namespace rp {

namespace {

// The most a journal holds before its mailboxes are made durable, whatever
// the count of messages.
constexpr uint64_t kJournalBytes = 16u << 20;

}  // namespace

cSendMailSession::cSendMailSession(cMailSessions& owner, std::string account)
    : owner_(owner),
      ctx_(owner.Context()),
      account_(std::move(account)),
      alive_(std::make_shared<bool>(true)) {
  view_ = ctx_.Host.CreateSendMailView(*this);
  auto& options = *ctx_.Settings.OptionsFile;
  log_smtp_ = ReadOption(options, opt::LogSMTP);
  log_errors_ = ReadOption(options, opt::LogErrors);
  if (log_smtp_ || log_errors_) {
    try {
      ctx_.Log.OpenLog();
      log_open_ = true;
      ctx_.Log.WriteLog(LogStartedText("SMTP", platform::Now(ctx_.Env.Time())));
    } catch (const std::exception&) {
    }
  }
  if (view_) {
    ctx_.Host.AddToWindowList(this, Translate(kSendMailCaption));
    view_->SetAccountName(Translate("No account in use"));
    view_->SetConnectionStatus(Translate("Not connected."));
    view_->SetOperation(Translate("No operation in progress"));
    view_->ShowProgress(false);
    view_->EnableErrorsButton(false);
  }
  ctx_.Host.SetTrayIcon(TTrayState::kBusy, Translate("Orwick Raven Post - sending mail"));
}

cSendMailSession::~cSendMailSession() {
  *alive_ = false;
  if (timer_) ctx_.Pump.Cancel(timer_);
  client_.reset();
  EndJournal();  // errors leave the journal for the next run
  for (const std::string& path : moved_into_) {
    try {
      ctx_.Data.FlushMoves(path);
    } catch (...) {
    }
  }
  filer_.reset();  // writes the held mailboxes back, errors ignored
  if (state_ != TState::kClosed) {
    if (view_) {
      ctx_.Host.RemoveFromWindowList(this);
      view_->CloseWindow();
    }
    if (log_open_) ctx_.Log.CloseLog();
  }
}

void cSendMailSession::Schedule(int ms, void (cSendMailSession::*step)()) {
  if (timer_) ctx_.Pump.Cancel(timer_);
  std::weak_ptr<bool> alive = alive_;
  timer_ = ctx_.Pump.SingleShot(ms, [this, alive, step] {
    if (alive.expired()) return;
    timer_ = 0;
    (this->*step)();
  });
}

void cSendMailSession::Hold(const std::string& path) {
  Engine(path);
}

TQDB& cSendMailSession::Engine(const std::string& path) {
  if (!filer_) filer_ = std::make_unique<cMailboxFiler>(ctx_.Data, true);
  return filer_->Engine(path);
}

TQDB* cSendMailSession::HeldEngine(const std::string& path) const {
  return filer_ ? filer_->Held(path) : nullptr;
}

std::unique_ptr<TQDB> cSendMailSession::ReleaseHeldEngine(const std::string& path) {
  return filer_ ? filer_->Release(path) : nullptr;
}

std::vector<std::string> cSendMailSession::HeldPaths() const {
  return filer_ ? filer_->HeldPaths() : std::vector<std::string>{};
}

void cSendMailSession::ReleaseMailboxes() {
  std::string error = EndJournal();
  for (const std::string& path : moved_into_) {
    try {
      ctx_.Data.FlushMoves(path);
    } catch (const std::exception& e) {
      if (error.empty()) error = e.what();
    }
  }
  moved_into_.clear();
  if (filer_) {
    auto filer = std::move(filer_);
    try {
      filer->Flush();
    } catch (const std::exception& e) {
      // What was filed is in the mailboxes' work files, which the next
      // opening takes in.
      if (error.empty()) error = e.what();
    }
  }
  if (!error.empty()) AddError("(" + account_ + ") " + error);
}

bool cSendMailSession::Enqueue(cSendQueueItem item) {
  auto same = [&](const cSendQueueItem& q) {
    return q.Mailbox == item.Mailbox && q.Key == item.Key;
  };
  // A window that ended its queue (after a failure or a Stop) starts a new
  // run for what is queued now (below), and the messages its queue still
  // listed were left in Unsent: they are not waiting in it any more.
  const bool ended = state_ == TState::kInvalid || state_ == TState::kWaitingWithErrors ||
                     (state_ == TState::kClosing && (stopped_ || RunErrors() > 0));
  if (!ended) {
    for (size_t i = static_cast<size_t>(std::max(current_, 0)); i < queue_.size(); ++i)
      if (same(queue_[i])) return false;
  }
  for (size_t i = 0; i < queue_.size() && i < static_cast<size_t>(current_); ++i) {
    // Already handled by this window and still in Unsent (failed, or sent
    // but not filed): not again. One that left Unsent freed its key, and a
    // message queued under that key since is a new one.
    if (same(queue_[i]) && !queue_[i].Filed) {
      if (stopped_ || state_ == TState::kWaitingWithErrors || state_ == TState::kInvalid) break;
      return false;
    }
  }

  switch (state_) {
    case TState::kCreated:
    case TState::kConnecting:
    case TState::kSending:
      queue_.push_back(std::move(item));
      break;
    case TState::kClosing:
      if (!stopped_ && RunErrors() == 0) {
        // The window had passed its last message: it connects again and
        // sends the newcomer instead of closing.
        queue_.push_back(std::move(item));
        Prepare();
        break;
      }
      [[fallthrough]];
    case TState::kInvalid:
    case TState::kWaitingWithErrors:
      // The window had ended its queue (after a failure or a Stop): a new
      // send starts a new run in it at once, hidden or not.
      Restart(std::move(item));
      return true;
    case TState::kClosed:
      return false;
  }
  HoldQueueMailbox();
  ShowNumber();
  if (view_) view_->Repaint();
  return true;
}

void cSendMailSession::Restart(cSendQueueItem item) {
  if (timer_) {
    ctx_.Pump.Cancel(timer_);
    timer_ = 0;
  }
  queue_.clear();
  queue_.push_back(std::move(item));
  HoldQueueMailbox();
  current_ = 0;
  stopped_ = false;
  user_stopped_ = false;
  run_first_error_ = errors_.size();
  client_error_.clear();
  started_ = true;
  state_ = TState::kCreated;
  ctx_.Host.SetTrayIcon(TTrayState::kBusy, Translate("Orwick Raven Post - sending mail"));
  if (view_) {
    view_->SetFinished(false);
    view_->ShowWindow();
  }
  ShowNumber();
  Prepare();
}

void cSendMailSession::HoldQueueMailbox() {
  // The queue mailbox stays open from now on: the next messages are read
  // from it (QueueForSending) and moved out of it without copying it.
  try {
    Hold(queue_.back().Mailbox);
  } catch (const std::exception&) {
    // It is opened again when the message is filed, and fails there.
  }
}

void cSendMailSession::Begin() {
  started_ = true;
  if (view_) view_->ShowWindow();
  ctx_.Pump.ProcessPendingEvents();
  if (state_ == TState::kCreated) Prepare();
}

void cSendMailSession::NewClient() {
  client_ = std::make_unique<TVekSMTP>(ctx_.Env);
  client_->EncodeProgressStep = 100;
  client_->SendProgressStep = 1;
  client_->ReplyTimeoutMs = ServerTimeoutMs(*ctx_.Settings.OptionsFile);
  protocol_log_ = std::make_unique<cProtocolLog>(ctx_.Log);
  TVekSMTP& c = *client_;
  c.OnConnect = [this](TVekSMTP&) {
    connected_once_ = true;
    if (view_) view_->SetConnectionStatus(Translate("Connected"));
  };
  c.OnBeforeSend = [this](TVekSMTP&) {
    if (view_) view_->ShowProgress(true);
  };
  c.OnSendProgress = [this](TVekSMTP&, uint16_t p) {
    if (view_) {
      view_->SetProgress(p);
      ctx_.Pump.ProcessPendingEvents();
    }
  };
  c.OnAfterSend = [this](TVekSMTP&) {
    if (view_) view_->ShowProgress(false);
    ShowOperation(Translate("Message sent"));
  };
  c.OnError = [this](TVekSMTP&, int code, const std::string& text) {
    if (code == platform::kSocketTlsCertificateRejected && state_ == TState::kConnecting) {
      cert_error_ = text;
      return;
    }
    client_error_ =
        "(" + account_ + ") " + Translate("Error #") + std::to_string(code) + ": " + text;
    AddError(client_error_);
  };
  c.OnQuit = [this](TVekSMTP&) {
    if (view_) view_->SetConnectionStatus(Translate("Disconnected."));
    // Only the QUIT after the last message of a run without errors; a
    // failure ends with its error instead.
    if (finishing_ && !stopped_ && RunErrors() == 0)
      ShowOperation(Translate("All queued items sent."));
  };
  c.OnSendTextToSocket = [this](TVekSMTP&, const std::string& text) {
    if (log_smtp_ && log_open_) protocol_log_->Outgoing(text);
  };
  c.OnReceiveTextFromSocket = [this](TVekSMTP&, const std::string& text) {
    if (log_smtp_ && log_open_) protocol_log_->Incoming(text);
  };
}

void cSendMailSession::Prepare() {
  if (view_) view_->SetAccountName(account_);
  NewClient();
  const cAccountSettings a = ReadAccountSettings(ctx_.Settings, account_);
  client_->Host = a.SMTPServer;
  client_->Port = std::to_string(EffectivePort(a.SMTPPort, DefaultSMTPPort(a.SMTPSecurity)));
  client_->Security = MailSecurityFromSetting(a.SMTPSecurity);
  if (a.SMTPAuth) {
    client_->AuthUserId = a.SMTPUserID.empty() ? a.UserID : a.SMTPUserID;
    // A password typed in this run after the POP3 server refused the
    // stored one replaces that one here too.
    const std::string* typed = owner_.RunPassword(account_);
    client_->AuthPasswd = !a.SMTPPassword.empty() ? a.SMTPPassword : typed ? *typed : a.Password;
  }
  client_->TrustedCertSha256 =
      ctx_.Settings.AccountsFile->ReadString(account_, "SMTPCertSHA256", "");
  if (client_->Host.empty()) {
    AddError("(" + account_ + ") " + Translate("One or more settings is invalid, aborting..."));
    stopped_ = true;
    state_ = TState::kInvalid;
    // Without a window nobody could close it: a background window ends.
    if (!view_) {
      StartCloseTimer();
      return;
    }
    ReleaseMailboxes();
    ShowOperation(errors_.back());
    view_->ShowErrorList();
    view_->SetFinished(true);
    ctx_.Host.SetTrayIcon(TTrayState::kNormal, Translate(kTrayHintIdle));
    return;
  }
  ShowOperation(Translate("Attempting to connect..."));
  if (view_) view_->SetConnectionStatus(Translate("Connecting..."));
  moves_checked_ = false;
  state_ = TState::kConnecting;
  Schedule(20, &cSendMailSession::ConnectTimer);
}

cSendMailSession::TConnect cSendMailSession::Connect() {
  cert_error_.clear();
  connected_once_ = false;
  client_->Connect();
  if (!client_->Failed() && client_->Connected()) return TConnect::kConnected;
  if (cert_error_.empty() || user_stopped_) return TConnect::kFailed;
  const std::string error = cert_error_;
  cert_error_.clear();
  const cCertificatePrompt cert = RejectedCertificatePrompt(account_, "SMTP", client_->Host, error);
  auto answer = cMailSessions::TCertAnswer::kCannotAsk;
  if (!cert.Sha256.empty()) {
    if (view_ && !owner_.CertificateAnswered(cert.Server, cert.Sha256)) {
      view_->SetConnectionStatus(Translate("Not connected."));
      ShowOperation(Translate("Asking about the server's certificate..."));
    }
    answer = owner_.TrustCertificate(cert, view_ != nullptr);
  }
  if (answer == cMailSessions::TCertAnswer::kAsking) return TConnect::kWaitForAnswer;
  if (answer == cMailSessions::TCertAnswer::kTrusted && !user_stopped_) {
    ctx_.Settings.AccountsFile->WriteString(account_, "SMTPCertSHA256", cert.Sha256);
    Prepare();  // a fresh client with the stored fingerprint
    if (timer_) {
      ctx_.Pump.Cancel(timer_);
      timer_ = 0;
    }
    connected_once_ = false;
    client_->Connect();
    if (!client_->Failed() && client_->Connected()) return TConnect::kConnected;
    if (!cert_error_.empty())
      AddError("(" + account_ + ") " + Translate("Error #") +
               std::to_string(platform::kSocketTlsCertificateRejected) + ": " + cert_error_);
    return TConnect::kFailed;
  }
  if (!user_stopped_)
    AddError("(" + account_ + ") " + Translate("Error #") +
             std::to_string(platform::kSocketTlsCertificateRejected) + ": " + error);
  return TConnect::kFailed;
}

void cSendMailSession::ConnectTimer() {
  const TConnect connected = Connect();
  if (connected == TConnect::kWaitForAnswer) {
    // Another session asks the user about this server's certificate.
    Schedule(200, &cSendMailSession::ConnectTimer);
    return;
  }
  if (connected != TConnect::kConnected) {
    if (user_stopped_) {
      StoppedByUser(Total());
      return;
    }
    // A server that answered and then failed (TLS, a refused login) has
    // listed its own error; only one that never answered is "not found".
    if (!connected_once_ || RunErrors() == 0) AddError(account_ + Translate(": Server not found."));
    stopped_ = true;
    ShowOperation(errors_.back());
    StartCloseTimer();
    return;
  }
  state_ = TState::kSending;
  Schedule(20, &cSendMailSession::SendNext);
}

void cSendMailSession::SendNext() {
  if (user_stopped_) {
    StoppedByUser(Total() - current_);
    return;
  }
  if (!moves_checked_) {
    moves_checked_ = true;
    CompleteInterruptedMoves();
    // What a crash left in a journal is filed before anything is sent: a
    // message it lists must not go out again.
    if (!ReplaySendJournals()) {
      StopSending(Total() - current_);
      return;
    }
    if (!journal_) {
      try {
        journal_ = std::make_unique<cSendJournal>(ctx_.Data.fs(), ctx_.Data.WorkFolder());
      } catch (const std::exception& e) {
        AddError("(" + account_ + ") " + e.what());
        StopSending(Total() - current_);
        return;
      }
    }
  }
  ++current_;
  if (current_ > Total()) {
    current_ = Total();
    ShowOperation(Translate("All mail sent, disconnecting..."));
    finishing_ = true;
    if (client_) client_->Quit();
    finishing_ = false;
    if (current_ < Total()) {
      // Queued while the QUIT was under way: connect again for it.
      Prepare();
      return;
    }
    if (RunErrors() > 0) ShowOperation(errors_.back());
    StartCloseTimer();
    return;
  }
  cSendQueueItem& item = queue_[static_cast<size_t>(current_ - 1)];
  if (item.Filed) {
    // Sent and filed by an earlier run (CompleteInterruptedMoves).
    Schedule(0, &cSendMailSession::SendNext);
    return;
  }
  const cDA3Message& r = item.Message;
  ShowNumber();
  ShowOperation(Translate("Sending mail..."));

  TVekMsg msg;
  bool attachments_ok = true;
  if (r.HasAttachments) {
    for (const std::string& path : r.Attachments) {
      if (!ctx_.Settings.fs->Exists(path)) {
        AddError("(" + account_ + ") " + Translate("Attachment not found: ") + path + " - " +
                 Translate("the message \"") + r.Subject + Translate("\" stays in Unsent."));
        attachments_ok = false;
        break;
      }
      msg.AttachedFiles.Add(path);
    }
  }
  if (attachments_ok) {
    msg.Date = FormatInternetDate(r.Date, ctx_.Env.Time());
    msg.From = r.From;
    msg.ReplyTo = r.ReplyTo;
    msg.SendTo = r.SendTo;
    msg.CC = r.CC;
    msg.BCC = r.BCC;
    msg.Subject = r.Subject;
    msg.Text.assign(r.Body.begin(), r.Body.end());
    msg.ExtraHeaders.assign(r.Headers.begin(), r.Headers.end());
    bool sent = false;
    try {
      // True once the server accepted the message for every recipient,
      // even when the connection failed right after (a refused RSET):
      // it is filed then, never sent again.
      sent = client_->SendMessage(msg);
    } catch (const std::exception& e) {
      AddError("(" + account_ + ") " + e.what() + " - " + Translate("the message \"") + r.Subject +
               Translate("\" stays in Unsent."));
    }
    if (!sent && client_ && !client_->AcceptedRecipients().empty()) {
      // Some recipient groups got it before the failure. It stays in Unsent
      // for the others; the user is told whom a new send reaches twice.
      std::string who;
      for (const std::string& a : client_->AcceptedRecipients())
        who += (who.empty() ? "" : ", ") + a;
      AddError(
          "(" + account_ + ") " + Translate("The message \"") + r.Subject +
          Translate("\" reached only ") + who +
          Translate(" before the failure; it stays in Unsent, and sending it again sends it to "
                    "them a second time."));
    }
    if (sent) {
      if (!AfterSend(item)) {
        // Sent but still in its queue mailbox: it would be sent again. No
        // further message goes out, so it stays the only one.
        StopSending(Total() - current_ + 1);
        return;
      }
      if (journal_ && (journal_->Records() >= static_cast<size_t>(owner_.SendJournalBatch) ||
                       journal_->Bytes() >= kJournalBytes)) {
        try {
          CommitJournal();
        } catch (const std::exception& e) {
          // Filed and journalled, but the disk fails: nothing more goes out.
          AddError("(" + account_ + ") " + e.what());
          StopSending(Total() - current_);
          return;
        }
      }
      if (!client_->Connected() || client_->Failed()) {
        // Sent and filed, but the connection failed after the server took
        // it: the rest waits in Unsent as after any other failure.
        ConnectionFailed(Total() - current_);
        return;
      }
    } else if (!client_ || !client_->Connected() || client_->Failed()) {
      ConnectionFailed(Total() - current_ + 1);
      return;
    }
  }
  // The next message goes as soon as pending events have run: a fixed pause
  // here cost 20 ms a message and bought nothing.
  Schedule(0, &cSendMailSession::SendNext);
}

void cSendMailSession::ConnectionFailed(int left) {
  // The client closed the connection: the rest of the queue waits in
  // Unsent for the next send command.
  if (user_stopped_) {
    StoppedByUser(left);
    return;
  }
  stopped_ = true;
  // After the last message nothing is left, but the client's error stays
  // listed: the run does not end as a clean one.
  if (left > 0)
    AddError("(" + account_ + ") " + Translate("Sending stopped: ") + std::to_string(left) +
             Translate(" message(s) left in the Unsent mailbox."));
  ShowOperation(client_error_.empty() ? Translate("Sending stopped") : client_error_);
  StartCloseTimer();
}

void cSendMailSession::StopSending(int left) {
  stopped_ = true;
  AddError("(" + account_ + ") " + Translate("Sending stopped: ") + std::to_string(left) +
           Translate(" message(s) left in the Unsent mailbox."));
  ShowOperation(errors_.back());
  if (client_ && client_->Connected()) client_->Quit();
  StartCloseTimer();
}

namespace {

std::string SentItemsPath(const cSessionContext& ctx) {
  return platform::WithTrailingSlash(ctx.Settings.MailFolder) + "Sent Items" + kMailboxExtension;
}

}  // namespace

void cSendMailSession::CompleteInterruptedMoves() {
  std::vector<std::string> targets = {SentItemsPath(ctx_)};
  for (const cOutgoingRule& rule : ctx_.OutgoingRules.Rules()) {
    if (rule.ActionType == kOutActionMove && !rule.MoveDestination.empty() &&
        std::find(targets.begin(), targets.end(), rule.MoveDestination) == targets.end())
      targets.push_back(rule.MoveDestination);
  }
  for (const std::string& target : targets) {
    try {
      if (!ctx_.Data.MayHaveMoveNote(target)) continue;
      for (const auto& [mailbox, key] : ctx_.Data.CompleteInterruptedMoves(target)) {
        for (size_t i = static_cast<size_t>(std::max(current_, 0)); i < queue_.size(); ++i) {
          if (queue_[i].Mailbox == mailbox && queue_[i].Key == key) queue_[i].Filed = true;
        }
        ctx_.Host.MailboxChanged(mailbox);
      }
    } catch (const std::exception& e) {
      AddError("(" + account_ + ") " + e.what());
    }
  }
}

bool cSendMailSession::AfterSend(cSendQueueItem& item) {
  const cOutgoingRule rule = ctx_.OutgoingRules.ApplyOutgoingRules(item.Message);
  const std::string sent_items = SentItemsPath(ctx_);
  auto move_to = [&](const std::string& target) {
    Hold(item.Mailbox);
    Hold(target);
    if (!ctx_.Data.MoveSentMessage(item.Mailbox, item.Key, target))
      throw EMailboxError("The message could not be moved to " + target + ".");
    moved_into_.insert(target);
    item.Filed = true;
    ctx_.Host.MailboxChanged(item.Mailbox);
    ctx_.Host.MailboxChanged(target);
  };
  bool filed = true;
  try {
    const std::string move_target =
        rule.ActionType == kOutActionMove ? rule.MoveDestination : sent_items;
    const std::string copy_target =
        rule.ActionType == kOutActionCopy ? rule.MoveDestination : std::string();
    if (FileThroughJournal(item, move_target, copy_target)) {
      ++sent_;
      owner_.CountSent();
      return true;
    }
    switch (rule.ActionType) {
      case kOutActionMove:
        move_to(rule.MoveDestination);
        break;
      case kOutActionCopy:
        // Stored through the engine held on the destination, whose index
        // the access layer flushes.
        Hold(rule.MoveDestination);
        ctx_.Data.StoreMessage(rule.MoveDestination, item.Message, "");
        ctx_.Host.MailboxChanged(rule.MoveDestination);
        move_to(sent_items);
        break;
      default:
        move_to(sent_items);
        break;
    }
  } catch (const std::exception& e) {
    // Sent, but still in its queue mailbox: listed so the user does not
    // send it twice unknowingly.
    std::string text = "(" + account_ + ") " + Translate("Sent, but not filed: ") +
                       item.Message.Subject + ": " + e.what();
    text += " " + (filing_journalled_
                       ? Translate("It stays in Unsent until the next send, which files it "
                                   "instead of sending it again.")
                       : Translate("It stays in Unsent, and sending it again sends it a second "
                                   "time."));
    AddError(text);
    filed = false;
  }
  ++sent_;
  owner_.CountSent();
  return filed;
}

bool cSendMailSession::FileThroughJournal(cSendQueueItem& item, const std::string& move_target,
                                          const std::string& copy_target) {
  filing_journalled_ = false;
  if (!journal_ || journal_keep_) return false;
  if (move_target == item.Mailbox || copy_target == item.Mailbox || copy_target == move_target)
    return false;
  // Every engine is opened first and then asked for again: an opening may
  // let events run, which may hand an engine over. A target that cannot be
  // opened now (gone from the tree, in use, its password not given) does
  // not stop the record: the next run's replay files the message, so that
  // it is not sent again.
  Engine(item.Mailbox);
  std::exception_ptr unopened;
  auto open = [&](const std::string& path) {
    try {
      Engine(path);
      return true;
    } catch (...) {
      if (!unopened) unopened = std::current_exception();
      return false;
    }
  };
  const bool dst_open = open(move_target);
  const bool copy_open = !copy_target.empty() && open(copy_target);
  TQDB& src = Engine(item.Mailbox);
  TQDB* dst = dst_open ? &Engine(move_target) : nullptr;
  TQDB* copy = copy_open ? &Engine(copy_target) : nullptr;
  // The bytes of a protected mailbox are not copied into a journal in the
  // clear.
  if (!src.Password().empty() || (dst && !dst->Password().empty()) ||
      (copy && !copy->Password().empty()))
    return false;
  if (!src.FindKey(item.Key))
    throw EMailboxError("The message could not be moved to " + move_target + ".");

  cSendJournalRecord r;
  r.SourcePath = item.Mailbox;
  r.SourceKey = src.Key();
  r.SourceItem = src.GetItem();
  if (!copy_target.empty()) {
    // Stored as StoreMessage would store it, under a key chosen now so that
    // a replay files the same record (one taken by then gets a new key).
    r.Filings.push_back({copy_target, copy ? NewMessageKey(*copy) : r.SourceKey, false,
                         MessageToStream(item.Message, ctx_.Data.clock())});
  }
  r.Filings.push_back(
      {move_target, dst ? NewMessageKey(*dst, r.SourceKey) : r.SourceKey, true, {}});
  // Durable before anything changes: from here on a crash leaves a record
  // the next run files from.
  journal_->Append(r);
  filing_journalled_ = true;
  if (unopened) {
    // Filed by the next run's replay; this run keeps the journal.
    journal_keep_ = true;
    std::rethrow_exception(unopened);
  }
  cSendJournalApplied applied;
  try {
    applied =
        ApplySendJournalRecord(r, [this](const std::string& p) -> TQDB& { return Engine(p); });
  } catch (...) {
    journal_keep_ = true;
    throw;
  }
  journal_sources_.insert(r.SourcePath);
  for (const cSendJournalFiling& f : r.Filings) journal_targets_.insert(f.TargetPath);
  for (const auto& [path, key] : applied.Added) {
    for (const cSendJournalFiling& f : r.Filings) {
      if (f.TargetPath != path) continue;
      ctx_.Data.ShowFiledMessage(path, f.SameAsSource ? r.SourceItem : f.Item, key);
      break;
    }
    ctx_.Host.MailboxChanged(path);
  }
  item.Filed = true;
  ctx_.Host.MailboxChanged(item.Mailbox);
  return true;
}

void cSendMailSession::CommitJournal() {
  if (!journal_) return;
  std::vector<std::string> order(journal_targets_.begin(), journal_targets_.end());
  for (const std::string& path : journal_sources_)
    if (!journal_targets_.count(path)) order.push_back(path);
  bool all_open = true;
  for (const std::string& path : order) {
    TQDB* e = filer_ ? filer_->Held(path) : nullptr;
    if (!e) e = ctx_.Data.SharedEngine(path);
    if (e)
      e->FlushIndex();
    else
      all_open = false;
  }
  if (journal_keep_) return;
  if (!all_open) {
    // A mailbox was let go meanwhile (written back by whoever held it):
    // this journal is kept for the next run's replay, which checks what
    // reached the disk, and a new one takes the next messages.
    journal_.reset();
    journal_targets_.clear();
    journal_sources_.clear();
    journal_ = std::make_unique<cSendJournal>(ctx_.Data.fs(), ctx_.Data.WorkFolder());
    return;
  }
  journal_->Reset();
  journal_targets_.clear();
  journal_sources_.clear();
}

std::string cSendMailSession::EndJournal() {
  if (!journal_) return {};
  std::string error;
  try {
    CommitJournal();
    if (!journal_keep_) journal_->Remove();
  } catch (const std::exception& e) {
    error = e.what();
  }
  journal_.reset();
  journal_keep_ = false;
  journal_targets_.clear();
  journal_sources_.clear();
  return error;
}

bool cSendMailSession::ReplaySendJournals() {
  try {
    const cSendJournalReplay done = rp::ReplaySendJournals(
        ctx_.Data.fs(), ctx_.Data.WorkFolder(),
        ProgramSendJournalMailboxes(ctx_.Data,
                                    [this](const std::string& p) -> TQDB& { return Engine(p); }));
    for (const auto& [mailbox, key] : done.Removed) {
      for (size_t i = static_cast<size_t>(std::max(current_, 0)); i < queue_.size(); ++i) {
        if (queue_[i].Mailbox == mailbox && queue_[i].Key == key) queue_[i].Filed = true;
      }
    }
    for (const std::string& path : done.Changed) ctx_.Host.MailboxChanged(path);
    ShowSendJournalNotices(ctx_.Dialogs, done);
    // A refused record's message stays in Unsent: this run sends nothing,
    // so the user sees why before it goes out again.
    for (const std::string& refused : done.Refused) AddError("(" + account_ + ") " + refused);
    return done.Refused.empty();
  } catch (const std::exception& e) {
    AddError("(" + account_ + ") " + e.what());
    return false;
  }
}

void cSendMailSession::StartCloseTimer() {
  ReleaseMailboxes();
  if (state_ == TState::kClosing || state_ == TState::kWaitingWithErrors ||
      state_ == TState::kClosed)
    return;
  state_ = TState::kClosing;
  Schedule(owner_.CloseDelayMs, &cSendMailSession::CloseTimer);
}

void cSendMailSession::CloseTimer() {
  auto& options = *ctx_.Settings.OptionsFile;
  ctx_.Host.SetTrayIcon(TTrayState::kNormal, Translate(kTrayHintIdle));
  if (ctx_.RemoteAccess) ctx_.RemoteAccess->HangUpIfConfigured(options);
  if (RunErrors() > 0 && view_ && !ReadOption(options, opt::SuppressErrors)) {
    view_->ShowErrorList();
    view_->SetFinished(true);
    ctx_.Host.PlayEventSound("MailErrorSound");
    ctx_.Host.SetStatusPanel(kSendMailStatusPanel, " " + Translate("Errors during send mail"));
    state_ = TState::kWaitingWithErrors;
    return;
  }
  if (user_stopped_ && RunErrors() == 0) {
    ctx_.Host.SetStatusPanel(kSendMailStatusPanel, " " + Translate("Sending stopped"));
  } else if (RunErrors() == 0) {
    ctx_.Host.PlayEventSound("MailSentSound");
    ctx_.Host.SetStatusPanel(kSendMailStatusPanel, " " + Translate("Mail sent."));
  } else {
    ctx_.Host.SetStatusPanel(kSendMailStatusPanel, " " + Translate("Errors during send mail"));
  }
  EndWindow();
}

void cSendMailSession::EndWindow() {
  if (state_ == TState::kClosed) return;
  ReleaseMailboxes();
  state_ = TState::kClosed;
  if (timer_) {
    ctx_.Pump.Cancel(timer_);
    timer_ = 0;
  }
  if (client_ && client_->Connected()) client_->Quit();
  if (view_) {
    ctx_.Host.RemoveFromWindowList(this);
    view_->CloseWindow();
  }
  if (log_open_) {
    ctx_.Log.CloseLog();
    log_open_ = false;
  }
  owner_.SendWindowEnded(this);  // frees this object on a later turn
}

void cSendMailSession::HideClicked() {
  if (view_) view_->HideWindow();
}

void cSendMailSession::ErrorsClicked() {
  if (view_) view_->ShowErrorList();
}

void cSendMailSession::StopClicked() {
  if (user_stopped_ || (state_ != TState::kConnecting && state_ != TState::kSending)) return;
  user_stopped_ = true;
  stopped_ = true;
  // A wait of the client ends at once; the message being sent stays in
  // Unsent (the server discards a transaction that was not ended).
  if (client_) client_->Cancel();
  // With a timer pending no step runs now and none will: close. Otherwise
  // the running step sees the stop when the client's call returns.
  if (timer_) StoppedByUser(Total() - current_);
}

void cSendMailSession::StoppedByUser(int left) {
  ShowOperation(Translate("Sending stopped: ") + std::to_string(std::max(left, 0)) +
                Translate(" message(s) left in the Unsent mailbox."));
  StartCloseTimer();
}

void cSendMailSession::WindowClosed() {
  if (state_ == TState::kConnecting || state_ == TState::kSending) {
    // A message may be between the server's acceptance and its filing:
    // closing hides the window and the queue goes on.
    HideClicked();
    return;
  }
  EndWindow();
}

void cSendMailSession::ShowNumber() {
  if (view_)
    view_->SetMessageNumber(Translate("Sending message #") + std::to_string(current_) +
                            Translate(" out of a total of ") + std::to_string(Total()) + ".");
}

void cSendMailSession::ShowOperation(const std::string& text) {
  if (view_) view_->SetOperation(text);
  ctx_.Host.SetStatusPanel(kSendMailStatusPanel, " " + text);
}

void cSendMailSession::AddError(const std::string& text) {
  errors_.push_back(text);
  if (view_) {
    view_->AddError(text);
    view_->EnableErrorsButton(true);
  }
  ctx_.Host.SessionError(text);
  owner_.CountError();
  if (log_errors_ && log_open_) ctx_.Log.WriteLog(text + "\r\n");
}

}  // namespace rp
