// The pieces of a get-mail session that do not depend on its window: the
// remembered unique-ids, the message record made from a received message,
// the saving of its attachments, the filing of records with each destination
// mailbox held open for an account's visit, and StartGetMail.
//
// Remembered unique-ids ("popUIDL.dat", cSettingsFiles::FetchedUIDList):
// one line per message, the account's name, a TAB and the unique-id. A line
// with a third field "D" (account TAB uid TAB "D") is a message that was
// filed and whose deletion on the server has not been confirmed yet (the
// connection ended before QUIT); the next visit deletes it without
// downloading it again. A bare unique-id line (an older file) counts for
// every account. Unique-ids compare without regard to ASCII case, account
// names too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mime/VekMsg.h"
#include "platform/FileSystem.h"
#include "shell/unitUtils.h"
#include "store/unitCRV3Message.h"

namespace rp {

class TQDB;
class TQDBDataModule;
class TVekPOP;
class cMailSessions;

// --- Remembered unique-ids ------------------------------------------------

struct cUIDEntry {
  std::string Account;  // empty: a bare line of an older file
  std::string UID;
  bool DeletePending = false;
};

// Reads one line of the list; a line without TAB is a bare unique-id.
cUIDEntry ParseUIDLine(const std::string& line);
std::string FormatUIDLine(const cUIDEntry& e);

// True when uid is not remembered for account (nor as a bare line).
bool IsNewUIDL(const TFetchedUIDList& list, const std::string& account, const std::string& uid);
// True when uid is remembered for account with its deletion pending.
bool IsDeletePending(const TFetchedUIDList& list, const std::string& account,
                     const std::string& uid);
// Remembers uid for account (replacing an entry of the same account and uid).
void RememberUID(TFetchedUIDList& list, const std::string& account, const std::string& uid,
                 bool delete_pending);
// Forgets uid for account (bare lines stay).
void ForgetUID(TFetchedUIDList& list, const std::string& account, const std::string& uid);
// After a complete listing of account's server (every message number asked
// for its unique-id): drops the account's entries whose uid is not in
// listed, and turns bare lines whose uid is in listed into lines of account.
void KeepOnlyListedUIDs(TFetchedUIDList& list, const std::string& account,
                        const std::vector<std::string>& listed);
// After every account of the accounts file was listed completely: drops the
// bare lines (no account's server lists them any more).
void DropBareUIDs(TFetchedUIDList& list);

// --- The record of a received message -------------------------------------

// The text of from before the first "<" (the blank before "<" kept), or the
// whole of from when it has no "<".
std::string SplitFromName(const std::string& from);
// The text after the first "<" without its last character, or the whole of
// from when it has no "<".
std::string SplitFromAddress(const std::string& from);

// A message record made from a received message (ResetMessage, then the
// fields of a received message). Attachments is left empty. The clock gives
// the received moment and the local zone its Date is read into.
cDA3Message MakeReceivedRecord(const TVekMsg& msg, const std::string& account,
                               platform::Clock& clock);

// An attachment's name without the characters \ / : * ? " < > | (and
// control characters), and never "." or "..".
std::string CleanAttachmentName(const std::string& name);
// folder + name, or when that exists folder + stem + " (k)" + extension for
// the first free k = 1, 2, ...
std::string FreeAttachmentPath(platform::FileSystem& fs, const std::string& folder,
                               const std::string& name);
// Saves every attachment of msg that has a usable name into folder, appends
// each path to record.Attachments, and calls failed(path) for a file that
// could not be written (its path stays listed). The server may delete the
// message once it is filed, so the files must become durable first: without
// unsynced they are synced here, one by one; with it their paths are
// appended there for the caller to make durable together
// (platform::SyncFiles) before anything is deleted.
void SaveReceivedAttachments(platform::FileSystem& fs, const std::string& folder,
                             const TVekMsg& msg, cDA3Message& record,
                             const std::function<void(const std::string& path)>& failed,
                             std::vector<std::string>* unsynced = nullptr);

// --- Filing ----------------------------------------------------------------

// Files records into mailboxes through the access layer, keeping each
// mailbox other than the current one open until Flush(): a mailbox is
// opened and written back once per account visit, not once per message.
// The current mailbox is filed through the access layer (its list
// updates); its index is flushed to its work file with each message.
//
// While the filer holds a mailbox it must be the one engine of the process
// on that file (two engines on one file would each write back their own
// view, and the one closed last would drop the other's messages): Held(path)
// lets other code reach it instead of opening a second one, and Release(path)
// hands it over to the access layer when that mailbox becomes the current
// one (the filer then files into it through the access layer).
class cMailboxFiler {
 public:
  // keep_failed: the work files of a mailbox whose write-back failed stay
  // in the work folder, where the next opening takes them in (what a send
  // window filed there was sent and must not be lost); without it they are
  // set aside, as a get-mail session fetches those messages again.
  explicit cMailboxFiler(TQDBDataModule& data, bool keep_failed = false);
  ~cMailboxFiler();  // writes back what it still holds, errors ignored
  cMailboxFiler(const cMailboxFiler&) = delete;
  cMailboxFiler& operator=(const cMailboxFiler&) = delete;

