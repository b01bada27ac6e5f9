// TQDBDataModule: the mailbox access layer, the one place through which the
// rest of the program stores and fetches messages.
//
// It owns the current engine: the TQDB of the mailbox on screen. Every
// operation names a mailbox by its path (cMailTree::NodePath) and a message
// by its key ("DA3Message_" + a number). When the path is the current
// mailbox's the current engine is used; otherwise a short-lived engine is
// opened on the path and closed on every way out of the operation. No
// second engine is ever opened on the current mailbox's path, nor on a
// mailbox a mail session holds open (IHeldMailboxes), nor on one that an
// operation still running has open (an operation started from a password
// prompt's event loop): each is worked on through the engine already open.
//
// It fills the main window's message list, header pane, viewer, attachment
// pane and status text through IMailboxView, which the main window
// implements (tests use a recording double). It asks for mailbox passwords
// through PasswordPrompt and shows message boxes through IDialogs.
//
// Everything runs on the user-interface thread. Every operation runs to its
// end without letting events run: its engines are given no pump, so they run
// nothing. A timer or a click handled in the middle of an operation could
// start a second one on the same mailbox, and a second engine opened on a
// file while the first is still open writes its stale copy back over the
// other's changes when it closes last (a moved message comes back, a stored
// one is lost).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "store/QDB.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"

namespace rp {

class IDialogs;
struct cSettingsFiles;

// One row of the message list.
struct cMessageRow {
  std::string Key;               // hidden column: the item's key
  std::string Subject;           // caption
  std::string FromTo;            // column 1: SendTo, From or FromName
  std::string Attachment;        // column 2: the bullet when the message has attachments
  platform::TDateTime Date = 0;  // column 3, formatted by the view
  std::string Account;           // column 4
  int Icon = 0;                  // 5 unread, 4 read HTML, 0 read plain
};

inline constexpr int kIconUnread = 5;
inline constexpr int kIconHtml = 4;
inline constexpr int kIconPlain = 0;
inline constexpr const char* kAttachmentBullet = "\xE2\x80\xA2";  // U+2022
inline constexpr const char* kMessageKeyPrefix = "DA3Message_";
inline constexpr const char* kAppTitle = "Orwick Raven Post";
// The hidden entry of a mailbox that notes the messages MoveSentMessage
// moved into it whose removal from their source may not be durable yet,
// and how many it holds at most before the sources are flushed.
inline constexpr const char* kMovedFromSetting = "RPMovedFrom";
inline constexpr size_t kMaxMoveNoteEntries = 64;
inline constexpr const char* kInvalidPasswordText = "The password you've entered is invalid.";
inline constexpr const char* kInvalidPasswordCaption = "Invalid password";

// What the access layer shows; the main window implements it.
class IMailboxView {
 public:
  virtual ~IMailboxView() = default;
  // Message list.
  virtual void SetFromToHeading(const std::string& heading) = 0;  // "From" or "To"
  // Around a full listing: the list neither redraws nor reacts to selection.
  virtual void BeginListUpdate() = 0;
  virtual void EndListUpdate() = 0;
  virtual void AddMessageRow(const cMessageRow& row) = 0;     // at the top
  virtual void UpdateMessageRow(const cMessageRow& row) = 0;  // by key; the icon stays
  virtual void ClearMessageList() = 0;
  virtual int MessageRowCount() const = 0;
  virtual std::string SelectedKey() const = 0;  // empty when none
  virtual void SelectFirstRow() = 0;            // selects and focuses it
  virtual void SortMessageList() = 0;           // by the column sort in force
  // Message view.
  virtual void ShowMessageHeader(const std::string& subject, const std::string& from,
                                 const std::string& send_to, platform::TDateTime date) = 0;
  // The carbon-copy recipients of the message just shown; empty when none.
  virtual void ShowMessageCc(const std::string& /*cc*/) {}
  virtual void ShowMessageBody(const std::vector<std::string>& lines, bool html) = 0;
  virtual void ShowAttachments(const std::vector<std::string>& paths) = 0;
  virtual void HideAttachments() = 0;
  virtual void ClearMessageView() = 0;
  // Status line (fourth panel) and tray icon.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void ResetTrayIcon(const std::string& hint) = 0;
  // Command enabling.
  virtual void EnableFolderCommands(bool rename_delete) = 0;
  virtual void EnableMailboxCommands(bool rename_delete_protect, bool empty_compress) = 0;
  virtual void EnableMessageCommands(bool enabled) = 0;
};

// A mailbox path that no node of the folder tree holds any more, or another
// refusal of the access layer; the message is meant for the user.
class EMailboxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The header block of a message's stream form, as views into the bytes it
// was read from: the twelve text fields in the order the block stores them,
// the three flags and the date.
struct cHeaderView {
  enum Field : size_t {
    kSubject,
    kFrom,
    kFromName,
    kFromAddress,
    kReplyTo,
    kSendTo,
    kCC,
    kBCC,
    kMessageID,
    kAccount,
    kContentType,
    kSender,
    kFieldCount
  };
  std::string_view fields[kFieldCount];
  bool IsHTML = false;
  bool Read = false;
  bool HasAttachments = false;
  platform::TDateTime Date = 0;
};

// Reads the header block of a message's stream form (everything up to and
// including the date) from data, exactly as MessageFromStream without
// bodies does, but without allocating per field when msg is reused. Throws
// EReadError and EListError as MessageFromStream does.
void ParseMessageHeader(std::string_view data, cDA3Message& msg);
// The same into views of data, valid while data is; nothing is copied.
void ParseMessageHeader(std::string_view data, cHeaderView& header);
// A record's header fields as views into msg.
cHeaderView HeaderViewOf(const cDA3Message& msg);
// The header into msg, as ParseMessageHeader leaves it (no bodies).
void AssignMessageHeader(const cHeaderView& header, cDA3Message& msg);
// Copies the text fields of header into buf (grown when short) and points
// them there.
void CopyHeaderInto(cHeaderView& header, std::string& buf);

// Reads only the header block of items (everything up to the date), not
// the bodies: for an uncompressed item only that prefix of the blob is read
// from the engine's data; otherwise the whole item is read. The engine's
// data is read from the file the engine itself holds open, mapped where
// the file system can; a file cut short by another program while it is
// mapped is then read through calls again, which report what is missing.
class cItemHeaderReader {
 public:
  explicit cItemHeaderReader(TQDB& engine);
  ~cItemHeaderReader();
  // The current item's header into msg (MessageFromStream without bodies).
  void ReadCurrent(cDA3Message& msg);

