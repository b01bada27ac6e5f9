// TQDB: the mailbox database engine.
//
// One TQDB opens one mailbox file (format written down in doc/qdb-format.md),
// keeps its index in memory and reads, adds, replaces and deletes items (byte
// blobs) by key. It never edits the mailbox file in place: opening splits it
// into two work files in the work folder (data section "QDB*.tmp", index
// section "QIX*.tmp"), every change goes to those, and closing merges them
// into a new file that replaces the mailbox file with one atomic rename. Work
// files a crash leaves behind are merged back by RecoverWorkFiles.
//
// Work-file identity: the index work file starts with a small header of its
// own (doc/work-files.md) naming the mailbox the pair serves, how many
// index writes with changes it has seen and when its index was last made
// durable. Before a mailbox is opened for writing, a pair of that mailbox
// left by a dead process (no lock on its data work file) is merged into it,
// so a fresh pair is never made beside an orphaned one; other orphans of
// the same mailbox are set aside into the kept folder ("kept" inside the
// work folder), never deleted.
//
// Durability: the work files are made durable by every FlushIndex (data
// first, then the index by write-sync-rename), so a crash at any moment
// recovers the mailbox as of the last FlushIndex, and the mailbox file
// itself is only ever replaced whole. Opening copies the data section
// without a sync and writes no index work file: until the first FlushIndex
// the mailbox file holds the state of opening, and a data work file
// without its index is never taken for recovery.
//
// Read-only opens (the ReadOnly property, or a mailbox file without write
// permission) read the mailbox file where it is and write nothing at all,
// except to undo an unfinished append (below).
//
// Appending in place (the AppendInPlace property): an engine opened so
// works on the mailbox file itself instead of a copy. New blobs go at the
// end of the data section, over the old index section; the index is only
// ever rewritten whole, so nothing an old entry points at is touched.
// Before the first byte of the mailbox file changes, a rollback note
// ("QAP*.tmp" in the work folder, doc/work-files.md) is made durable: the
// old file size, data length and every byte from the old end of the data
// on. Closing writes the new index after the data, then the new data
// length into the header, syncs, and only then removes the note; a close
// without saving, a failed write or a crash rolls the file back from the
// note. Every open (read-only ones too), RecoverWorkFiles and
// RollBackAppend undo the append of a note whose engine is gone; a note
// whose engine still runs (it holds a lock on it) makes opens fail as "in
// use". An append open falls back to the work files when the mailbox has
// a live pair of them (another engine has it open for writing). Packing,
// compressing and SaveAs are refused while appending.
//
// The engine runs on one thread. Operations that report progress let the
// event pump run; an event handler must not start another operation on the
// same engine while one is running. Handlers set on the engine may still be
// called while a destructor closes the file: clear them first when what they
// capture goes away before the engine.
//
// Ownership: the FileSystem and the EventPump are the owner's and must
// outlive the engine. Destroying an engine with a file open closes it; a
// failure then is swallowed and leaves the work files for recovery.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "store/QDBCodec.h"

