// A send window: the logic of "Raven Post - Sending mail", one per account.
//
// The window connects to its account's SMTP server, sends its queued
// messages one after another on 20 ms timers, files each message that went
// out where the outgoing rules say (out of its queue mailbox), QUITs and
// closes after a 1000 ms close timer. Messages may be queued while it works.
//
// Failures never lose or misfile a message: a message moves out of its
// queue mailbox only after the server accepted it, and one it accepted for
// every recipient is filed even when the connection fails right after (a
// refused RSET); one that reached only some recipient groups before a
// failure stays in Unsent with an error naming who has it. After a refused command
// (the client has closed the connection) the window stops its queue and
// lists how many messages stay in Unsent; a message whose attachment file is
// missing is listed and stays in Unsent while the others go on. A window
// whose run failed (server not found, certificate or login refused) ends
// with its error on the operation line, never with "All queued items
// sent.", and waits with its errors and a "&Close" button. A message queued
// after the window passed its last message is sent by the same window: it
// connects again, also when it waits with errors (hidden or not), whose
// earlier errors then stay listed while the new run is judged on its own.
// A server certificate that does not verify is put to the user once per
// host and fingerprint in a run (cMailSessions).
//
// The window keeps the queue mailbox and the mailboxes it files into open
// from the first queued message to the end of its run (cMailboxFiler; the
// access layer works through those engines meanwhile), so a message costs
// no copy of two whole mailboxes. Each sent message is filed before the
// next one goes out: one record in the window's send journal
// (unitSendJournal.h), synced, then the change in the engines, whose
// indexes are flushed every SendJournalBatch messages and at the end of
// the run (targets first, then the queue mailbox), after which the journal
// is emptied. Before a run sends anything it replays the journals a crash
// or a failed run left, and finishes the moves an older build's note of
// moves lists: after a crash at any moment at most the message in flight
// is sent again and none is lost or left in two mailboxes. A message of a
// password-protected mailbox is not copied into a journal: it is filed
// with MoveSentMessage (one index flush each). A message sent but not
// filed (a failing disk) stops the queue, so that it stays the only one;
// when only its target could not be opened its record is journalled all
// the same, and the next run's replay files it rather than sending it
// again.
//
// The window reaches its widgets through ISendMailView (none in the
// background) and the program through ISessionHost. User-interface thread
// only; the SMTP client lets events run while it waits, so messages can be
// queued (and other windows run) inside its calls.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/EventPump.h"
#include "store/unitCRV3Message.h"
#include "transport/VekSMTP.h"
#include "transport/unitGetMailSupport.h"
#include "transport/unitLoggingSupport.h"
#include "transport/unitSendJournal.h"
#include "transport/unitSessionHost.h"

namespace rp {

class cMailSessions;

inline constexpr const char* kSendMailCaption = "Raven Post - Sending mail";

// One queued message.
struct cSendQueueItem {
  std::string Mailbox;  // path of the mailbox that holds it (Unsent)
  std::string Key;      // its key there
  cDA3Message Message;  // the record with its lists
  // Set once the sent message has left its queue mailbox: the key may then
  // be given to a new message there. Also set before its turn when an
  // earlier run had sent and filed it and only its removal from the queue
  // mailbox was cut short: it is not sent again.
  bool Filed = false;
};

class cSendMailSession : public ISessionWindowEvents {
 public:
  enum class TState {
    kCreated,            // queued to, not started
    kInvalid,            // the account has no SMTP server; waits to be closed
    kConnecting,         // the connect timer runs
    kSending,            // sending the queue
    kClosing,            // the close timer runs
    kWaitingWithErrors,  // shows its errors until the user closes it
    kClosed              // ended; the registry frees it
  };

  cSendMailSession(cMailSessions& owner, std::string account);
  ~cSendMailSession() override;
  cSendMailSession(const cSendMailSession&) = delete;
  cSendMailSession& operator=(const cSendMailSession&) = delete;

  const std::string& Account() const { return account_; }
  bool Started() const { return started_; }

  // Appends item unless the queue already holds its mailbox and key. False
  // when it was there already.
  bool Enqueue(cSendQueueItem item);
  // Marks the window started, shows it, lets events run and prepares.
  void Begin();

  void HideClicked() override;
  void ErrorsClicked() override;
  void WindowClosed() override;
  // "&Stop": ends the wait for the server at once and sends nothing more;
  // the messages not yet sent stay in Unsent. Not an error: the window
  // closes as after a clean run.
  void StopClicked() override;