  // fn(worker, item, key, header) for one item; key and header are valid
  // during the call only.
  using HeaderFn =
      std::function<void(int worker, int item, std::string_view key, const cHeaderView& header)>;
  // Reads the header of every item, as ReadCurrent does, and calls fn once
  // for each. The items, in ascending order or descending when asked, are
  // split into up to max_workers runs of at least min_per_worker items (one
  // run when the engine's data is not mapped); worker w is the w-th run,
  // and its items come in that order. The runs are read by up to
  // max_threads threads at the same time (0: one for each run), each taking
  // the next run no thread has taken yet; the calling thread is one of
  // them. An item a run cannot read from the mapped data (compressed, its
  // header block damaged, or the file cut short meanwhile) ends its part:
  // that item and the rest of the run are read afterwards on the calling
  // thread, through the engine (which moves its current item), run by run,
  // still in order and as worker w. So each worker's calls come in order,
  // and the first item that cannot be read at all throws as ReadCurrent
  // does, after every item before it was read: what reading them one by
  // one would do. An exception thrown by fn is thrown again once the
  // threads have ended.
  void ReadAll(int max_workers, int min_per_worker, bool descending, const HeaderFn& fn,
               int max_threads = 0);

 private:
  TQDB& engine_;
  platform::File* data_ = nullptr;  // the engine's
  uint64_t base_ = 0;
  std::string buf_;
  // The data held in memory (mapped on the real file system): a header is
  // then read without a call to the file system.
  std::unique_ptr<platform::FileView> map_;
  // The file turned out shorter than the map: it is no longer read there.
  std::atomic<bool> map_cut_ = false;
};

// Calls fn for every item of an open engine, in storage order, with its key
// and its header (no bodies). Answers the number of unread messages.
int ForEachMessageHeader(
    platform::FileSystem& fs, TQDB& engine,
    const std::function<void(const std::string& key, const cDA3Message& msg)>& fn);

// A key not used in the engine's mailbox: the proposed one when given and
// free, else "DA3Message_" + (random 0..24,999 + attempt + Count) for the
// first attempt that is free (keys compared without regard to case).
std::string NewMessageKey(TQDB& engine, const std::string& proposed = "");

// The mailboxes a mail session holds open for a while (the get-mail session
// keeps each destination of an account's visit open until before QUIT, a
// send window its queue mailbox and destinations until its run ends).
// While a mailbox is held its engine must be the only one of the process on
// that file: two engines would each write back their own view, and the one
// closed last would drop the other's messages. The access layer therefore
// works through the held engine and never opens a second one.
class IHeldMailboxes {
 public:
  virtual ~IHeldMailboxes() = default;
  // The engine held open on path, or nullptr.
  virtual TQDB* HeldEngine(const std::string& path) const = 0;
  // Hands the engine held on path over to the caller, who from then on owns
  // it and writes it back; nullptr when path is not held.
  virtual std::unique_ptr<TQDB> ReleaseHeldEngine(const std::string& path) = 0;
  // The paths held now.
  virtual std::vector<std::string> HeldPaths() const = 0;
};

// The answer of the "Empty Trash" question window.
struct cEmptyTrashAnswer {
  bool yes = false;             // "&Yes" was pressed
  bool dont_ask_again = false;  // "Don't ask me this again" was ticked
};
// The "Empty Trash" command's confirmation. When the option TrashPrompt is
// true, ask() shows the question window; TrashPrompt is then written as the
// opposite of its check box, whatever the answer. Answers whether the Trash
// is to be emptied.
bool ConfirmEmptyTrash(platform::IniFile& options, const std::function<cEmptyTrashAnswer()>& ask);

class TQDBDataModule {
 public:
  // settings: fs (required), HomeFolder (for the work folder) and OptionsFile are used.
  // clock dates what the layer writes and the record of a failed load. view
  // may be nullptr (no window: the command-line tool).
  TQDBDataModule(cSettingsFiles& settings, platform::Clock& clock, cMailTree& tree,
                 IDialogs& dialogs, IMailboxView* view = nullptr);
  ~TQDBDataModule();
  TQDBDataModule(const TQDBDataModule&) = delete;
  TQDBDataModule& operator=(const TQDBDataModule&) = delete;