namespace rp {

// --- Errors ----------------------------------------------------------------

class EQDBError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EQDBListError : public EQDBError {
  using EQDBError::EQDBError;
};
class EQDBFileError : public EQDBError {
  using EQDBError::EQDBError;
};
class EQDBIndexError : public EQDBError {
 public:
  using EQDBError::EQDBError;
};
class EQDBInvalidPW : public EQDBError {
  using EQDBError::EQDBError;
};
class EQDBNoCompress : public EQDBError {
  using EQDBError::EQDBError;
};
class EQDBBadKey : public EQDBError {
  using EQDBError::EQDBError;
};
class EQDBOutOfBounds : public EQDBIndexError {
  using EQDBIndexError::EQDBIndexError;
};
class EQDBNoData : public EQDBIndexError {
  using EQDBIndexError::EQDBIndexError;
};
class EQDBReadOnly : public EQDBIndexError {
  using EQDBIndexError::EQDBIndexError;
};
class EQDBNoFile : public EQDBIndexError {
  using EQDBIndexError::EQDBIndexError;
};

// Key comparison of the mailbox format: bytes, with the ASCII letters folded
// to one case unless case_sensitive. Never locale-dependent.
int QDBCompareKeys(std::string_view a, std::string_view b, bool case_sensitive);

// --- Lists -----------------------------------------------------------------

// Most entries any list holds.
inline constexpr size_t kQDBMaxListCount = 67108864;

// A growable array that refuses to grow past its limit ("The list index is
// out of bounds") and turns a failed allocation into "Insufficient memory to
// compress or expand", both as EQDBListError.
template <class T>
class TQDBList {
 public:
  explicit TQDBList(size_t limit = kQDBMaxListCount) : limit_(limit) {}
  size_t Count() const { return items_.size(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  void Insert(size_t at, T v) {
    Grow();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(v));
  }
  void Add(T v) {
    Grow();
    items_.push_back(std::move(v));
  }
  void Delete(size_t at) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at)); }
  void Clear() { items_.clear(); }
  std::vector<T>& Items() { return items_; }
  const std::vector<T>& Items() const { return items_; }
  size_t Limit() const { return limit_; }

 private:
  void Grow() {
    if (items_.size() >= limit_) throw EQDBListError("The list index is out of bounds");
    if (items_.size() == items_.capacity()) {
      try {
        items_.reserve(items_.empty() ? 16 : items_.size() * 2);
      } catch (const std::bad_alloc&) {
        throw EQDBListError("Insufficient memory to compress or expand");
      }
    }
  }
  std::vector<T> items_;
  size_t limit_;
};

// Keys (at most 255 bytes) with an object each. Sorted: Add inserts at the
// place found by binary search and refuses an equal key ("Duplicate keys are
// not allowed"); not sorted: Add appends.
//
// An entry (its object, then its key's bytes) lives in blocks the list
// allocates in bulk, and an entry that goes is reused by a later one of
// the same size class: a mailbox's index of 100,000 entries is loaded with
// a few dozen allocations instead of 200,000, and dropped as quickly.
template <class T>
class TQDBStringList {
 public:
  explicit TQDBStringList(size_t limit = kQDBMaxListCount) : list_(limit) {}
  ~TQDBStringList() { Clear(); }
  TQDBStringList(const TQDBStringList&) = delete;
  TQDBStringList& operator=(const TQDBStringList&) = delete;

