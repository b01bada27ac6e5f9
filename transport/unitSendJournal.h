// The send journal: a send window's note of the messages the server
// accepted and how it filed each one, so that the mailboxes need not be
// made durable after every message.
//
// After the server accepted a message the window appends one record to its
// journal and syncs it (one sync), then files the message in the engines of
// its queue mailbox and its targets without flushing them. Every so many
// messages, and at the end of a run, it flushes the targets' indexes, then
// the queue mailbox's, and only then empties the journal. A record holds
// the message's bytes, so whatever order the mailboxes reach the disk in
// (another part of the program may flush the queue mailbox at any time), a
// crash loses nothing: the next run replays every journal no process holds
// before it sends anything. Replaying is idempotent: a target that already
// holds the very bytes is left alone, and the queue mailbox loses a message
// only while it holds exactly the bytes that were sent (a new message
// queued under a freed key is never taken for it). A record cut short by a
// crash is ignored: that message was the one in flight, sent again at most
// once. The layout is in doc/work-files.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "store/QDB.h"

namespace rp {
class IDialogs;
class TQDBDataModule;
}  // namespace rp

namespace rp {

inline constexpr const char* kSendJournalPrefix = "SNJ";
inline constexpr const char* kSendJournalSuffix = ".tmp";

// Where one accepted message went.
struct cSendJournalFiling {
  std::string TargetPath;
  std::string TargetKey;
  bool SameAsSource = true;  // the very bytes the queue mailbox held
  std::string Item;          // the filed bytes when !SameAsSource
};

// One accepted message: where it was queued, its bytes there, and where it
// was filed.
struct cSendJournalRecord {
  std::string SourcePath;
  std::string SourceKey;
  std::string SourceItem;
  std::vector<cSendJournalFiling> Filings;
};

// A journal being written, locked while it lives (a journal some process
// holds is never replayed).
class cSendJournal {
 public:
  // Creates a new, empty journal in work_folder (made first when missing):
  // the header and the name are durable when it returns.
  cSendJournal(platform::FileSystem& fs, const std::string& work_folder);
  // Closes the file; it stays where it is.
  ~cSendJournal();
  cSendJournal(const cSendJournal&) = delete;
  cSendJournal& operator=(const cSendJournal&) = delete;

  // Appends r; it is durable when this returns. On a failure (a full disk)
  // the file is cut back to its last whole record when it can be, and
  // nothing more can be appended.
  void Append(const cSendJournalRecord& r);
  // Drops every record, durably.
  void Reset();
  // Drops every record and removes the file.
  void Remove();

  const std::string& Path() const { return path_; }
  size_t Records() const { return records_; }
  uint64_t Bytes() const { return size_; }

 private:
  platform::FileSystem& fs_;
  std::unique_ptr<platform::File> file_;
  std::string path_;
  uint64_t header_size_ = 0;
  uint64_t size_ = 0;
  size_t records_ = 0;
  bool broken_ = false;
};

// The whole records of the journal at path, in order; a record cut short or
// damaged ends the list. A file whose header is not a journal's holds none.
// Throws platform::IoError when the file cannot be read.
std::vector<cSendJournalRecord> ReadSendJournal(platform::FileSystem& fs, const std::string& path);

// The journals in work_folder that no process holds: left by a crash or by
// a run whose mailboxes could not be written.
std::vector<std::string> LeftoverSendJournals(platform::FileSystem& fs,
                                              const std::string& work_folder);

// What applying a record changed.
struct cSendJournalApplied {
  bool SourceRemoved = false;  // the queue mailbox held the sent bytes and lost them
  // The (target path, key) of each filing added now (none when the
  // targets held them already).
  std::vector<std::pair<std::string, std::string>> Added;
};

// Files r through the engines engine() gives (changed in memory only;
// the caller flushes the targets, then the source): each target gets the
// filed bytes unless it holds them already, and the source loses the
// message when it still holds exactly the bytes that were sent. Running it
// twice changes nothing more.
cSendJournalApplied ApplySendJournalRecord(const cSendJournalRecord& r,
                                           const std::function<TQDB&(const std::string&)>& engine);

// How a replay reaches the mailboxes.
struct cSendJournalMailboxes {
  // The engine to file into path through; throws when it cannot be opened
  // (a protected mailbox whose password was not given, a damaged file).
  std::function<TQDB&(const std::string&)> Engine;
  // True when path is a mailbox of the folder tree the program shows.
  std::function<bool(const std::string&)> Exists;
  // Makes the fallback mailbox at path and shows it; throws why it cannot.
  std::function<void(const std::string&)> Create;
  // The mail folder, with a trailing "/": a record naming a mailbox
  // outside it is refused.
  std::string MailFolder;
  // Where a message goes whose target mailbox no longer exists or asks for
  // a password nobody gave (Sent Items, as for a sent message whose rule
  // points to a missing mailbox).
  std::string Fallback;
  // Where a probing opening keeps its work files.
  std::string WorkFolder;
};

// What replaying the leftover journals changed.
struct cSendJournalReplay {
  // The (queue mailbox, key) of each message that left its queue mailbox.
  std::vector<std::pair<std::string, std::string>> Removed;
  // Every mailbox that changed.
  std::vector<std::string> Changed;
  // For the user, one line a target: messages filed somewhere else than
  // their record said, and copies not made.
  std::vector<std::string> Notices;
  // One line a refused record (it names a mailbox outside the mail
  // folder): it was not filed, and its journal is kept under another name.
  std::vector<std::string> Refused;
};

// Replays every journal in work_folder that no process holds: each one's
// records are applied, the targets' indexes flushed, then the queue
// mailboxes', and the journal removed. A target that no longer exists, or
// that asks for a password nobody gave, is replaced by the fallback (made
// when missing; a copy for such a target is not made when the message is
// filed elsewhere too); a queue mailbox that no longer exists is left
// alone. A record naming a mailbox outside the mail folder is refused: the
// others are applied and the journal is renamed so that it is kept but not
// replayed again. Throws on the first failure (the journal it was at stays),
// the message naming the mailbox or the journal and why.
cSendJournalReplay ReplaySendJournals(platform::FileSystem& fs, const std::string& work_folder,
                                      const cSendJournalMailboxes& mailboxes);

// The program's mailboxes as data shows them, reached through engine: the
// mail folder of its tree, whose Sent Items is the fallback (made at the
// top of the tree when missing, as the program makes it at start).
cSendJournalMailboxes ProgramSendJournalMailboxes(
    TQDBDataModule& data, const std::function<TQDB&(const std::string&)>& engine);

// Tells the user, in one warning, where replayed messages went when that
// differs from their records; nothing when it does not.
void ShowSendJournalNotices(IDialogs& dialogs, const cSendJournalReplay& done);

inline constexpr const char* kSendJournalNoticeCaption = "Sent messages filed elsewhere";

// The name a refused journal is kept under (not replayed again).
inline constexpr const char* kRefusedSendJournalSuffix = ".refused";

}  // namespace rp