  // Asks for a mailbox's password: caption is the mailbox's name followed
  // by " - password". Answers false when the user cancels.
  std::function<bool(const std::string& caption, std::string& password)> PasswordPrompt;
  // Hands one Unsent message to the send session (key, Unsent path).
  std::function<void(const std::string& key, const std::string& path)> QueueUnsentMessage;
  // The mailboxes a session holds (nullptr: none). Set by the owner of the
  // sessions for as long as they exist.
  IHeldMailboxes* HeldMailboxes = nullptr;
  // A mailbox was opened for writing while a work file of it left by a dead
  // process lay in the work folder: the work file was merged into it first
  // (mailbox path, the work file, now gone). The command-line tool says so.
  std::function<void(const std::string& path, const std::string& work_file)> WorkFileRecovered;
  // A work file of a mailbox being opened was set aside into the kept folder
  // instead (damaged, or older than the one recovered): mailbox path, where
  // it went.
  std::function<void(const std::string& path, const std::string& kept_file)> WorkFileSetAside;

  // The engine already open on path in this process: the current one, one
  // a session holds, or the short-lived one of an operation still running
  // (an operation nested in another from a modal dialog's event loop);
  // nullptr when there is none. Code that works on a mailbox uses it rather
  // than opening a second engine on the file.
  TQDB* SharedEngine(const std::string& path) const;
  // Throws EMailboxError when a session or an operation still running holds
  // path or, for a folder path (ending in "/"), any mailbox inside it: the
  // file must not be deleted, moved or renamed from under its engine.
  void CheckNotHeld(const std::string& path) const;