  size_t Count() const { return list_.Count(); }
  std::string_view Key(size_t i) const { return list_[i]->key(); }
  T& Object(size_t i) { return list_[i]->object; }
  const T& Object(size_t i) const { return list_[i]->object; }

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted) {
    if (sorted && !sorted_) Sort();
    sorted_ = sorted;
  }
  bool CaseSensitive() const { return case_sensitive_; }
  // Turning case sensitivity off drops each entry equal (without regard to
  // case) to the one before it.
  void SetCaseSensitive(bool cs) {
    if (cs == case_sensitive_) return;
    case_sensitive_ = cs;
    if (sorted_) {
      Sort();
      if (!cs) DropDuplicates();
    }
  }

  // Binary search; *at gets the position found or the insertion point.
  bool Find(std::string_view key, size_t* at) const {
    size_t lo = 0, hi = list_.Count();
    while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      int c = QDBCompareKeys(list_[mid]->key(), key, case_sensitive_);
      if (c < 0)
        lo = mid + 1;
      else if (c > 0)
        hi = mid;
      else {
        *at = mid;
        return true;
      }
    }
    *at = lo;
    return false;
  }
  // Linear search for unsorted lists.
  bool IndexOf(std::string_view key, size_t* at) const {
    if (sorted_) return Find(key, at);
    for (size_t i = 0; i < list_.Count(); ++i)
      if (QDBCompareKeys(list_[i]->key(), key, case_sensitive_) == 0) {
        *at = i;
        return true;
      }
    return false;
  }

  // Returns the new entry's position.
  size_t Add(std::string_view key, T object) {
    size_t at = list_.Count();
    if (sorted_ && Find(key, &at)) throw EQDBListError("Duplicate keys are not allowed");
    Insert(at, key, std::move(object));
    return at;
  }
  void Insert(size_t at, std::string_view key, T object) {
    Entry* e = New(key.substr(0, 255), std::move(object));
    try {
      list_.Insert(at, e);
    } catch (...) {
      Release(e);
      throw;
    }
  }
  // Room for n entries in all, so that adding up to that many grows
  // nothing (a hint: a failure to make room is left to the adds).
  void Reserve(size_t n) {
    try {
      list_.Items().reserve(std::min(n, limit()));
    } catch (const std::bad_alloc&) {
    }
  }
  void Delete(size_t at) {
    Entry* e = list_[at];
    list_.Delete(at);
    Release(e);
  }
  void Clear() {
    if constexpr (!std::is_trivially_destructible_v<T>)
      for (Entry* e : list_.Items()) e->object.~T();
    list_.Clear();
    blocks_.clear();
    free_.fill(nullptr);
    room_ = nullptr;
    room_left_ = 0;
  }
  // Reverses all entries and marks the list sorted.
  void Reverse() {
    auto& v = list_.Items();
    std::reverse(v.begin(), v.end());
    sorted_ = true;
  }
  // True when every key is strictly above the one before it.
  bool InOrder() const {
    for (size_t i = 1; i < list_.Count(); ++i)
      if (QDBCompareKeys(list_[i - 1]->key(), list_[i]->key(), case_sensitive_) >= 0) return false;
    return true;
  }
  // Stable sort under the list's comparison.
  void Sort() {
    auto& v = list_.Items();
    std::stable_sort(v.begin(), v.end(), [this](const Entry* a, const Entry* b) {
      return QDBCompareKeys(a->key(), b->key(), case_sensitive_) < 0;
    });
  }
  // Removes each entry equal to its predecessor; returns how many went.
  size_t DropDuplicates() {
    auto& v = list_.Items();
    if (v.empty()) return 0;
    size_t kept = 1;
    for (size_t i = 1; i < v.size(); ++i) {
      if (QDBCompareKeys(v[kept - 1]->key(), v[i]->key(), case_sensitive_) == 0)
        Release(v[i]);
      else
        v[kept++] = v[i];
    }
    const size_t gone = v.size() - kept;
    v.resize(kept);
    return gone;
  }

 private:
  // An entry: its object, then its key's bytes in a chunk of its size
  // class (room for 8 * (size_class + 1) key bytes).
  struct Entry {
    T object;
    uint8_t size;
    uint8_t size_class;
    char* bytes() { return reinterpret_cast<char*>(this) + sizeof(Entry); }
    const char* bytes() const { return reinterpret_cast<const char*>(this) + sizeof(Entry); }
    std::string_view key() const { return {bytes(), size}; }
  };
  static constexpr size_t kClasses = 32;
  static constexpr size_t ChunkSize(size_t size_class) {
    const size_t n = sizeof(Entry) + 8 * (size_class + 1);
    return (n + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
  }
  static constexpr size_t kBlockSize = 64 * 1024;
  static_assert(ChunkSize(kClasses - 1) <= kBlockSize);
  static_assert(alignof(Entry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  size_t limit() const { return list_.Limit(); }

  Entry* New(std::string_view key, T&& object) {
    const size_t c = key.size() / 8;
    void* at = free_[c];
    if (at) {
      Entry* next;
      std::memcpy(&next, at, sizeof next);
      free_[c] = next;
    } else {
      const size_t n = ChunkSize(c);
      if (room_left_ < n) {
        blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize));
        room_ = blocks_.back().get();
        room_left_ = kBlockSize;
      }
      at = room_;
      room_ += n;
      room_left_ -= n;
    }
    Entry* e;
    try {
      e = ::new (at)
          Entry{std::move(object), static_cast<uint8_t>(key.size()), static_cast<uint8_t>(c)};
    } catch (...) {
      PushFree(at, c);
      throw;
    }
    std::memcpy(e->bytes(), key.data(), key.size());
    return e;
  }
  void Release(Entry* e) {
    const size_t c = e->size_class;
    e->object.~T();
    PushFree(e, c);
  }
  void PushFree(void* at, size_t c) {
    Entry* next = free_[c];
    std::memcpy(at, &next, sizeof next);
    free_[c] = static_cast<Entry*>(at);
  }

  TQDBList<Entry*> list_;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::array<Entry*, kClasses> free_{};
  unsigned char* room_ = nullptr;
  size_t room_left_ = 0;
  bool sorted_ = false;
  bool case_sensitive_ = false;
};