  // Adds record to the mailbox at path; returns its key. Throws what the
  // engine or the access layer throws (the mailbox is then let go).
  std::string File(const std::string& path, const cDA3Message& record);
  // The engine to work on path through: the one this filer holds, else the
  // one already open on it in the process (the current mailbox, one another
  // session holds, an operation's), else one opened now and held until
  // Flush(). Throws EMailboxError (or the engine's error) when it cannot be
  // opened. The engine may be closed or handed over whenever events run:
  // ask again after that rather than keep the reference.
  TQDB& Engine(const std::string& path);
  // The engine held on path, or nullptr.
  TQDB* Held(const std::string& path) const;
  // Gives up the engine held on path: the caller owns it and writes it
  // back. nullptr when path is not held.
  std::unique_ptr<TQDB> Release(const std::string& path);
  std::vector<std::string> HeldPaths() const;
  // Writes every held mailbox back to its file (each merge is synced and
  // renamed into place) and forgets them. Tries every mailbox; throws the
  // first error afterwards.
  void Flush();
  size_t HeldCount() const { return held_.size(); }
  // How many times path has been opened by this filer: the opening that a
  // message filed just now went into.
  int Opening(const std::string& path) const;
  // True when the engine of that opening of path could not be written back
  // (a full disk): what was filed into it is not on disk.
  bool WriteBackFailed(const std::string& path, int opening) const {
    return failed_.count({path, opening}) > 0;
  }

 private:
  void WriteBack(const std::string& path, TQDB& engine);
  TQDBDataModule& data_;
  bool keep_failed_;
  std::map<std::string, std::unique_ptr<TQDB>> held_;
  std::map<std::string, int> openings_;
  std::set<std::pair<std::string, int>> failed_;
};

// --- Starting a session ----------------------------------------------------

// An account to visit, optionally with the message numbers to fetch (from
// the server preview). UIDs, when given, holds the unique-id each of
// Numbers had when it was listed (empty where unknown): another client may
// have changed the mailbox since, so the session fetches the message that
// has that unique-id now, and lists one that is gone as an error, rather
// than trusting the number.
struct cGetMailAccount {
  std::string Name;
  bool HasNumbers = false;
  std::vector<int> Numbers;
  std::vector<std::string> UIDs = {};
};

// Makes client ready to connect to account's POP3 server: host, port (the
// security's default when missing), user, password (run_password, typed in
// this run after a refusal, before the stored one), security, the trusted
// certificate and the reply time-out. False when host, user or password is
// missing. The get-mail session and the server preview both connect so.
bool SetUpPOP3Client(TVekPOP& client, cSettingsFiles& settings, const std::string& account,
                     const std::string* run_password = nullptr);

// Starts a get-mail session (see cGetMailSession). accounts empty: every
// account of the accounts file in file order. Any error inside is
// swallowed. Answers whether a session was started.
bool StartGetMail(cMailSessions& sessions, bool interactive,
                  const std::vector<cGetMailAccount>& accounts, bool prompt_no_account,
                  bool background);

}  // namespace rp
