/*
 * Writes and replays a send journal, an append-only file whose records each name a queued message
 * (source mailbox, key, item bytes) and the mailboxes it must be filed into. cSendJournal creates
 * the file in the work folder with a header, appends checksummed records with a sync after each,
 * and can truncate back to the header or delete the file. At start-up ReplaySendJournals takes
 * every unlocked leftover journal and reads its records up to the first damaged one. It refuses
 * records naming paths outside the mail folder and sends filings for missing or password-locked
 * mailboxes to a fallback. It then applies each record, flushes indexes targets first, and removes
 * or renames the journal, collecting notices about the redirections.
 */
#include "transport/unitSendJournal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "shell/unitChecksum.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"
#include "store/unitFoldersSupport.h"
#include "store/unitQDBDataModule.h"

namespace rp {

namespace {

constexpr char kHeaderMagic[4] = {'S', 'J', 'H', '\0'};
constexpr char kRecordMagic[4] = {'S', 'J', 'R', '\0'};
// ReadSendJournal compares the whole header, version included, so a file carrying another version
// yields no records.
constexpr uint32_t kJournalVersion = 1;
// A record's magic, body length and check.
constexpr size_t kRecordHead = 4 + 4 + 8;
// A body longer than this is taken for damage, not read.
constexpr uint32_t kMaxBody = 1u << 30;

// Little-endian, lowest byte first: 0x01020304 is written as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A u32 byte count and then the raw bytes: "ab" becomes 02 00 00 00 'a' 'b'.
void PutStr(std::string& out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out += s;
}

// FNV-1a, 64 bits: enough to tell a record cut short or half written from
// a whole one.
uint64_t Check(std::string_view bytes) {
  return Fnv1a64(bytes);
}

// A bounded cursor over the bytes. Each read checks what is left (in_.size() - at_, which cannot
// wrap because at_ never passes the end) before taking anything, so a huge length from damaged
// data fails instead of reading past the end.
class cReader {
 public:
  explicit cReader(std::string_view in) : in_(in) {}
  bool U32(uint32_t& v) {
    if (in_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t lo = 0, hi = 0;
    if (!U32(lo) || !U32(hi)) return false;
    v = lo | (static_cast<uint64_t>(hi) << 32);
    return true;
  }
  bool Byte(uint8_t& v) {
    if (at_ >= in_.size()) return false;
    v = static_cast<uint8_t>(in_[at_++]);
    return true;
  }
  bool Str(std::string& s) {
    uint32_t n = 0;
    if (!U32(n) || in_.size() - at_ < n) return false;
    s.assign(in_.substr(at_, n));
    at_ += n;
    return true;
  }
  bool Bytes(size_t n, std::string_view& out) {
    if (in_.size() - at_ < n) return false;
    out = in_.substr(at_, n);
    at_ += n;
    return true;
  }
  // ParseBody requires this, so bytes left over after the last filing make the whole body invalid.
  bool Done() const { return at_ == in_.size(); }
  size_t At() const { return at_; }

 private:
  std::string_view in_;
  size_t at_ = 0;
};

std::string Header() {
  std::string h(kHeaderMagic, 4);
  PutU32(h, kJournalVersion);
  return h;
}

// Body layout: source path, key and item as strings, then the filing count, then for each filing
// its target path, key, one flag byte and the item only when the flag is 0. A filing of the queued
// message itself stores no second copy of its bytes.
std::string Body(const cSendJournalRecord& r) {
  std::string b;
  b.reserve(r.SourceItem.size() + 256);
  PutStr(b, r.SourcePath);
  PutStr(b, r.SourceKey);
  PutStr(b, r.SourceItem);
  PutU32(b, static_cast<uint32_t>(r.Filings.size()));
  for (const cSendJournalFiling& f : r.Filings) {
    PutStr(b, f.TargetPath);
    PutStr(b, f.TargetKey);
    b.push_back(f.SameAsSource ? 1 : 0);
    if (!f.SameAsSource) PutStr(b, f.Item);
  }
  return b;
}

// Fills r while parsing. On false the caller drops r; empty source or target paths and keys are
// rejected like truncated data.
bool ParseBody(std::string_view body, cSendJournalRecord& r) {
  cReader in(body);
  uint32_t count = 0;
  if (!in.Str(r.SourcePath) || !in.Str(r.SourceKey) || !in.Str(r.SourceItem) || !in.U32(count))
    return false;
  if (r.SourcePath.empty() || r.SourceKey.empty()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    cSendJournalFiling f;
    uint8_t same = 0;
    if (!in.Str(f.TargetPath) || !in.Str(f.TargetKey) || !in.Byte(same)) return false;
    f.SameAsSource = same != 0;
    if (!f.SameAsSource && !in.Str(f.Item)) return false;
    if (f.TargetPath.empty() || f.TargetKey.empty()) return false;
    r.Filings.push_back(std::move(f));
  }
  return in.Done();
}

// True when some item of e holds exactly item (a key taken by another
// message since; only then is the whole mailbox read).
bool HoldsItem(TQDB& e, const std::string& item) {
  // Reads every key and item of the mailbox, so ApplySendJournalRecord calls it only after the
  // recorded key turns out to hold a different item.
  std::vector<std::string> keys;
  e.GetKeys(keys);
  for (const std::string& k : keys)
    if (e.FindKey(k) && e.GetItem() == item) return true;
  return false;
}

}  // namespace

// The header is synced, together with the folder entry, before any record exists. A crash after
// the first Append therefore leaves a journal that LeftoverSendJournals can find and whose header
// reads back (8 bytes: magic and version).
cSendJournal::cSendJournal(platform::FileSystem& fs, const std::string& work_folder) : fs_(fs) {
  const std::string folder = platform::WithTrailingSlash(work_folder);
  if (!fs_.IsDirectory(folder)) fs_.CreateDirectory(folder);
  file_ = fs_.CreateTemp(folder, kSendJournalPrefix, kSendJournalSuffix, true);
  path_ = file_->path();
  const std::string h = Header();
  file_->WriteAt(0, h.data(), h.size());
  file_->Sync();
  fs_.SyncDirectory(folder);
  header_size_ = size_ = h.size();
}

cSendJournal::~cSendJournal() = default;

void cSendJournal::Append(const cSendJournalRecord& r) {
  // Once a write has failed, every later Append throws, because the file's tail may no longer
  // match size_.
  if (broken_ || !file_) throw platform::IoError("append to the send journal", path_, EIO);
  const std::string body = Body(r);
  std::string rec(kRecordMagic, 4);
  // Record = magic, u32 body length, u64 check of the body, then the body: kRecordHead (16) bytes
  // ahead of it.
  rec.reserve(kRecordHead + body.size());
  PutU32(rec, static_cast<uint32_t>(body.size()));
  PutU64(rec, Check(body));
  rec += body;
  try {
    file_->WriteAt(size_, rec.data(), rec.size());
    // Append returns only after the record has been synced to disk.
    file_->Sync();
  } catch (...) {
    broken_ = true;
    try {
      // Cuts off whatever part of the record was written. A failure here is swallowed so the
      // original error is the one rethrown; the reader stops at a torn record anyway.
      file_->Truncate(size_);
    } catch (...) {
    }
    throw;
  }
  // size_ and records_ advance only after both the write and the sync succeeded.
  size_ += rec.size();
  ++records_;
}

// Drops every record but keeps the header; the truncate is skipped when the file holds no record.
void cSendJournal::Reset() {
  if (!file_) return;
  if (size_ != header_size_) {
    file_->Truncate(header_size_);
    file_->Sync();
  }
  size_ = header_size_;
  records_ = 0;
}

// Reset runs first, so a removal that fails or is lost leaves a header-only file, which replays to
// nothing.
void cSendJournal::Remove() {
  Reset();
  file_.reset();
  fs_.Remove(path_);
  // Only tidiness: a journal whose removal is lost holds no record.
  fs_.SyncDirectory(platform::DirName(path_));
}

// Reads the whole file into memory. Records are taken in order until the first bad magic, a length
// over kMaxBody or past the end, a check mismatch or an unparsable body; everything after it is
// ignored, as after a torn last write. Errors from Open and ReadExact propagate.
std::vector<cSendJournalRecord> ReadSendJournal(platform::FileSystem& fs, const std::string& path) {
  std::vector<cSendJournalRecord> out;
  std::unique_ptr<platform::File> f = fs.Open(path, platform::OpenMode::kRead);
  const uint64_t size = f->Size();
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) f->ReadExact(0, bytes.data(), bytes.size());
  const std::string header = Header();
  // A file shorter than the header also compares unequal here and gives no records.
  if (bytes.compare(0, header.size(), header) != 0) return out;
  cReader in(std::string_view(bytes).substr(header.size()));
  for (;;) {
    std::string_view magic, body;
    uint32_t len = 0;
    uint64_t check = 0;
    if (!in.Bytes(4, magic) || magic != std::string_view(kRecordMagic, 4)) break;
    if (!in.U32(len) || len > kMaxBody || !in.U64(check) || !in.Bytes(len, body)) break;
    if (Check(body) != check) break;
    cSendJournalRecord r;
    if (!ParseBody(body, r)) break;
    out.push_back(std::move(r));
  }
  return out;
}

// Keeps only files whose names start with the prefix and end with the suffix, skipping locked
// ones. The length test keeps both compares in range and the prefix and suffix from overlapping.
std::vector<std::string> LeftoverSendJournals(platform::FileSystem& fs,
                                              const std::string& work_folder) {
  std::vector<std::string> out;
  const std::string folder = platform::WithTrailingSlash(work_folder);
  if (!fs.IsDirectory(folder)) return out;
  const std::string prefix = kSendJournalPrefix, suffix = kSendJournalSuffix;
  for (const platform::DirEntry& e : fs.ListDirectory(folder)) {
    if (e.is_dir || e.name.size() < prefix.size() + suffix.size()) continue;
    if (e.name.compare(0, prefix.size(), prefix) != 0 ||
        e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string path = platform::JoinPath(folder, e.name);
    if (!fs.IsLocked(path)) out.push_back(path);
  }
  // Oldest names first is no promise; the order does not matter, as each
  // record stands on its own.
  std::sort(out.begin(), out.end());
  return out;
}

// Each filing adds the item under its recorded key when that key is free. When the key holds the
// same item, or any item of the mailbox is identical, the filing is skipped as already made; a
// different item under the key gets a fresh key. The source is deleted only when its key still
// holds the exact source item. Replaying a record a second time therefore adds and deletes
// nothing.
cSendJournalApplied ApplySendJournalRecord(const cSendJournalRecord& r,
                                           const std::function<TQDB&(const std::string&)>& engine) {
  cSendJournalApplied applied;
  for (const cSendJournalFiling& f : r.Filings) {
    const std::string& item = f.SameAsSource ? r.SourceItem : f.Item;
    TQDB& dst = engine(f.TargetPath);
    std::string key = f.TargetKey;
    if (dst.FindKey(key)) {
      if (dst.GetItem() == item || HoldsItem(dst, item)) continue;
      key = NewMessageKey(dst);
    }
    dst.AddItem(item, key);
    applied.Added.emplace_back(f.TargetPath, key);
  }
  if (r.SourcePath.empty()) return applied;  // no queue mailbox to take it out of
  TQDB& src = engine(r.SourcePath);
  if (src.FindKey(r.SourceKey) && src.GetItem() == r.SourceItem) {
    src.DeleteItem();
    applied.SourceRemoved = true;
  }
  return applied;
}

namespace {

// True when path names a file inside root (with a trailing "/") without
// "." or ".." steps: a journal's paths are data, and one that leads
// elsewhere is never opened.
bool InsideMailFolder(const std::string& path, const std::string& root) {
  // With root "/m/": "/m/a/b" passes, "/m/../x" fails on "..", "/m//x" fails on the empty step,
  // and "/m/" fails on length.
  if (root.empty() || root.back() != '/' || path.size() <= root.size() ||
      path.compare(0, root.size(), root) != 0 || path.find('\0') != std::string::npos)
    return false;
  for (size_t start = root.size();;) {
    const size_t slash = path.find('/', start);
    const std::string_view part(path.data() + start,
                                (slash == std::string::npos ? path.size() : slash) - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// True when the mailbox at path is protected by a password: an opening
// without one is refused for it.
bool AsksForPassword(platform::FileSystem& fs, const std::string& work_folder,
                     const std::string& path) {
  // Only EQDBInvalidPW counts as a password. Any other failure while opening the read-only probe
  // answers false.
  try {
    TQDB probe(fs, work_folder);
    probe.SetReadOnly(true);
    probe.SetFileName(path);
    probe.SetFileName("");
  } catch (const EQDBInvalidPW&) {
    return true;
  } catch (...) {
  }
  return false;
}

std::string NotFiled(const std::string& path, const std::string& why) {
  return Translate("The messages sent before the interruption could not be filed in ") + path +
         ": " + why;
}

const char* const kGone = "it no longer exists";
const char* const kLocked = "it asks for a password that was not given";

}  // namespace

cSendJournalReplay ReplaySendJournals(platform::FileSystem& fs, const std::string& work_folder,
                                      const cSendJournalMailboxes& m) {
  cSendJournalReplay out;
  std::set<std::string> changed;
  // Why a target cannot be filed into ("" when it can), asked once each.
  std::map<std::string, std::string> unusable;
  // A non-empty reason means unusable (missing, or locked by a password). Any other opening error
  // throws EMailboxError, which ends the replay before the journal is removed.
  auto why_unusable = [&](const std::string& path) -> std::string {
    auto known = unusable.find(path);
    if (known != unusable.end()) return known->second;
    std::string why;
    if (!m.Exists(path)) {
      why = Translate(kGone);
    } else {
      try {
        m.Engine(path);
      } catch (const std::exception& e) {
        if (!AsksForPassword(fs, m.WorkFolder, path)) throw EMailboxError(NotFiled(path, e.what()));
        why = Translate(kLocked);
      }
    }
    unusable[path] = why;
    return why;
  };
  // Makes sure the fallback can be filed into; throws why not.
  auto fallback = [&] {
    // A cached usable fallback returns at once, and a cached reason other than "gone" throws.
    // Otherwise the fallback is created when missing, opened, and then cached as usable.
    const std::string& path = m.Fallback;
    auto known = unusable.find(path);
    if (known != unusable.end() && known->second.empty()) return;
    if (known != unusable.end() && known->second != Translate(kGone))
      throw EMailboxError(NotFiled(path, known->second));
    if (!m.Exists(path)) {
      try {
        m.Create(path);
      } catch (const std::exception& e) {
        throw EMailboxError(NotFiled(
            path, Translate("it does not exist and could not be made: ") + std::string(e.what())));
      }
    }
    try {
      m.Engine(path);
    } catch (const std::exception& e) {
      throw EMailboxError(
          NotFiled(path, AsksForPassword(fs, m.WorkFolder, path) ? Translate(kLocked) : e.what()));
    }
    unusable[path] = "";
  };
  // The (target, copy?) of filings not made as recorded: how many, and why.
  std::map<std::pair<std::string, bool>, std::pair<int, std::string>> elsewhere;

  for (const std::string& path : LeftoverSendJournals(fs, work_folder)) {
    std::vector<cSendJournalRecord> records;
    try {
      records = ReadSendJournal(fs, path);
    } catch (const std::exception& e) {
      throw EMailboxError(Translate("The send journal ") + path +
                          Translate(" could not be read: ") + e.what() + ". " +
                          Translate("It may hold the only copy of messages sent before the "
                                    "interruption, so nothing is sent until it can be read."));
    }
    std::set<std::string> targets, sources;
    bool refused = false;
    for (cSendJournalRecord& r : records) {
      // outside holds the first path outside the mail folder, the source checked before the
      // targets; one such path refuses the whole record.
      std::string outside = InsideMailFolder(r.SourcePath, m.MailFolder) ? "" : r.SourcePath;
      for (const cSendJournalFiling& f : r.Filings)
        if (outside.empty() && !InsideMailFolder(f.TargetPath, m.MailFolder))
          outside = f.TargetPath;
      if (!outside.empty()) {
        refused = true;
        out.Refused.push_back(Translate("A send journal record names the mailbox ") + outside +
                              Translate(", which is outside the mail folder: it was not filed, "
                                        "and its message stays where it was queued. The "
                                        "journal is kept as ") +
                              path + kRefusedSendJournalSuffix + ".");
        continue;
      }
      // A queue mailbox that is gone holds nothing to take out.
      if (!m.Exists(r.SourcePath)) r.SourcePath.clear();
      // When the record files the message itself somewhere, a separate copy aimed at an unusable
      // mailbox is dropped below rather than redirected.
      const bool has_own = std::any_of(r.Filings.begin(), r.Filings.end(),
                                       [](const cSendJournalFiling& f) { return f.SameAsSource; });
      std::vector<cSendJournalFiling> filings;
      for (cSendJournalFiling& f : r.Filings) {
        const std::string why = why_unusable(f.TargetPath);
        if (!why.empty()) {
          fallback();
          if (f.TargetPath != m.Fallback) {
            // As for a sent message whose rule points to a missing mailbox:
            // no copy, and the message itself goes to the fallback.
            auto& n = elsewhere[{f.TargetPath, !f.SameAsSource && has_own}];
            ++n.first;
            n.second = why;
            if (!f.SameAsSource && has_own) continue;
            f.TargetPath = m.Fallback;
          }
        }
        // After redirection several filings can name the fallback; only the first is kept, so the
        // message is not filed there twice.
        const bool there =
            std::any_of(filings.begin(), filings.end(),
                        [&](const cSendJournalFiling& g) { return g.TargetPath == f.TargetPath; });
        if (!there) filings.push_back(std::move(f));
      }
      r.Filings = std::move(filings);
      if (!r.SourcePath.empty()) {
        try {
          // Opening the source before anything is added reports a failure there as one of taking
          // messages out.
          m.Engine(r.SourcePath);
        } catch (const std::exception& e) {
          throw EMailboxError(
              Translate("The messages sent before the interruption could not be taken out of ") +
              r.SourcePath + ": " + e.what());
        }
      }
      // The mailbox asked for last is the one a failure is about.
      std::string at;
      cSendJournalApplied applied;
      try {
        // at keeps the last mailbox requested, so the error names the mailbox that failed.
        applied = ApplySendJournalRecord(r, [&](const std::string& p) -> TQDB& {
          at = p;
          return m.Engine(p);
        });
      } catch (const std::exception& e) {
        throw EMailboxError(NotFiled(at, e.what()));
      }
      for (const cSendJournalFiling& f : r.Filings) targets.insert(f.TargetPath);
      if (!r.SourcePath.empty()) sources.insert(r.SourcePath);
      for (const auto& added : applied.Added) changed.insert(added.first);
      if (applied.SourceRemoved) {
        out.Removed.emplace_back(r.SourcePath, r.SourceKey);
        changed.insert(r.SourcePath);
      }
    }
    // Targets first: a crash between leaves a message in both, which the
    // journal (removed last) still finishes.
    auto flush = [&](const std::string& p) {
      try {
        m.Engine(p).FlushIndex();
      } catch (const std::exception& e) {
        throw EMailboxError(NotFiled(p, e.what()));
      }
    };
    // A source that was also a target has already been flushed.
    for (const std::string& t : targets) flush(t);
    for (const std::string& s : sources)
      if (!targets.count(s)) flush(s);
    if (refused) {
      // Kept for the user to look at, never replayed again.
      fs.Rename(path, path + kRefusedSendJournalSuffix);
      fs.SyncDirectory(platform::DirName(path));
    } else {
      // Reached only after every record and flush succeeded. A throw earlier leaves the journal
      // for the next start, where the already filed items are skipped.
      fs.Remove(path);
    }
  }
  // One notice per (target, copy?) pair, in the map's sorted order.
  for (const auto& [where, n] : elsewhere) {
    const std::string count = std::to_string(n.first);
    if (where.second)
      out.Notices.push_back(Translate("The copy of ") + count +
                            Translate(" message(s) sent before the interruption was not made in ") +
                            where.first + " (" + n.second + ").");
    else
      out.Notices.push_back(
          count + Translate(" message(s) sent before the interruption were filed in ") +
          m.Fallback + Translate(" instead of ") + where.first + " (" + n.second + ").");
  }
  out.Changed.assign(changed.begin(), changed.end());
  return out;
}

// Exists counts only nodes that are mailboxes. Create makes the file and adds the sent-items node
// under the root; in this file it is called only with m.Fallback, the sent-items path.
cSendJournalMailboxes ProgramSendJournalMailboxes(
    TQDBDataModule& data, const std::function<TQDB&(const std::string&)>& engine) {
  cMailTree& tree = data.tree();
  cSendJournalMailboxes m;
  m.Engine = engine;
  m.Exists = [&tree](const std::string& path) {
    const cMailNode* n = tree.FindNodeByPath(path);
    return n && n->IsMailbox();
  };
  m.Create = [&tree](const std::string& path) {
    tree.CreateMailboxFile(path);
    tree.AddChild(tree.Root(), kDefaultMailboxNames[kNodeSentItems], kNodeSentItems);
    tree.Sort();
  };
  m.MailFolder = tree.MailFolder();
  // Mail folder + default sent-items name + mailbox extension. InsideMailFolder refuses every path
  // when MailFolder lacks a trailing '/'.
  m.Fallback = tree.MailFolder() + kDefaultMailboxNames[kNodeSentItems] + kMailboxExtension;
  m.WorkFolder = data.WorkFolder();
  return m;
}

void ShowSendJournalNotices(IDialogs& dialogs, const cSendJournalReplay& done) {
  if (done.Notices.empty()) return;
  std::string text;
  // Notices are joined with CRLF into one warning box; the Refused messages are not shown here.
  for (const std::string& n : done.Notices) text += (text.empty() ? "" : "\r\n") + n;
  dialogs.MessageBox(Translate(kSendJournalNoticeCaption), text, MsgIcon::kWarning);
}

}  // namespace rp