// One index entry: where the blob lies in the data section.
struct TIndex {
  int32_t position = 0;
  int32_t size = 0;
  uint32_t flags = 0;  // bit 0 hidden, bit 1 compressed
};
inline constexpr uint32_t kQDBHidden = 1;
inline constexpr uint32_t kQDBCompressed = 2;

class TIndexList : public TQDBStringList<TIndex> {
 public:
  using TQDBStringList<TIndex>::TQDBStringList;
  void EmptyAndClear() { Clear(); }
};

// Copies of recently used items, evicting the least recently used entry to
// stay within the limit. Keys compare case-sensitively.
class TCacheList {
 public:
  size_t Limit() const { return limit_; }
  void SetLimit(size_t limit) {
    limit_ = limit;
    Clear();
  }
  size_t Total() const { return total_; }
  size_t Count() const { return entries_.size(); }
  // Copies the cached bytes into out and renews the entry; false when absent.
  bool Get(const std::string& key, std::string& out);
  // Caches a copy when size < limit, evicting older entries as needed.
  void Put(const std::string& key, const std::string& data);
  void Drop(const std::string& key);
  void Clear();

  uint64_t reads = 0;
  uint64_t hits = 0;

 private:
  // One cached item. The list runs from the oldest use stamp to the newest,
  // so renewing an entry is a splice and eviction takes the front: no
  // allocation on a hit.
  struct TCache {
    std::string key;
    uint64_t stamp;
    std::string data;
  };
  std::list<TCache> lru_;
  std::unordered_map<std::string, std::list<TCache>::iterator> entries_;
  size_t total_ = 0;
  size_t limit_ = 65536;
  uint64_t next_stamp_ = 0;
};

// --- Streams ---------------------------------------------------------------

// A buffered stream over an open file that reads and writes zero-terminated
// keys and 32-bit little-endian integers. Its buffer is the file's size
// bounded to 1,024 to 524,288 bytes. Reads past the end return false.
class TBFStream {
 public:
  TBFStream(platform::File* file, uint64_t start = 0);
  ~TBFStream();
  bool ReadInt(int32_t* v);
  bool ReadUInt(uint32_t* v);
  // A key of at most 255 bytes ending in a zero byte; false when the zero
  // byte is not within 256 bytes or the data ends first.
  bool ReadKey(std::string* key);
  bool ReadBytes(void* buf, size_t n);
  void WriteInt(int32_t v);
  void WriteKey(const std::string& key);
  void WriteBytes(const void* buf, size_t n);
  // Writes out the buffered bytes.
  void Flush();
  uint64_t Position() const { return pos_ + static_cast<uint64_t>(cur_); }

 protected:
  platform::File* file_;

 private:
  bool Fill();
  std::string buf_;
  uint64_t pos_;     // file offset of buf_[0]
  size_t cur_ = 0;   // read or write cursor in buf_
  size_t have_ = 0;  // valid bytes in buf_ when reading
  bool writing_ = false;
  uint64_t file_size_;
};

// A TBFStream on a new temporary file "QDT*.tmp" in a folder. Commit() makes
// the written bytes durable and moves the file into the place of its target
// in one atomic rename (then syncs the folder); without Commit the temporary
// file is deleted when the stream goes away and the target is untouched.
class TTempBFStream : public TBFStream {
 public:
  TTempBFStream(platform::FileSystem& fs, const std::string& dir, const std::string& target);
  ~TTempBFStream();
  void Commit();

 private:
  TTempBFStream(platform::FileSystem& fs, std::unique_ptr<platform::File> file,
                const std::string& target);
  platform::FileSystem& fs_;
  std::unique_ptr<platform::File> owned_;
  std::string temp_path_;
  std::string target_;
  bool committed_ = false;
};

// --- Work files ------------------------------------------------------------

