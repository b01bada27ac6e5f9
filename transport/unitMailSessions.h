// The sessions of the program: the one get-mail session and the send
// windows, one per account (the registry of send windows). The main window
// (or ravenpost-cli) creates one cMailSessions with the session context and
// keeps it for the whole run.
//
// A session that ends is freed on a later turn of the event loop, never
// from inside its own call.
//
// For as long as it exists the object is the access layer's register of
// held mailboxes (TQDBDataModule::HeldMailboxes): the access layer then
// works through the engine a session holds instead of opening a second one
// on the same file.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "store/unitQDBDataModule.h"
#include "transport/unitGetMailSupport.h"
#include "transport/unitSessionHost.h"

namespace rp {

class cGetMailSession;
class cSendMailSession;
class TQDB;

class cMailSessions : public IHeldMailboxes {
 public:
  explicit cMailSessions(const cSessionContext& ctx);
  ~cMailSessions() override;
  cMailSessions(const cMailSessions&) = delete;
  cMailSessions& operator=(const cMailSessions&) = delete;

  cSessionContext& Context() { return ctx_; }

  // The close timer of every session (1000 ms; tests shorten it).
  int CloseDelayMs = 1000;
  // How many sent messages a send window's journal holds before their
  // mailboxes are made durable (tests lower it).
  int SendJournalBatch = 50;

  // Files what the send journals a crash left list (unitSendJournal.h)
  // and removes them, so that the mailboxes show where those messages
  // went; a send window does the same before it sends. Run at the start of
  // the program and of a send. False (the error reported through the host)
  // when one could not be finished: it stays for the next try.
  bool RecoverSendJournals();

  // See StartGetMail (unitGetMailSupport.h). Errors reach the caller.
  bool StartGetMail(bool interactive, const std::vector<cGetMailAccount>& accounts,
                    bool prompt_no_account, bool background);
  // See QueueForSending (unitSendMailSupport.h). Answers whether the message
  // is queued (now or already).
  bool QueueForSending(const std::string& mailbox, const std::string& key);

  cGetMailSession* GetMailSession() const { return get_mail_.get(); }
  // The send window of account (compared without regard to case), or nullptr.
  cSendMailSession* FindSendWindow(const std::string& account) const;
  size_t SendWindowCount() const { return send_windows_.size(); }
  // True while a session still works (not counting windows that only wait
  // for the user to read their errors).
  bool Busy() const;
  // True while any session object exists.
  bool Active() const { return get_mail_ || !send_windows_.empty(); }

  // The engine a session holds open on path, or nullptr: code that would
  // open that mailbox must use it instead of a second engine.
  TQDB* HeldEngine(const std::string& path) const override;
  std::unique_ptr<TQDB> ReleaseHeldEngine(const std::string& path) override;
  std::vector<std::string> HeldPaths() const override;

  // --- Certificates met in this run ---
  // What the user said of a server certificate that did not verify, asked
  // once per host and fingerprint in a run, whichever account or protocol
  // meets it first.
  enum class TCertAnswer {
    kTrusted,
    kRefused,
    kAsking,    // the question is open (asked for another session): try later
    kCannotAsk  // not answered yet, and the caller may not ask
  };
  // The answer given earlier in this run, or, when can_ask, the host's
  // question now.
  TCertAnswer TrustCertificate(const cCertificatePrompt& cert, bool can_ask);
  // True when the certificate of server with that fingerprint has been
  // answered in this run.
  bool CertificateAnswered(const std::string& server, const std::string& sha256) const;

  // --- Passwords typed in this run ---
  // The POP3 password typed for account after its server refused the stored
  // one: used by the sessions of this run in place of the stored one, never
  // written unless the user asked for it. nullptr when none.
  const std::string* RunPassword(const std::string& account) const;
  void SetRunPassword(const std::string& account, const std::string& password);

  // Totals over the sessions of this object, for the command-line tool.
  int TotalNewMessages() const { return total_new_; }
  int TotalSent() const { return total_sent_; }
  int TotalErrors() const { return total_errors_; }

  // Called by the sessions.
  void GetMailEnded(cGetMailSession* session);
  void SendWindowEnded(cSendMailSession* session);
  void CountSent() { ++total_sent_; }
  void CountError() { ++total_errors_; }

 private:
  void FreeLater(std::unique_ptr<cGetMailSession> s);
  void FreeLater(std::unique_ptr<cSendMailSession> s);

  cSessionContext ctx_;
  std::unique_ptr<cGetMailSession> get_mail_;
  std::vector<std::unique_ptr<cSendMailSession>> send_windows_;
  std::shared_ptr<bool> alive_;
  // Keyed by the lower-case host, a blank and the fingerprint; true when
  // trusted. A key in asking_ has its question open.
  std::map<std::string, bool> cert_answers_;
  std::set<std::string> asking_;
  std::map<std::string, std::string> run_passwords_;  // by lower-case account
  int total_new_ = 0;
  int total_sent_ = 0;
  int total_errors_ = 0;
};

// The question about a certificate that a client rejected with error (its
// text names the fingerprint), filled from what the socket kept of the
// certificate; the reason is given without the fingerprint, which the
// question shows once.
cCertificatePrompt RejectedCertificatePrompt(const std::string& account,
                                             const std::string& protocol, const std::string& server,
                                             const std::string& error);

}  // namespace rp