  // --- The current mailbox ---
  // Closes the current mailbox, opens path as current and packs it when it
  // has unused space. A mailbox a session holds becomes current with the
  // session's engine, which the access layer then owns (the session files
  // into it through StoreMessage from then on); it is not packed. False on
  // any error of the opening (a wrong or refused
  // password, a damaged file, a path no node holds); LastOpenError() says
  // why and LastOpenWrongPassword() whether it was the password. An error
  // of the pack reaches the caller with the mailbox left current.
  bool OpenCurrentMailbox(const std::string& path);
  const std::string& LastOpenError() const { return last_open_error_; }
  bool LastOpenWrongPassword() const { return last_open_wrong_password_; }
  // Writes the current mailbox back and forgets it; errors are ignored.
  void CloseCurrentMailbox();
  // The same, but an error of the write reaches the caller (the work files
  // then stay behind for recovery); the mailbox is forgotten either way.
  void CommitCurrentMailbox();
  const std::string& CurrentMailboxPath() const { return current_path_; }
  TQDB* CurrentEngine() const { return current_.get(); }
  // The node of the current mailbox (nullptr when none or not in the tree).
  cMailNode* CurrentNode() const;

  // Fills the list with every message of the current mailbox (last stored
  // first), sets the node's unread count and the status text.
  void ListCurrentMailbox();
  // Shows the current mailbox's message key in the header pane, viewer and
  // attachment pane; a key that is not there shows nothing.
  void DisplayMessage(const std::string& key);
  void ClearMessageList();
  void ClearMessageView();
  void ShowMailboxCounts();
  // The number of unread messages in the mailbox at path, read without
  // changing anything (the file is opened read-only, no password is asked
  // and no event runs meanwhile). -1 when it cannot be read now: a
  // password-protected or damaged mailbox, a path no node holds, or a
  // mailbox a mail session holds open.
  int CountUnread(const std::string& path);
  void AddMessageRow(const cDA3Message& msg, const std::string& key);
  void UpdateMessageRow(const cDA3Message& msg, const std::string& key);
  cMessageRow MakeRow(const cDA3Message& msg, const std::string& key) const;