// A pair of work files found in the work folder or its kept folder, with
// what its identity header says.
struct TWorkFileInfo {
  std::string data_path;   // "QDB*.tmp"
  std::string index_path;  // its "QIX*.tmp" companion, in the same folder
  std::string mailbox;     // the mailbox it serves; empty for a pair without identity
  int32_t revision = 0;    // index writes with changes since the mailbox was opened
  int64_t written_ns = 0;  // when its index was last made durable (ns since the Unix epoch)
  int32_t entries = 0;     // entries of its index
  bool live = false;       // an engine holds it
  bool kept = false;       // set aside in the kept folder
};

// Which of two pairs of one mailbox is recovered first: one whose index was
// written with changes after opening before one that only holds the copy
// made at opening; then the most recent durable index; then the fuller one.
bool QDBWorkFileBefore(const TWorkFileInfo& a, const TWorkFileInfo& b);

// The folder that set-aside work files go to, inside a work folder.
std::string QDBKeptFolder(const std::string& work_folder);

// The rollback note of an in-place append of mailbox (a full path) in a
// work folder: its name depends on the path alone, so an open finds it
// without listing the folder.
std::string QDBAppendNotePath(const std::string& work_folder, const std::string& mailbox);

// --- Engine ----------------------------------------------------------------

class TQDB {
 public:
  // fs: the file seam. work_folder: where the work files go; created when
  // missing.
  TQDB(platform::FileSystem& fs, std::string work_folder);
  ~TQDB();
  TQDB(const TQDB&) = delete;
  TQDB& operator=(const TQDB&) = delete;