  TState State() const { return state_; }
  int Total() const { return static_cast<int>(queue_.size()); }
  int Current() const { return current_; }
  int SentCount() const { return sent_; }
  const std::vector<std::string>& Errors() const { return errors_; }

  // The engine this window holds open on path, or nullptr (see
  // IHeldMailboxes).
  TQDB* HeldEngine(const std::string& path) const;
  std::unique_ptr<TQDB> ReleaseHeldEngine(const std::string& path);
  std::vector<std::string> HeldPaths() const;

 private:
  enum class TConnect { kConnected, kFailed, kWaitForAnswer };

  void Prepare();
  // A new run for item in a window that had ended its queue.
  void Restart(cSendQueueItem item);
  void ConnectTimer();
  TConnect Connect();
  // Errors of the current run (a restarted window keeps the earlier ones
  // listed).
  size_t RunErrors() const { return errors_.size() - run_first_error_; }
  void SendNext();
  // Files the sent item; false when it could not be (it stays in Unsent).
  bool AfterSend(cSendQueueItem& item);
  // Keeps path open for the rest of the run (the filer's engine).
  void Hold(const std::string& path);
  // Holds the mailbox of the item queued last, if it can be opened.
  void HoldQueueMailbox();
  // Finishes the moves into Sent Items and the outgoing rules' mailboxes
  // that a crash cut short, and marks the queued messages they concern.
  void CompleteInterruptedMoves();
  // Writes the held mailboxes back and lets them go (the end of a run).
  void ReleaseMailboxes();
  // The engine to file into path through (held for the rest of the run).
  TQDB& Engine(const std::string& path);
  // Files item through the journal: false when it must take the flushed
  // way instead (a protected mailbox). Throws when it was not filed.
  bool FileThroughJournal(cSendQueueItem& item, const std::string& move_target,
                          const std::string& copy_target);
  // Files what the journals left by a crash or a failed run list, and
  // removes them. False (with the error listed) when one could not be
  // finished: nothing may be sent then.
  bool ReplaySendJournals();
  // Makes what the journal lists durable in the mailboxes (targets, then
  // queue mailboxes) and empties it. Throws on a failure; the journal then
  // keeps every record.
  void CommitJournal();
  // The end of the journal with the run: committed and removed, or, when
  // that fails, closed and left for the next run to replay. Answers the
  // error (empty: none).
  std::string EndJournal();
  // Ends the queue after the client closed the connection (a refusal, a
  // lost connection, "&Stop"): left messages stay in Unsent.
  void ConnectionFailed(int left);
  // Ends the queue with its error: left messages stay in Unsent.
  void StopSending(int left);
  void StartCloseTimer();
  void StoppedByUser(int left);
  void CloseTimer();
  void EndWindow();
  void NewClient();
  void ShowNumber();
  void ShowOperation(const std::string& text);
  void AddError(const std::string& text);
  void Schedule(int ms, void (cSendMailSession::*step)());

  cMailSessions& owner_;
  cSessionContext ctx_;
  std::string account_;
  std::unique_ptr<ISendMailView> view_;
  std::unique_ptr<TVekSMTP> client_;
  std::unique_ptr<cProtocolLog> protocol_log_;
  std::unique_ptr<cMailboxFiler> filer_;
  std::unique_ptr<cSendJournal> journal_;
  // The mailboxes the journal's records filed into and out of.
  std::set<std::string> journal_targets_, journal_sources_;
  // A record was written but filing it failed: the journal is left for the
  // next run's replay, never emptied by this one.
  bool journal_keep_ = false;
  // The message being filed has its record in the journal: a filing that
  // failed after it is finished by the next run's replay.
  bool filing_journalled_ = false;
  // The mailboxes sent messages were moved into in this run (their notes
  // are dropped at its end).
  std::set<std::string> moved_into_;
  bool moves_checked_ = false;  // CompleteInterruptedMoves ran in this run
  TState state_ = TState::kCreated;
  std::vector<cSendQueueItem> queue_;
  int current_ = 0;  // 1-based number of the message being sent
  int sent_ = 0;
  bool started_ = false;
  bool stopped_ = false;  // a failure (or "&Stop") ended the queue
  bool user_stopped_ = false;
  bool log_smtp_ = false;
  bool log_errors_ = false;
  bool log_open_ = false;
  bool connected_once_ = false;  // the server answered the connection
  bool finishing_ = false;       // the QUIT after the last message
  std::string cert_error_;
  std::string client_error_;  // the client's last error, as listed
  std::vector<std::string> errors_;
  size_t run_first_error_ = 0;  // the first error of the current run
  platform::EventPump::TimerId timer_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace rp
