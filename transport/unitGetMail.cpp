#include "transport/unitGetMail.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "rules/unitIncomingRulesSupport.h"
#include "shell/unitDialogs.h"
#include "shell/unitEncryptSupport.h"
#include "shell/unitOptions.h"
#include "store/unitQDBDataModule.h"
#include "transport/unitAccountsSupport.h"
#include "transport/unitMailSessions.h"
#include "transport/unitRasSupport.h"

namespace rp {

namespace {

// Lets events run for ms milliseconds.
void Pause(platform::EventPump& pump, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    pump.ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

// Finds, position by position, the next messages a visit retrieves, judging
// each message once however many are skipped or looked at ahead.
class cNextRetrievals {
 public:
  // The message numbers at up to count positions after i (and before end)
  // whose messages are retrieved, in order, ending before one whose fate is
  // not known yet (it is judged again next time). judge(j) tells what
  // becomes of the message at position j; number(j) is its number.
  template <class Judge, class Number>
  std::span<const int> After(size_t i, size_t end, size_t count, Judge judge, Number number) {
    size_t done = 0;
    while (done < found_.size() && found_[done] <= i) ++done;
    found_.erase(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(done));
    numbers_.erase(numbers_.begin(), numbers_.begin() + static_cast<std::ptrdiff_t>(done));
    next_ = std::max(next_, i + 1);
    while (found_.size() < count && next_ < end) {
      const auto a = judge(next_);
      if (a == cGetMailSession::TAhead::kUnknown) break;
      if (a == cGetMailSession::TAhead::kRetrieve) {
        found_.push_back(next_);
        numbers_.push_back(number(next_));
      }
      ++next_;
    }
    return std::span<const int>(numbers_.data(), std::min(count, numbers_.size()));
  }

 private:
  std::vector<size_t> found_;  // positions judged retrieved, after the current one
  std::vector<int> numbers_;   // their message numbers
  size_t next_ = 0;            // the first position not judged yet
};

// The account being visited.
struct cGetMailSession::cVisit {
  cGetMailAccount Account;
  bool KeepOnServer = false;
  bool UseUIDs = false;              // unique-ids are asked for every message
  bool Complete = false;             // every message number was asked for its unique-id
  std::vector<std::string> Listed;   // unique-ids the server listed
  std::vector<std::string> Deleted;  // unique-ids deleted in this visit
  // Each message filed in this visit: its unique-id, the mailbox and the
  // filer's opening of that mailbox it went into.
  struct cFiled {
    std::string UID, Mailbox;
    int Opening;
  };
  std::vector<cFiled> Filed;
  std::string CertError;      // the rejected certificate's error text
  bool LoginRefused = false;  // the server refused USER, PASS or APOP
  std::string RefusedReply;   // its reply ("-ERR [AUTH] Authentication failed.")
  // For the messages chosen in the server preview: the message count once
  // asked, and whether every unique-id was listed (uid_list_ holds them all).
  int ServerCount = -1;  // the message count, once asked
  bool AllUIDsListed = false;
  std::unique_ptr<cMailboxFiler> Filer;
  // Attachments written in this visit, made durable together before QUIT.
  std::vector<std::string> Unsynced;
  // The remembered unique-ids that count for this account (lower case),
  // with their deletion-pending flag: one look-up per message instead of a
  // pass over the whole list.
  std::unordered_map<std::string, bool> Known;
  // The unique-ids (lower case) remembered during this visit. A message
  // whose id is among them is another message with the same id (a server
  // that repeats ids): it is fetched, never taken for one filed earlier.
  std::unordered_set<std::string> RememberedNow;
};

namespace {

void IndexKnownUIDs(const TFetchedUIDList& list, const std::string& account,
                    std::unordered_map<std::string, bool>& known) {
  known.clear();
  for (const std::string& line : list) {
    const cUIDEntry e = ParseUIDLine(line);
    if (e.Account.empty())
      known.emplace(LowerAscii(e.UID), false);
    else if (SameTextAscii(e.Account, account))
      known[LowerAscii(e.UID)] = e.DeletePending;
  }
}

}  // namespace

cGetMailSession::cGetMailSession(cMailSessions& owner, bool background)
    : owner_(owner), ctx_(owner.Context()), alive_(std::make_shared<bool>(true)) {
  if (!background) view_ = ctx_.Host.CreateGetMailView(*this);
}

cGetMailSession::~cGetMailSession() {
  *alive_ = false;
  if (timer_) ctx_.Pump.Cancel(timer_);
  client_.reset();
  if (visit_) visit_->Filer.reset();
  if (state_ != TState::kClosed) {
    if (view_) {
      ctx_.Host.RemoveFromWindowList(this);
      view_->CloseWindow();
    }
    if (log_open_) ctx_.Log.CloseLog();
  }
}

void cGetMailSession::Start(const std::vector<cGetMailAccount>& accounts) {
  auto& options = *ctx_.Settings.OptionsFile;
  log_pop3_ = ReadOption(options, opt::LogPOP3);
  log_errors_ = ReadOption(options, opt::LogErrors);
  if (log_pop3_ || log_errors_) {
    try {
      ctx_.Log.OpenLog();
      log_open_ = true;
      ctx_.Log.WriteLog(LogStartedText("POP3", platform::Now(ctx_.Env.Time())));
    } catch (const std::exception&) {
      // Logging never stops a session.
    }
  }
  new_count_ = 0;
  if (view_) {
    ctx_.Host.AddToWindowList(this, Translate(kGetMailCaption));
    view_->SetAccountName(Translate("no account in use"));
    view_->SetConnectionStatus(Translate("Not connected."));
    view_->SetOperation(Translate("Attempting to connect..."));
    view_->SetSummary(Translate("No message summary to display"), "");
    view_->ShowProgress(false);
    view_->EnableErrorsButton(false);
  }
  ctx_.Host.SetTrayIcon(TTrayState::kBusy, Translate("Orwick Raven Post - Checking mail"));
  ctx_.Host.NewMailRunStarted();

  auto& accounts_file = *ctx_.Settings.AccountsFile;
  for (const cGetMailAccount& a : accounts) {
    if (!accounts_file.ReadBool(a.Name, "DoNotCheckMail", false)) queue_.push_back(a);
  }
  state_ = TState::kVisiting;
  if (view_) view_->ShowWindow();
  std::weak_ptr<bool> alive = alive_;
  timer_ = ctx_.Pump.SingleShot(20, [this, alive] {
    if (alive.expired()) return;
    timer_ = 0;
    NextAccount();
  });
}

void cGetMailSession::Focus() {
  if (view_) view_->FocusWindow();
}

// --- Accounts ---------------------------------------------------------------------

void cGetMailSession::NextAccount() {
  while (!queue_.empty() && !stopping_) {
    const cGetMailAccount account = queue_.front();
    if (Prepare(account)) {
      VisitPrepared();
      return;
    }
    if (!queue_.empty()) queue_.erase(queue_.begin());
  }
  queue_.clear();  // what is left after a Stop
  state_ = TState::kClosing;
  std::weak_ptr<bool> alive = alive_;
  timer_ = ctx_.Pump.SingleShot(owner_.CloseDelayMs, [this, alive] {
    if (alive.expired()) return;
    timer_ = 0;
    CloseTimer();
  });
}

void cGetMailSession::VisitPrepared() {
  std::weak_ptr<bool> alive = alive_;
  if (stopping_) {  // Stop pressed while a question was open
    visit_.reset();
  } else if (!FetchAccount()) {
    // Another session asks the user about this server's certificate.
    timer_ = ctx_.Pump.SingleShot(200, [this, alive] {
      if (alive.expired()) return;
      timer_ = 0;
      VisitPrepared();
    });
    return;
  }
  if (!queue_.empty()) queue_.erase(queue_.begin());
  // The next account starts on a later turn of the event loop, after
  // every call of this account's client has returned.
  timer_ = ctx_.Pump.SingleShot(20, [this, alive] {
    if (alive.expired()) return;
    timer_ = 0;
    NextAccount();
  });
}

void cGetMailSession::NewClient() {
  client_.reset();
  client_ = std::make_unique<TVekPOP>(ctx_.Env);
  client_->RetrieveProgressStep = 1;
  client_->ReplyTimeoutMs = ServerTimeoutMs(*ctx_.Settings.OptionsFile);
  protocol_log_ = std::make_unique<cProtocolLog>(ctx_.Log);
  TVekPOP& c = *client_;
  c.OnConnect = [this](TVekPOP&) {
    if (view_) view_->SetConnectionStatus(Translate("Connected"));
  };
  c.OnBeforeRetrieve = [this](TVekPOP&, uint16_t) {
    if (view_) view_->ShowProgress(true);
  };
  c.OnRetrieveProgress = [this](TVekPOP&, uint16_t p) {
    if (view_) {
      view_->SetProgress(p);
      ctx_.Pump.ProcessPendingEvents();
    }
  };
  c.OnAfterRetrieve = [this](TVekPOP&) {
    if (view_) {
      view_->ShowProgress(false);
      view_->SetSummary("", "");
    }
  };
  c.OnError = [this](TVekPOP& client, int code, const std::string& text) {
    if (code == kPopLoginFailed) {
      // The server's own words say why ("-ERR [AUTH] Authentication
      // failed.").
      const std::string reply = client.ReplyStatus() + (text.empty() ? "" : " " + text);
      AddError((visit_ ? visit_->Account.Name : client.Host) + ": " + reply);
      if (visit_) {
        visit_->LoginRefused = true;
        visit_->RefusedReply = reply;
      }
      return;
    }
    if (code == kPopQuitFailed) return;  // listed by FinishAccount
    if (code == platform::kSocketTlsCertificateRejected && visit_) {
      // Put to the user (or listed) by Connect.
      visit_->CertError = text;
      return;
    }
    AddError(Translate("Error #") + std::to_string(code) + ": " + text);
  };
  c.OnQuit = [this](TVekPOP& client) {
    if (view_) {
      view_->SetSummary("", "");
      view_->SetConnectionStatus(Translate("Disconnected"));
    }
    // A failure says so when the account has ended (FinishAccount), not
    // here: the client reports its error only after this, and a question
    // about it may follow.
    if (!client.Failed()) ShowOperation(Translate("Done fetching mail."));
  };
  c.OnSendTextToSocket = [this](TVekPOP&, const std::string& text) {
    if (log_pop3_ && log_open_) protocol_log_->Outgoing(text);
  };
  c.OnReceiveTextFromSocket = [this](TVekPOP&, const std::string& text) {
    if (log_pop3_ && log_open_) protocol_log_->Incoming(text);
  };
}

bool cGetMailSession::Prepare(const cGetMailAccount& account) {
  NewClient();
  if (view_) view_->SetAccountName(account.Name);
  const cAccountSettings a = ReadAccountSettings(ctx_.Settings, account.Name);
  visit_ = std::make_unique<cVisit>();
  visit_->Account = account;
  visit_->KeepOnServer = a.LeaveMailOnServer;
  SetUpPOP3Client(*client_, ctx_.Settings, account.Name, owner_.RunPassword(account.Name));
  if (client_->UserPasswd.empty()) {
    std::string typed;
    if (ctx_.Host.AskPOP3Password(account.Name, typed)) client_->UserPasswd = typed;
  }
  if (!client_->Host.empty() && !client_->UserId.empty() && !client_->UserPasswd.empty()) {
    if (view_) view_->SetConnectionStatus(Translate("Connecting..."));
    return true;
  }
  AddError(account.Name + ": " + Translate("One or more settings is invalid!"));
  visit_.reset();
  return false;
}

cGetMailSession::TConnect cGetMailSession::Connect() {
  visit_->CertError.clear();
  client_->Connect();
  if (!client_->Failed() && client_->Connected()) return TConnect::kConnected;
  if (stopping_) return TConnect::kFailed;  // the user's Stop: no error
  if (visit_->CertError.empty()) {
    AddError(Translate("POP3 server not found."));
    return TConnect::kFailed;
  }
  const std::string error = visit_->CertError;
  visit_->CertError.clear();
  const cCertificatePrompt cert =
      RejectedCertificatePrompt(visit_->Account.Name, "POP3", client_->Host, error);
  auto answer = cMailSessions::TCertAnswer::kCannotAsk;
  if (!cert.Sha256.empty()) {
    if (view_ && !owner_.CertificateAnswered(cert.Server, cert.Sha256)) {
      view_->SetConnectionStatus(Translate("Not connected."));
      ShowOperation(Translate("Asking about the server's certificate..."));
    }
    answer = owner_.TrustCertificate(cert, view_ != nullptr);
  }
  if (answer == cMailSessions::TCertAnswer::kAsking) return TConnect::kWaitForAnswer;
  if (answer == cMailSessions::TCertAnswer::kTrusted && !stopping_) {
    ctx_.Settings.AccountsFile->WriteString(cert.Account, "POP3CertSHA256", cert.Sha256);
    // A fresh client on the trusted certificate; the account's settings
    // are taken as they were prepared.
    TVekPOP& old = *client_;
    const std::string host = old.Host, port = old.Port, user = old.UserId, pass = old.UserPasswd;
    const TMailSecurity security = old.Security;
    NewClient();
    client_->Host = host;
    client_->Port = port;
    client_->UserId = user;
    client_->UserPasswd = pass;
    client_->Security = security;
    client_->TrustedCertSha256 = cert.Sha256;
    if (view_) view_->SetConnectionStatus(Translate("Connecting..."));
    client_->Connect();
    if (!client_->Failed() && client_->Connected()) return TConnect::kConnected;
    if (stopping_) return TConnect::kFailed;
    if (!visit_->CertError.empty())
      AddError(Translate("Error #") + std::to_string(platform::kSocketTlsCertificateRejected) +
               ": " + visit_->CertError);
    AddError(Translate("POP3 server not found."));
    return TConnect::kFailed;
  }
  if (!stopping_)
    AddError(Translate("Error #") + std::to_string(platform::kSocketTlsCertificateRejected) + ": " +
             error);
  return TConnect::kFailed;
}

bool cGetMailSession::AskPasswordAgain() {
  cVisit& v = *visit_;
  if (!view_ || stopping_ || !v.LoginRefused) return false;
  ShowOperation(Translate("Waiting for the password..."));
  std::string typed;
  bool remember = false;
  std::weak_ptr<bool> alive = alive_;
  const bool ok = ctx_.Host.AskRefusedPOP3Password(v.Account.Name, v.RefusedReply, typed, remember);
  if (alive.expired() || !visit_ || stopping_ || !ok || typed.empty()) return false;
  // For the rest of this run; written to the account only when asked to.
  owner_.SetRunPassword(v.Account.Name, typed);
  if (remember) WriteScrambled(*ctx_.Settings.AccountsFile, v.Account.Name, "Password", typed);
  client_->UserPasswd = typed;
  return true;
}

bool cGetMailSession::FetchAccount() {
  cVisit& v = *visit_;
  v.Filer = std::make_unique<cMailboxFiler>(ctx_.Data);
  IndexKnownUIDs(ctx_.Settings.FetchedUIDList, v.Account.Name, v.Known);
  const TConnect connected = Connect();
  if (connected == TConnect::kWaitForAnswer) {
    v.Filer.reset();
    return false;
  }
  if (connected != TConnect::kConnected) {
    FinishAccount();
    return true;
  }
  size_t refusals = 0;
  for (;;) {
    ShowOperation(Translate("Connected, authorizing..."));
    v.LoginRefused = false;
    if (client_->Login() && client_->Connected()) break;
    if (v.LoginRefused) ++refusals;
    // The client has closed the connection: a new password needs a new one.
    if (!AskPasswordAgain() || Connect() != TConnect::kConnected) {
      FinishAccount();
      return true;
    }
  }
  // A password the user typed has overcome the refusals listed before.
  resolved_errors_ += refusals;
  v.UseUIDs = v.KeepOnServer || client_->HasCapability("UIDL");
  uid_list_.clear();
  if (v.Account.HasNumbers) {
    const std::vector<int>& numbers = v.Account.Numbers;
    // Messages chosen by unique-id are looked up one at a time (another
    // client may have renumbered them), so nothing is asked for ahead of them.
    const bool by_uid = v.UseUIDs && !v.Account.UIDs.empty();
    cNextRetrievals ahead;
    for (size_t k = 0; k < numbers.size(); ++k) {
      int n = numbers[k];
      const std::string chosen = k < v.Account.UIDs.size() ? v.Account.UIDs[k] : "";
      if (!chosen.empty() && v.UseUIDs) {
        n = ChosenMessageNumber(n, chosen);
        if (n < 0) break;
        if (n == 0) {
          AddError(v.Account.Name + ": " + Translate("message") + " " + chosen + ": " +
                   Translate("no longer on the server"));
          continue;
        }
      }
      ShowOperation(Translate("Retrieving message index") + " #" + std::to_string(n));
      const std::span<const int> then = by_uid ? std::span<const int>()
                                               : ahead.After(
                                                     k, numbers.size(), client_->MaxRetrievalsAhead,
                                                     [&](size_t j) { return Ahead(numbers[j]); },
                                                     [&](size_t j) { return numbers[j]; });
      if (!FetchMessage(n, then)) break;
    }
  } else {
    client_->GetStat();
    if (!client_->Failed() && client_->Connected() && v.UseUIDs && client_->MessageCount() > 0)
      client_->GetUIDLList(&uid_list_);  // one round trip instead of one per message
    if (!client_->Failed() && client_->Connected()) {
      const int m = client_->MessageCount();
      bool all = true;
      cNextRetrievals ahead;
      for (int i = 1; i <= m; ++i) {
        ShowOperation(Translate("Retrieving message") + " #" + std::to_string(i) + " " +
                      Translate("out of") + " " + std::to_string(m));
        const std::span<const int> then = ahead.After(
            static_cast<size_t>(i), static_cast<size_t>(m) + 1, client_->MaxRetrievalsAhead,
            [&](size_t j) { return Ahead(static_cast<int>(j)); },
            [](size_t j) { return static_cast<int>(j); });
        if (!FetchMessage(i, then)) {
          all = false;
          break;
        }
      }
      v.Complete = all && (v.UseUIDs || m == 0);
      if (m == 0) {
        ShowOperation(Translate("No new messages"));
        Pause(ctx_.Pump, EmptyMailboxPauseMs);
      }
    }
  }
  FinishAccount();
  return true;
}

cGetMailSession::TAhead cGetMailSession::Ahead(int n) const {
  const cVisit& v = *visit_;
  if (!v.UseUIDs) return TAhead::kRetrieve;
  auto listed = uid_list_.find(n);
  // Its unique-id is asked for on its own first: nothing goes ahead of it.
  if (listed == uid_list_.end()) return TAhead::kUnknown;
  const std::string uid = LowerAscii(listed->second);
  return !v.Known.count(uid) || v.RememberedNow.count(uid) ? TAhead::kRetrieve : TAhead::kSkip;
}

int cGetMailSession::ChosenMessageNumber(int n, const std::string& uid) {
  cVisit& v = *visit_;
  if (!v.AllUIDsListed) {
    // The number the message was listed with is asked first (one short
    // exchange); UIDL of a number the server no longer has would be refused,
    // and a refusal ends the connection, so the count is checked first.
    if (v.ServerCount < 0) {
      client_->GetStat();
      if (client_->Failed() || !client_->Connected()) return -1;
      v.ServerCount = client_->MessageCount();
    }
    if (n >= 1 && n <= v.ServerCount) {
      auto listed = uid_list_.find(n);
      std::string now;
      if (listed != uid_list_.end()) {
        now = listed->second;
      } else {
        now = client_->GetUIDL(n);
        if (client_->Failed() || !client_->Connected()) return -1;
        uid_list_[n] = now;
      }
      if (now == uid) return n;
    }
    // Another client has changed the mailbox since the listing: one fresh
    // listing finds where each chosen message is now. The numbers stay
    // valid for the rest of this connection.
    std::map<int, std::string> all;
    if (!client_->GetUIDLList(&all)) {
      if (client_->Failed() || !client_->Connected()) return -1;
      // A server that lists no unique-ids at once is asked number by number
      // (not those deleted on this connection: it would refuse them).
      const std::vector<std::string>& deleted = client_->DeletedMessages();
      for (int i = 1; i <= v.ServerCount; ++i) {
        if (std::find(deleted.begin(), deleted.end(), std::to_string(i)) != deleted.end()) continue;
        all[i] = client_->GetUIDL(i);
        if (client_->Failed() || !client_->Connected()) return -1;
      }
    }
    uid_list_ = std::move(all);
    v.AllUIDsListed = true;
  }
  for (const auto& [number, listed] : uid_list_)
    if (listed == uid) return number;
  return 0;
}

bool cGetMailSession::FetchMessage(int n, std::span<const int> then) {
  cVisit& v = *visit_;
  const std::string& account = v.Account.Name;
  std::string uid;
  if (v.UseUIDs) {
    auto listed = uid_list_.find(n);
    if (listed != uid_list_.end()) {
      uid = listed->second;
    } else {
      uid = client_->GetUIDL(n);
      if (client_->Failed() || !client_->Connected()) return false;
    }
    v.Listed.push_back(uid);
    auto known = v.Known.find(LowerAscii(uid));
    if (known != v.Known.end() && !v.RememberedNow.count(known->first)) {
      if (known->second) {
        // Filed in an earlier visit whose QUIT never came: delete it now.
        client_->DeleteMessage(n);
        if (client_->Failed()) return false;
        v.Deleted.push_back(uid);
      }
      return true;
    }
  }
  ++new_count_;
  std::unique_ptr<TVekMsg> msg;
  try {
    msg = client_->Retrieve(n, then);
  } catch (const std::exception& e) {
    // The parser gave up on the message: it is listed and not remembered,
    // and the session goes on with the next one.
    AddError(account + ": " + Translate("message") + " #" + std::to_string(n) + ": " + e.what());
    return client_->Connected() && !client_->Failed();
  }
  if (!msg || client_->Failed()) return false;
  if (view_) {
    view_->SetSummary(Translate("From: ") + msg->From, Translate("Subject: ") + msg->Subject);
    view_->Repaint();
  }
  ctx_.Pump.ProcessPendingEvents();
  if (!client_ || !client_->Connected()) return false;

  cDA3Message record = MakeReceivedRecord(*msg, account, ctx_.Env.Time());
  const cIncomingRule rule = ctx_.IncomingRules.ApplyIncomingRules(record);
  switch (rule.ActionType) {
    case kInActionDelete:
      client_->DeleteMessage(n);
      if (client_->Failed()) return false;
      if (!uid.empty()) {
        Remember(uid, true);
        v.Deleted.push_back(uid);
      }
      return true;
    case kInActionDownload:
    case kInActionKeepOnServer:
    case kInActionPlaySound: {
      const std::string dest =
          rule.DownloadDestination.empty()
              ? platform::WithTrailingSlash(ctx_.Settings.MailFolder) + "Inbox" + kMailboxExtension
              : rule.DownloadDestination;
      try {
        SaveReceivedAttachments(
            *ctx_.Settings.fs, ctx_.Settings.AttachmentsFolder, *msg, record,
            [this](const std::string& path) {
              ctx_.Dialogs.MessageBox(kAppTitle,
                                      Translate("Could not save attachment to: ") + "\r" + path,
                                      MsgIcon::kError);
            },
            &v.Unsynced);
        v.Filer->File(dest, record);
      } catch (const std::exception& e) {
        AddError(account + ": " + Translate("message") + " #" + std::to_string(n) + ": " +
                 e.what());
        return true;
      }
      ++filed_count_;
      newest_.FromName = record.FromName;
      newest_.FromAddress = record.FromAddress;
      newest_.Subject = record.Subject;
      newest_.Mailbox = dest;
      ctx_.Host.MarkMailboxNew(dest);
      ctx_.Host.MailboxChanged(dest);
      const bool remove = rule.ActionType != kInActionKeepOnServer && !v.KeepOnServer;
      if (!uid.empty()) {
        Remember(uid, remove);
        // Filed into the current mailbox (flushed at once): no opening.
        v.Filed.push_back({uid, dest, v.Filer->Held(dest) ? v.Filer->Opening(dest) : -1});
      }
      if (remove) {
        client_->DeleteMessage(n);
        if (client_->Failed()) return false;
        if (!uid.empty()) v.Deleted.push_back(uid);
      }
      return true;
    }
    default:  // ignore: neither filed nor deleted
      if (!uid.empty()) Remember(uid, false);
      return true;
  }
}

void cGetMailSession::Remember(const std::string& uid, bool delete_pending) {
  cVisit& v = *visit_;
  auto& uids = ctx_.Settings.FetchedUIDList;
  v.RememberedNow.insert(LowerAscii(uid));
  auto [it, added] = v.Known.try_emplace(LowerAscii(uid), delete_pending);
  if (added) {
    uids.push_back(FormatUIDLine({v.Account.Name, uid, delete_pending}));
  } else if (it->second != delete_pending) {
    it->second = delete_pending;
    RememberUID(uids, v.Account.Name, uid, delete_pending);
  }
}

void cGetMailSession::SaveUIDs() {
  try {
    SaveFetchedUIDList(ctx_.Settings);
  } catch (const std::exception& e) {
    AddError(Translate("The list of fetched messages could not be saved: ") + e.what());
  }
}

void cGetMailSession::FinishAccount() {
  cVisit& v = *visit_;
  auto& uids = ctx_.Settings.FetchedUIDList;
  bool filed_safely = true;
  try {
    platform::SyncFiles(*ctx_.Settings.fs, v.Unsynced);
  } catch (const std::exception& e) {
    filed_safely = false;
    AddError(v.Account.Name + ": " + e.what());
  }
  if (v.Filer) {
    try {
      v.Filer->Flush();
    } catch (const std::exception& e) {
      filed_safely = false;
      AddError(v.Account.Name + ": " + e.what());
    }
  }
  if (v.Filer) {
    // A mailbox that could not be written back (a full disk) lost what was
    // filed into it in this visit: those messages stay on the server (no
    // QUIT) and are not remembered, so the next visit fetches them again.
    std::set<std::string> lost;
    for (const auto& f : v.Filed) {
      if (!v.Filer->WriteBackFailed(f.Mailbox, f.Opening)) continue;
      ForgetUID(uids, v.Account.Name, f.UID);
      lost.insert(f.Mailbox);
    }
    for (const std::string& path : lost) {
      filed_safely = false;
      AddError(v.Account.Name + ": " + Translate("The mailbox ") + path +
               Translate(" could not be written; its new messages stay on the server."));
    }
  }
  if (v.Complete) KeepOnlyListedUIDs(uids, v.Account.Name, v.Listed);
  SaveUIDs();
  if (client_ && client_->Connected()) {
    if (!filed_safely) {
      // What was filed may not be on disk: leave every message on the
      // server (no QUIT, so no deletion takes effect).
      client_.reset();
      if (view_) view_->SetConnectionStatus(Translate("Disconnected"));
    } else {
      ShowOperation(Translate("Disconnecting..."));
      const size_t marked = client_->DeletedMessages().size();
      client_->Quit();
      if (client_ && !client_->Failed()) {
        for (const std::string& uid : v.Deleted) ForgetUID(uids, v.Account.Name, uid);
        if (!v.Deleted.empty()) SaveUIDs();
      } else if (client_ && !stopping_) {
        // Refused or lost: the server may not have carried out the
        // deletions. Those recorded as pending are made at the next check;
        // a message deleted without a unique-id stays and comes again.
        std::string text =
            v.Account.Name + ": " + Translate("the server did not confirm the end of the session");
        if (marked > v.Deleted.size())
          text += Translate("; messages filed this time may be fetched again at the next check");
        else if (marked > 0)
          text +=
              Translate("; messages filed this time are deleted on the server at the next check");
        AddError(text);
      }
    }
  }
  if (!stopping_) ShowOperation(Translate("Done fetching mail."));
  visit_.reset();
}

// --- Closing ----------------------------------------------------------------------

void cGetMailSession::CloseTimer() {
  auto& options = *ctx_.Settings.OptionsFile;
  if (errors_.size() > resolved_errors_ && errors_enabled_ && view_ &&
      !ReadOption(options, opt::SuppressErrors)) {
    ErrorsClicked();
    view_->SetFinished(true);
    ctx_.Host.PlayEventSound("MailErrorSound");
    ctx_.Host.SetTrayIcon(TTrayState::kNormal, Translate(kTrayHintIdle));
    state_ = TState::kWaitingWithErrors;
    return;
  }
  bool sent = false;
  if (!stopping_ && ReadOption(options, opt::SendMailAfterFetch))
    sent = ctx_.Host.SendUnsentMessages();
  if (!sent && ctx_.RemoteAccess) ctx_.RemoteAccess->HangUpIfConfigured(options);
  if (new_count_ == 0) {
    ctx_.Host.SetStatusPanel(kGetMailStatusPanel, " " + Translate("No new messages"));
    ctx_.Host.SetTrayIcon(TTrayState::kNormal, Translate(kTrayHintIdle));
  } else {
    const std::string text = std::to_string(new_count_) + Translate(" new message(s)");
    ctx_.Host.PlayEventSound("NewMailSound");
    ctx_.Host.SetStatusPanel(kGetMailStatusPanel, " " + text);
    ctx_.Host.RefreshCurrentMailbox();
    ctx_.Host.SetTrayIcon(TTrayState::kNewMail, text);
    cNewMail mail = newest_;
    mail.Count = new_count_;
    mail.Filed = filed_count_;
    ctx_.Host.NewMailArrived(mail);
  }
  EndSession();
}

void cGetMailSession::EndSession() {
  if (state_ == TState::kClosed) return;
  state_ = TState::kClosed;
  if (timer_) {
    ctx_.Pump.Cancel(timer_);
    timer_ = 0;
  }
  if (view_) {
    ctx_.Host.RemoveFromWindowList(this);
    view_->CloseWindow();
  }
  if (log_open_) {
    ctx_.Log.CloseLog();
    log_open_ = false;
  }
  owner_.GetMailEnded(this);
}

// --- Window -----------------------------------------------------------------------

void cGetMailSession::HideClicked() {
  if (view_) view_->HideWindow();
}

void cGetMailSession::ErrorsClicked() {
  errors_enabled_ = false;
  if (view_) {
    view_->EnableErrorsButton(false);
    view_->ShowErrorList();
  }
}

void cGetMailSession::StopClicked() {
  if (stopping_ || (state_ != TState::kVisiting && state_ != TState::kCreated)) return;
  stopping_ = true;
  // Without QUIT no deletion of this visit takes effect: every message
  // stays on the server or is recorded as filed with its deletion pending.
  // A wait of the client (connecting, a reply, a message) ends at once.
  if (client_) client_->Cancel();
  ShowOperation(Translate("Stopped."));
}

void cGetMailSession::WindowClosed() {
  // While accounts are visited the session cannot stop half-way (a
  // message may be between filing and deletion): closing hides it.
  if (state_ == TState::kVisiting || state_ == TState::kCreated) {
    HideClicked();
    return;
  }
  EndSession();
}

void cGetMailSession::ShowOperation(const std::string& text) {
  if (view_) view_->SetOperation(text);
  ctx_.Host.SetStatusPanel(kGetMailStatusPanel, " " + text);
}

void cGetMailSession::AddError(const std::string& text) {
  errors_.push_back(text);
  if (!errors_enabled_ && state_ != TState::kWaitingWithErrors) {
    errors_enabled_ = true;
    if (view_) view_->EnableErrorsButton(true);
  }
  if (view_) view_->AddError(text);
  ctx_.Host.SessionError(text);
  owner_.CountError();
  if (log_errors_ && log_open_) ctx_.Log.WriteLog("Error: " + text + "\r\n");
}

TQDB* cGetMailSession::HeldEngine(const std::string& path) const {
  return visit_ && visit_->Filer ? visit_->Filer->Held(path) : nullptr;
}

std::unique_ptr<TQDB> cGetMailSession::ReleaseHeldEngine(const std::string& path) {
  return visit_ && visit_->Filer ? visit_->Filer->Release(path) : nullptr;
}

std::vector<std::string> cGetMailSession::HeldPaths() const {
  return visit_ && visit_->Filer ? visit_->Filer->HeldPaths() : std::vector<std::string>{};
}

}  // namespace rp