  // --- Messages ---
  // path empty: the current mailbox. Answers whether the key was found; the
  // record is untouched when it was not. Other mailboxes are opened without
  // a password handler.
  bool LoadMessage(const std::string& key, const std::string& path, cDA3Message& msg,
                   bool with_bodies);
  // The message at position of engine (else a short-lived engine on path,
  // else the current one); any error resets the record.
  void LoadMessageAt(int position, const std::string& path, cDA3Message& msg, TQDB* engine,
                     bool with_bodies);
  // Stores msg into the mailbox at path, replacing the message under
  // existing_key when the mailbox has it, else adding it (under existing_key
  // when free). Answers the key. The current mailbox's index is flushed to
  // its work file at once, so a crash right after still recovers it; the
  // same is done with a mailbox a session holds, through its engine. Any
  // other mailbox is appended to in place (TQDB::SetAppendInPlace) and is
  // durable when the call returns.
  std::string StoreMessage(const std::string& path, const cDA3Message& msg,
                           const std::string& existing_key);
  // Replaces the current mailbox's message under key. The change reaches
  // the work files' index at the next flush: call FlushCurrentMailbox after
  // the last rewrite of a batch, so that a crash keeps it.
  void RewriteMessage(const cDA3Message& msg, const std::string& key);
  // Makes every change to the current mailbox durable in its work files
  // (one index flush), as StoreMessage does after each message.
  void FlushCurrentMailbox();
  // Copies or moves one message. The source loses it only after the target
  // has been written and closed (or, for the current mailbox or a given
  // target engine, its index flushed). Answers whether it was transferred.
  bool TransferMessage(const std::string& source_path, const std::string& key, TQDB* target_engine,
                       bool move, cMailNode* target_node, const std::string& target_path);
  // The move of a message that was just sent out of its queue mailbox,
  // made durable with one index flush and never lost nor left in two
  // mailboxes by a crash. The target gets the item and an entry in its
  // note of moves (kMovedFromSetting: source path, source key, target key
  // for each move since the note began), and its index is flushed: the
  // copy and the entry become durable together. The source loses the item
  // in its engine only; its index is flushed later (by anyone, or at the
  // latest when the note reaches kMaxMoveNoteEntries, before a new note
  // begins), so until then a crash brings the message back into the
  // source beside its copy, and CompleteInterruptedMoves finishes the move
  // from the note. FlushMoves ends the moves into a target. Mailboxes
  // already open (current, held) are worked on through their engine;
  // others are opened for the call (and then written back at once).
  // Answers false when the source lacks key.
  bool MoveSentMessage(const std::string& source_path, const std::string& key,
                       const std::string& target_path, std::string* target_key = nullptr);
  // Shows a message a session just filed into target_path through its
  // engine (item: its bytes there, under key): its row when the target is
  // the current mailbox, and the target marked as holding unread mail when
  // the message is unread. Writes nothing.
  void ShowFiledMessage(const std::string& target_path, const std::string& item,
                        const std::string& key);
  // Finishes the moves that target_path's note lists and a crash cut
  // short: each message the source still holds under its key with exactly
  // the bytes the target holds is removed there (and the source's index
  // flushed). Then the note is dropped. Answers the (source path, key) of
  // the messages removed so.
  std::vector<std::pair<std::string, std::string>> CompleteInterruptedMoves(
      const std::string& target_path);
  // True when target_path may carry a note of moves: its engine (when one
  // is open) has it, or a read-only look at the file finds it, or a crash
  // left work files of it whose contents only an opening shows.
  bool MayHaveMoveNote(const std::string& target_path);
  // Ends the moves into target_path: flushes the index of every source its
  // note names, then drops the note (flushed), so that no later copy of a
  // sent message put back into its queue mailbox is ever taken for an
  // interrupted move.
  void FlushMoves(const std::string& target_path);

  // The same for several keys with each mailbox opened once. Keys the
  // source lacks are skipped. Answers the keys now in the target, in the
  // order of keys (empty strings for skipped ones). A target that is not
  // open in this process is appended to in place: the time taken follows
  // what is moved, not the target's size. A failure while the target is
  // written leaves it as it was and the source untouched.
  std::vector<std::string> TransferMessages(const std::string& source_path,
                                            const std::vector<std::string>& keys, bool move,
                                            const std::string& target_path);
  // Removes key from the current mailbox.
  void DeleteMessage(const std::string& key);

  // --- Mailboxes ---
  // Writes an empty mailbox file in the mailbox's place (atomic replace).
  // A mailbox a session holds is refused (EMailboxError), untouched.
  // Another mailbox is checked first: a protected one fails with
  // EQDBInvalidPW and is left as it is.
  void EmptyMailbox(const std::string& path);
  void CompressCurrentMailbox();
  // The current mailbox is written with this password (empty: none) when it
  // is next closed.
  void SetMailboxPassword(const std::string& text);
  // Writes the current mailbox under new_path and deletes the old file. A
  // file at new_path is never overwritten (EMailboxError).
  void RenameCurrentMailbox(const std::string& new_path);
  // Hands every key of "Unsent" to QueueUnsentMessage; true when there were.
  bool SendUnsentMessages();

  // --- Work files of crashed runs ---
  // Opening a mailbox for writing merges a work file of it that a dead
  // process left into it first (see TQDB). These calls let a window ask
  // before that happens.
  //
  // The work files of path that a dead process left in the work folder,
  // best first (the one an opening or RecoverMailbox takes); empty when
  // there is none.
  std::vector<TWorkFileInfo> OrphanedWorkFiles(const std::string& path) const;
  bool HasOrphanedWorkFile(const std::string& path) const {
    return !OrphanedWorkFiles(path).empty();
  }
  // Moves them into the kept folder of the work folder, where no opening
  // looks for them and RecoverMailbox still finds them; never deletes.
  // Answers their new paths. A mailbox a session holds is refused.
  std::vector<std::string> SetAsideWorkFiles(const std::string& path);

