// The get-mail session: the logic of the "Retrieving mail" window.
//
// A session visits its accounts one after another, each on its own turn of
// the event loop: prepare (settings, password), connect (TLS as the account
// says; an untrusted certificate is put to the user in a session with a
// window and is a listed error in a background one), log in, fetch every new
// message, file it where the incoming rules say, then QUIT. After the last
// account a close timer of 1000 ms ends the session.
//
// Nothing fetched is lost and nothing is fetched twice:
//   - Every message is filed (attachments saved and synced, mailboxes
//     written back, the current mailbox's index flushed) and the remembered
//     unique-ids are saved (atomic replace) before QUIT, when the server
//     carries out the deletions.
//   - Unique-ids are asked for every account whose server offers UIDL (and
//     always with keep-on-server), and are remembered per account only for
//     messages that were filed, deleted or ignored; a message whose
//     retrieval or filing failed is fetched again next time. A message that
//     was filed but whose deletion was not confirmed by QUIT is deleted at
//     the next visit without being fetched again. Only ids recorded as
//     pending before the visit are deleted so: a message whose id the
//     visit has already met (a server that repeats ids) is fetched.
//   - Only the visited accounts' ids change; those the server no longer
//     lists are dropped after a complete listing.
//
// A server certificate that does not verify is put to the user once per
// host and fingerprint in a run (cMailSessions), whichever session meets it
// first; a session that meets one whose question is open elsewhere waits
// for that answer. A refused login is listed with the server's reply, as is
// a QUIT that the server does not confirm; in a session with a window the
// password prompt then comes again, and what is typed is used for the rest
// of the run (stored only when the user ticks "Remember"). A refusal that a
// new password overcame does not keep the window open at the end. "&Stop"
// ends any wait for the server at once and drops the connection without
// QUIT; the time-out of every wait is the "ServerTimeout" option.
//
// The session reaches its window through IGetMailView (none in the
// background) and the program through ISessionHost. Everything runs on the
// user-interface thread; the POP3 client lets events run while it waits,
// so window buttons and other sessions run inside the session's calls.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/EventPump.h"
#include "transport/VekPOP3.h"
#include "transport/unitGetMailSupport.h"
#include "transport/unitLoggingSupport.h"
#include "transport/unitSessionHost.h"

namespace rp {

class cMailSessions;

inline constexpr const char* kGetMailCaption = "Retrieving mail";
inline constexpr const char* kTrayHintIdle = "Orwick Raven Post";

class cGetMailSession : public ISessionWindowEvents {
 public:
  enum class TState {
    kCreated,            // made, not started
    kVisiting,           // accounts are being visited
    kClosing,            // the close timer runs
    kWaitingWithErrors,  // the window shows the errors until the user closes it
    kClosed              // ended; the owner frees it
  };

  // Whether a message is retrieved as things stand, or skipped as one
  // filed before; unknown while its unique-id is still to be asked for.
  enum class TAhead { kRetrieve, kSkip, kUnknown };

  cGetMailSession(cMailSessions& owner, bool background);
  ~cGetMailSession() override;
  cGetMailSession(const cGetMailSession&) = delete;
  cGetMailSession& operator=(const cGetMailSession&) = delete;

  // Queues the accounts that are not marked "DoNotCheckMail", shows the
  // window unless in the background and starts the first account 20 ms
  // later.
  void Start(const std::vector<cGetMailAccount>& accounts);

  // Window events.
  void HideClicked() override;
  void ErrorsClicked() override;
  void WindowClosed() override;
  // "&Stop": ends the wait for the server at once, drops the connection
  // without QUIT and skips the accounts still queued; what was filed stays
  // filed and is deleted on the server at the next check.
  void StopClicked() override;
  void Focus();

  TState State() const { return state_; }
  bool Background() const { return !view_; }
  int NewMessageCount() const { return new_count_; }
  // Messages filed into a mailbox in this session.
  int FiledCount() const { return filed_count_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  // The engine this session holds open on path, or nullptr.
  TQDB* HeldEngine(const std::string& path) const;
  // Hands the engine held on path over to the caller (nullptr when none).
  std::unique_ptr<TQDB> ReleaseHeldEngine(const std::string& path);
  std::vector<std::string> HeldPaths() const;

  // For tests: the pause after "No new messages" (500 ms).
  int EmptyMailboxPauseMs = 500;

 private:
  struct cVisit;  // the account being visited

  enum class TConnect { kConnected, kFailed, kWaitForAnswer };

  void NextAccount();
  bool Prepare(const cGetMailAccount& account);
  // Visits the prepared account, or tries again later while it waits for
  // the answer about a certificate; then goes on with the next account.
  void VisitPrepared();
  // False when the visit waits for an answer (nothing was done yet).
  bool FetchAccount();
  TConnect Connect();
  // The password prompt after a refused login; true when a new password is
  // to be tried.
  bool AskPasswordAgain();
  // The number the message chosen with unique-id uid (listed as number n)
  // has now; 0 when it is no longer on the server, -1 when the connection
  // failed.
  int ChosenMessageNumber(int n, const std::string& uid);
  // False when the account's message loop has to end. then: the messages
  // retrieved after this one, in order, as far as known; asked for ahead.
  bool FetchMessage(int n, std::span<const int> then);
  // What becomes of message n in this visit (TAhead).
  TAhead Ahead(int n) const;
  void FinishAccount();
  void SaveUIDs();
  // Remembers uid for the visited account (FetchedUIDList and the index).
  void Remember(const std::string& uid, bool delete_pending);
  void CloseTimer();
  void EndSession();

  void NewClient();
  void ShowOperation(const std::string& text);
  void AddError(const std::string& text);
  void Log(const std::string& text);

  cMailSessions& owner_;
  cSessionContext ctx_;
  std::unique_ptr<IGetMailView> view_;
  TState state_ = TState::kCreated;
  std::vector<cGetMailAccount> queue_;
  std::unique_ptr<TVekPOP> client_;
  std::unique_ptr<cProtocolLog> protocol_log_;
  std::unique_ptr<cVisit> visit_;
  // The unique-ids of the account being visited, asked for in one exchange;
  // empty when the server would not list them all (then each is asked for).
  // For chosen messages: those asked for so far, by number.
  std::map<int, std::string> uid_list_;
  int new_count_ = 0;
  int filed_count_ = 0;
  // The sender, subject and mailbox of the last message filed.
  cNewMail newest_;
  bool log_pop3_ = false;
  bool log_errors_ = false;
  bool log_open_ = false;
  bool errors_enabled_ = false;  // "&Errors ->" enabled
  bool stopping_ = false;        // "&Stop" was pressed
  std::vector<std::string> errors_;
  // Errors that a later step overcame (a refused password followed by one
  // that worked): listed, but they do not keep the window open.
  size_t resolved_errors_ = 0;
  platform::EventPump::TimerId timer_ = 0;
  // Set while this object is alive; timers check it through a shared flag.
  std::shared_ptr<bool> alive_;
};

}  // namespace rp
