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

#include <memory>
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

  // Totals over the sessions of this object, for the command-line tool.
  int TotalNewMessages() const { return total_new_; }
  int TotalSent() const { return total_sent_; }
  int TotalErrors() const { return total_errors_; }

  // Called by the sessions.
  void GetMailEnded(cGetMailSession* session);
  void SendWindowEnded(cSendMailSession* session);
  void CountSent() { ++total_sent_; }
  // Queues the messages again on a later turn (a closed window's late ones).
  void RequeueLater(const std::vector<std::pair<std::string, std::string>>& items);
  void CountError() { ++total_errors_; }

 private:
  void FreeLater(std::unique_ptr<cGetMailSession> s);
  void FreeLater(std::unique_ptr<cSendMailSession> s);

  cSessionContext ctx_;
  std::unique_ptr<cGetMailSession> get_mail_;
  std::vector<std::unique_ptr<cSendMailSession>> send_windows_;
  std::shared_ptr<bool> alive_;
  int requeues_pending_ = 0;
  int total_new_ = 0;
  int total_sent_ = 0;
  int total_errors_ = 0;
};

}  // namespace rp