  enum class TRecoverResult { kRecovered, kNothingToRecover, kWrongPassword };
  // Rebuilds the mailbox from a work file of it that a crashed run left:
  // moves the mailbox file aside to a free backup name and merges the work
  // file into the path. Only a work file of this mailbox that no running
  // engine holds is taken, from the work folder or the kept folder: the one
  // with the most recent durable index (NewestWorkFile). A mailbox that had
  // a password keeps it (asked once, checked before anything moves). The
  // current mailbox is closed first when it is path. A mailbox a session
  // holds is refused (EMailboxError).
  TRecoverResult RecoverMailbox(const std::string& path, std::string* backup_path = nullptr);
  // The backup name RecoverMailbox would use for path.
  std::string RecoveryBackupName(const std::string& path) const;
  // The data work file RecoverMailbox would take for path: of the work
  // files of this mailbox that no running engine holds, in the work folder
  // or the kept folder, one whose index was written with changes after
  // opening before one holding only the copy made at opening, then the
  // most recent durable index, then the fuller one. Empty when none.
  std::string NewestWorkFile(const std::string& path) const;

  // An engine open on path (asking for a password when needed), or nullptr
  // when it cannot be opened (a wrong password shows the message). A path
  // that no node of the tree holds raises EMailboxError. Never the current
  // mailbox's path nor one a session holds (both EMailboxError): their
  // engine is SharedEngine(path).
  std::unique_ptr<TQDB> OpenMailbox(const std::string& path);

  // --- Command enabling ---
  void FolderCommands(bool flag, bool is_root);
  void MailboxCommands(bool flag, bool is_default);
  void MessageCommands(bool flag);

  platform::FileSystem& fs() const { return fs_; }
  cMailTree& tree() const { return tree_; }
  platform::Clock& clock() const { return clock_; }
  const std::string& WorkFolder() const { return work_folder_; }

 private:
  std::unique_ptr<TQDB> NewEngine(bool with_password_handler);
  // A short-lived engine on a path that must be in the tree.
  // append_in_place: see TQDB::SetAppendInPlace (only for an operation that
  // adds to the mailbox and closes it).
  std::unique_ptr<TQDB> OpenShortLived(const std::string& path, bool with_password_handler,
                                       bool append_in_place = false);
  void CheckInTree(const std::string& path) const;
  // Flushes the index of every open source that a note of moves names.
  void FlushMoveSources(const std::string& note);
  // A read-only engine on path, which copies and writes nothing, when that
  // shows what a writable opening would: the file exists and no crash left
  // work files of it. nullptr otherwise (and for a protected mailbox).
  std::unique_ptr<TQDB> OpenReader(const std::string& path);
  // The engine of path that a session holds, or that an operation still
  // running has open (nullptr: none).
  TQDB* Held(const std::string& path) const;
  // Throws EMailboxError while an operation is opening path (or, for a
  // folder path, a mailbox inside it).
  void CheckNotOpening(const std::string& path) const;
  void OnPassWordRequired(TQDB& engine, std::string& password);
  void ShowInvalidPassword();
  void MarkTargetUnread(cMailNode* node, const std::string& path);
  static void CloseEngine(std::unique_ptr<TQDB>& engine);

  cSettingsFiles& settings_;
  platform::FileSystem& fs_;
  platform::Clock& clock_;
  cMailTree& tree_;
  IDialogs& dialogs_;
  IMailboxView* view_;
  std::string work_folder_;
  std::unique_ptr<TQDB> current_;
  std::string current_path_;
  // Short-lived engines open in operations still running, by path, and the
  // paths being opened.
  std::map<std::string, TQDB*> open_;
  std::set<std::string> opening_;
  std::string last_open_error_;
  bool last_open_wrong_password_ = false;
};

}  // namespace rp