  // --- Properties ---
  const std::string& FileName() const { return file_name_; }
  // Closes the open file, if any, and opens the named one (creating an empty
  // mailbox when it does not exist); an empty name only closes.
  void SetFileName(const std::string& name);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& pw) { password_ = pw.substr(0, 255); }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool SaveOnClose() const { return save_on_close_; }
  void SetSaveOnClose(bool v) { save_on_close_ = v; }
  bool Compression() const { return compression_; }
  void SetCompression(bool v) { compression_ = v; }
  bool ExpandedFileNames() const { return expanded_file_names_; }
  void SetExpandedFileNames(bool v) { expanded_file_names_ = v; }
  // Open the next file for appending in place when nothing else has it
  // open for writing; AppendingInPlace says whether the open one is.
  bool AppendInPlace() const { return append_in_place_; }
  void SetAppendInPlace(bool v) { append_in_place_ = v; }
  bool AppendingInPlace() const { return appending_; }
  size_t CacheSize() const { return cache_.Limit(); }
  void SetCacheSize(size_t bytes) { cache_.SetLimit(bytes); }
  // hits * 100 / reads, rounded; 0 before any read.
  int CacheFrequency() const;
  // Whatever the value, resets the read and hit counters.
  void SetCacheFrequency(int) { cache_.reads = cache_.hits = 0; }
  int Count() const { return static_cast<int>(items_.Count()); }
  int ItemIndex() const { return item_index_; }
  const std::string& Key() const { return key_; }
  bool Modified() const { return modified_; }
  bool IsOpen() const { return open_; }
  bool CaseSensitive() const { return items_.CaseSensitive(); }
  const std::string& WorkFolder() const { return work_folder_; }
  // The open file's data work file (empty for read-only opens).
  const std::string& DataWorkFile() const { return data_path_; }
  // The file the engine reads blobs from, when it holds them as stored
  // (not scrambled): the data work file, or for a read-only open the very
  // mailbox file that was opened and checked. *base gets where the data
  // section begins in it. nullptr when there is none (nothing open, a
  // protected mailbox read where it lies, or appending in place). Valid
  // while the engine stays open; reads at a position do not disturb it.
  platform::File* PlainDataFile(uint64_t* base) const {
    if (!open_ || !data_ || scrambled_ || appending_) return nullptr;
    *base = data_base_;
    return data_.get();
  }

  // --- Items ---
  void AddItem(const std::string& data, const std::string& key);
  void ChangeItem(const std::string& data);
  void GetItem(std::string& out);
  std::string GetItem() {
    std::string s;
    GetItem(s);
    return s;
  }
  void DeleteItem();
  bool FindKey(const std::string& key);
  void GoToItem(int position);
  void GetKeys(std::vector<std::string>& keys);
  void GetKeys(TQDBStringList<int>& keys);
  // The index entry of the current item (throws as GetItem does).
  TIndex CurrentIndex() const;
  // The key and the index entry of item i (0 <= i < Count()), without
  // moving the current item; safe to call from several threads at once
  // while nothing changes the engine.
  std::string_view KeyAt(int i) const { return items_.Key(static_cast<size_t>(i)); }
  const TIndex& IndexAt(int i) const { return items_.Object(static_cast<size_t>(i)); }

  // Hidden entries (settings of the file). GetSetting throws EQDBBadKey
  // "The key '%s' does not exist" when absent. Setting "QDBCaseSensitive"
  // switches the key comparison at once; switching it off fails with
  // "Duplicate keys are not allowed" when two keys differ only in case.
  bool HasSetting(const std::string& key) const;
  std::string GetSetting(const std::string& key);
  void SetSetting(const std::string& key, const std::string& value);
  // Removes a hidden entry; nothing happens when there is none. Removing
  // "QDBCaseSensitive" leaves the comparison in force until the file is
  // opened again.
  void DeleteSetting(const std::string& key);

  void FlushIndex();
  void Pack();
  void CompressFile();
  void SaveAs(const std::string& name);

  // The first unlocked data work file left in the work folder whose index
  // companion exists; empty when there is none.
  std::string FindWorkFile();
  // Merges a data work file (or FindWorkFile's) and its index companion into
  // mailbox, replacing it, deletes both, and opens the result. Only when no
  // file is open. The pair is checked first; a damaged pair changes nothing.
  // Other pairs left for the same mailbox are set aside first, so that none
  // of them is later taken over what was recovered.
  void RecoverWorkFiles(const std::string& mailbox, const std::string& data_work_file = "");

  // Every pair of work files in the work folder (with_kept: and in its kept
  // folder); a data file without its index companion is no pair.
  std::vector<TWorkFileInfo> ListWorkFiles(bool with_kept = false);
  // The pairs of mailbox that no engine holds, best first (QDBWorkFileBefore).
  std::vector<TWorkFileInfo> OrphanedWorkFiles(const std::string& mailbox, bool with_kept = false);
  // Moves the orphaned pairs of mailbox from the work folder into the kept
  // folder, where only an explicit recovery looks for them; answers their
  // new data paths.
  std::vector<std::string> SetAsideWorkFiles(const std::string& mailbox);
  // After a mailbox file or a folder of them was renamed or moved: the
  // orphaned and kept pairs that served from (a mailbox path, or a folder
  // path ending in "/" for every mailbox below it) serve the same mailbox
  // under to from now on. Answers how many were rewritten.
  int RebindWorkFiles(const std::string& from, const std::string& to);
  std::string KeptFolder() const { return QDBKeptFolder(work_folder_); }

  // Undoes an unfinished in-place append of mailbox that a dead process
  // left (its rollback note), as every open does. Answers whether one was
  // undone. Throws EQDBFileError while the appending engine still runs, or
  // when the mailbox file cannot be written.
  bool RollBackAppend(const std::string& mailbox);

  // Forgets the open file without writing anything, as a process that dies
  // would: the work files stay behind for recovery.
  void Abandon();

  // Statistics of the open file.
  struct Stats {
    uint64_t items = 0, hidden = 0, data_bytes = 0, used_bytes = 0, compressed = 0;
  };
  Stats GetStats() const;

  // Nesting: while above 0, moving the current item fires no OnNavigate.
  void BeginBatch() { ++batch_depth_; }
  void EndBatch();

  // --- Notifications ---
  std::function<void(std::string& password)> OnDemandPassword;
  std::function<void()> OnAdded, OnChanged, BeforeDelete, AfterDelete, OnDeleted, OnFound,
      OnNavigate, OnFileAssigned;
  // When set, each replaces the exception of its case; the operation is skipped.
  std::function<void()> WarnNoData, WarnOutOfBounds, WarnReadOnly;
  std::function<void(int percent, int kind)> ProgressUpdate;
  // A pair left by a dead process was merged into the mailbox being opened
  // (the mailbox, the pair's data work file, now deleted).
  std::function<void(const std::string& mailbox, const std::string& work_file)> OnRecovered;
  // A damaged pair of the mailbox being opened was set aside (the mailbox,
  // the data work file's new path in the kept folder).
  std::function<void(const std::string& mailbox, const std::string& kept_file)> OnSetAside;
  // The pump that lets the user interface run during long operations
  // (nullptr, the default: nothing runs until the operation ends).
  void SetEventPump(platform::EventPump* pump) { pump_ = pump; }

 private:
  struct Source;  // where blobs are read from
  class Progress;

  void Open(const std::string& path);
  // In-place appending: the note, the write of the end, the undo.
  // file: where the mailbox lies now when it was moved since (empty: at
  // mailbox).
  bool RollBackNote(const std::string& note_path, const std::string& mailbox, bool own,
                    const std::string& file = "");
  void WriteAppendNote();
  void CommitAppend();
  void CloseAppend();
  bool HasLivePair(const std::string& mailbox);
  void RecoverOrphans(const std::string& path);
  bool CheckPasswordOf(const std::string& path, bool* has_password);
  std::string SetAside(const TWorkFileInfo& w);
  void SetAsideOthers(const std::string& mailbox, const std::string& except);
  std::string IdentityHeader(const std::string& mailbox, int32_t revision) const;
  void Close();
  void CloseOrDiscard(bool write_back);
  void ResetState();
  void CreateEmptyFile(const std::string& path);
  void SplitFile(const std::string& path);
  void LoadIndex(const std::string& index, uint64_t data_len, const std::string& what,
                 TIndexList& items, TIndexList& hidden, bool& case_sensitive, int progress_kind);
  std::string SerializeIndex(int progress_kind, const std::vector<int32_t>* hidden_pos,
                             const std::vector<int32_t>* item_pos);
  void WriteIndexWorkFile(int progress_kind);
  void Merge(const Source& src, const std::string& target, const std::string& index_bytes,
             const std::string& password);
  std::string ReadBlob(const TIndex& ix);
  std::string EncodeBlob(const std::string& data, uint32_t* flags);
  void WriteData(uint64_t at, const std::string& bytes);
  uint64_t DataEnd();
  bool CheckFile(const char* op);
  bool CheckWritable();
  bool CheckData();
  void Navigate();
  void SetCurrent(int i);
  void Yield();
  [[noreturn]] void ThrowIo(const platform::IoError& e, const std::string& name);
  [[noreturn]] void ThrowInvalid(bool index_error);
  std::string ExpandName(const std::string& name) const;

  platform::FileSystem* fs_;
  std::string work_folder_;
  platform::EventPump* pump_ = nullptr;

  std::string file_name_;
  std::string password_;
  bool read_only_ = false;
  bool save_on_close_ = true;
  bool compression_ = false;
  bool expanded_file_names_ = true;
  int batch_depth_ = 0;

  bool open_ = false;
  bool direct_ = false;  // read-only: blobs come from the mailbox file itself
  std::unique_ptr<platform::File> data_;
  uint64_t data_base_ = 0;  // offset of the data section in data_
  uint64_t data_len_ = 0;   // size of the data section
  bool scrambled_ = false;  // data_ holds the scrambled section (direct mode)
  QDBKey key_k_{};
  std::string data_path_, index_path_;
  // Index writes with changes since opening (recorded in the identity).
  int32_t revision_ = 0;
  // The index work file is written first by the first FlushIndex (or pack,
  // or close with changes); until then the index section as it was opened
  // is kept here.
  bool index_file_written_ = false;
  std::string opening_index_;
  // Bytes were written to the data work file since it was last synced.
  bool data_unsynced_ = false;

  // Appending in place: the mailbox file is data_, its data section starts
  // at data_base_; the note is written (and held locked) before the first
  // change to the file.
  bool append_in_place_ = false;
  bool appending_ = false;
  bool append_failed_ = false;  // a write failed: closing rolls back
  std::unique_ptr<platform::File> note_;
  std::string note_path_;
  uint64_t append_old_size_ = 0;  // the file's size when opened
  uint64_t append_len_at_ = 0;    // where the data-len field lies
  uint64_t append_old_len_ = 0;   // the data section's length when opened

  TIndexList items_;
  TIndexList hidden_;
  TCacheList cache_;
  int item_index_ = 0;
  std::string key_;
  bool modified_ = false;
};

}  // namespace rp
