#include "store/QDB.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/Text.h"
#include "shell/unitChecksum.h"

namespace rp {

namespace {

constexpr char kFileMark[4] = {'Q', 'D', 'B', 0};
constexpr char kPasswordMark[4] = {'Q', 'P', 'W', 0};
constexpr char kIndexMark[4] = {'Q', 'I', 'X', 0};
constexpr size_t kMinBuffer = 1024;
constexpr size_t kMaxBuffer = 524288;
constexpr uint64_t kMaxSection = INT32_MAX;
const char kCaseSensitiveKey[] = "QDBCaseSensitive";

std::string Fmt(const char* pattern, const std::string& arg) {
  std::string s = pattern;
  auto at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, arg);
  return s;
}

void PutInt(std::string& s, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  char b[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
               static_cast<char>(u >> 24)};
  s.append(b, 4);
}

int32_t GetInt(const char* p) {
  auto* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                              uint32_t{b[3]} << 24);
}

size_t BufferSize(uint64_t want) {
  return static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(want, kMinBuffer), kMaxBuffer));
}

// A copy buffer of the size being copied bounded to 1 KiB .. 512 KiB; when
// memory is short, half the size is tried, down to the minimum.
std::string MakeBuffer(uint64_t want) {
  size_t n = BufferSize(want);
  for (;;) {
    try {
      return std::string(n, '\0');
    } catch (const std::bad_alloc&) {
      if (n <= kMinBuffer) throw EQDBNoCompress("Insufficient memory to compress or expand");
      n /= 2;
    }
  }
}

// Keys are text of at most 255 bytes without a zero byte: a longer key or
// one with a zero byte is cut there, as the file could hold nothing else.
std::string_view CleanKeyView(std::string_view key) {
  return key.substr(0, std::min(key.find('\0'), size_t{255}));
}
std::string CleanKey(const std::string& key) {
  return std::string(CleanKeyView(key));
}

std::string IndexCompanion(const std::string& data_path) {
  std::string name = platform::BaseName(data_path);
  return platform::JoinPath(platform::DirName(data_path),
                            "QIX" + (name.size() > 3 ? name.substr(3) : std::string()));
}

// --- Work-file identity ------------------------------------------------------
//
// The index work file begins with a header of its own that names the
// mailbox the pair serves (doc/work-files.md):
//   "QWI" 0x00  body-len:i32  body
//   body = version:i32  revision:i32  written-ns:i64  path-len:i32  path  byte*
// What follows the header is the index section, as in the mailbox file. A
// file that does not begin with a well-formed header is an index section
// alone (a pair of an older build, which serves no known mailbox).

constexpr char kIdentityMark[4] = {'Q', 'W', 'I', 0};
constexpr int32_t kIdentityVersion = 1;
constexpr size_t kIdentityFixed = 4 + 4 + 8 + 4;  // version, revision, written, path length

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void PutInt64(std::string& s, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  PutInt(s, static_cast<int32_t>(static_cast<uint32_t>(u)));
  PutInt(s, static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
}

int64_t GetInt64(const char* p) {
  const uint64_t lo = static_cast<uint32_t>(GetInt(p));
  const uint64_t hi = static_cast<uint32_t>(GetInt(p + 4));
  return static_cast<int64_t>(lo | hi << 32);
}

struct TIdentity {
  bool present = false;
  std::string mailbox;
  int32_t revision = 0;
  int64_t written_ns = 0;
  size_t index_at = 0;  // where the index section starts
};

// Reads the identity header from the first bytes of an index work file;
// head may hold more than the header.
TIdentity ParseIdentity(const std::string& head) {
  TIdentity id;
  if (head.size() < 8 || std::memcmp(head.data(), kIdentityMark, 4) != 0) return id;
  const int32_t len = GetInt(head.data() + 4);
  if (len < static_cast<int32_t>(kIdentityFixed) || static_cast<size_t>(len) > head.size() - 8)
    return id;
  const char* body = head.data() + 8;
  if (GetInt(body) < kIdentityVersion) return id;
  const int32_t path_len = GetInt(body + 16);
  if (path_len < 0 || static_cast<size_t>(path_len) > static_cast<size_t>(len) - kIdentityFixed)
    return id;
  id.present = true;
  id.revision = GetInt(body + 4);
  id.written_ns = GetInt64(body + 8);
  id.mailbox.assign(body + kIdentityFixed, static_cast<size_t>(path_len));
  id.index_at = 8 + static_cast<size_t>(len);
  return id;
}

// The index section of an index work file's bytes.
std::string IndexSection(std::string bytes) {
  const TIdentity id = ParseIdentity(bytes);
  if (id.present) bytes.erase(0, id.index_at);
  return bytes;
}

// --- Rollback note of an in-place append ---------------------------------------
//
//   "QAN" 0x00  body-len:i32  body  check:i64
//   body = version:i32  path-len:i32  path  old-size:i64  len-at:i32
//          old-data-len:i32  from:i64  head-len:i32  head  saved-len:i32  saved
// head is the mailbox's first len-at bytes (file mark, password block),
// saved its bytes from `from` to old-size; check is FNV-1a over body. A
// note that does not check out was never made durable, so the mailbox
// was never touched.

constexpr char kNoteMark[4] = {'Q', 'A', 'N', 0};
constexpr int32_t kNoteVersion = 1;

uint64_t Fnv1a(const char* p, size_t n) {
  return Fnv1a64(std::string_view(p, n));
}

struct TAppendNote {
  std::string mailbox;
  uint64_t old_size = 0;
  uint64_t len_at = 0;
  int32_t old_len = 0;
  uint64_t from = 0;
  std::string head;
  std::string saved;
};

std::string NoteBytes(const TAppendNote& n) {
  std::string body;
  PutInt(body, kNoteVersion);
  PutInt(body, static_cast<int32_t>(n.mailbox.size()));
  body += n.mailbox;
  PutInt64(body, static_cast<int64_t>(n.old_size));
  PutInt(body, static_cast<int32_t>(n.len_at));
  PutInt(body, n.old_len);
  PutInt64(body, static_cast<int64_t>(n.from));
  PutInt(body, static_cast<int32_t>(n.head.size()));
  body += n.head;
  PutInt(body, static_cast<int32_t>(n.saved.size()));
  body += n.saved;
  std::string out(kNoteMark, 4);
  PutInt(out, static_cast<int32_t>(body.size()));
  out += body;
  PutInt64(out, static_cast<int64_t>(Fnv1a(body.data(), body.size())));
  return out;
}

bool ParseNote(const std::string& b, TAppendNote* n) {
  if (b.size() < 16 || std::memcmp(b.data(), kNoteMark, 4) != 0) return false;
  const int32_t len = GetInt(b.data() + 4);
  if (len < 0 || static_cast<uint64_t>(len) + 16 != b.size()) return false;
  const char* body = b.data() + 8;
  if (static_cast<uint64_t>(GetInt64(body + len)) != Fnv1a(body, static_cast<size_t>(len)))
    return false;
  size_t at = 0;
  const size_t end = static_cast<size_t>(len);
  auto need = [&](size_t k) { return end - at >= k; };
  auto bytes = [&](std::string* out) {
    if (!need(4)) return false;
    const int32_t k = GetInt(body + at);
    at += 4;
    if (k < 0 || !need(static_cast<size_t>(k))) return false;
    out->assign(body + at, static_cast<size_t>(k));
    at += static_cast<size_t>(k);
    return true;
  };
  if (!need(4) || GetInt(body) < kNoteVersion) return false;
  at = 4;
  if (!bytes(&n->mailbox) || !need(8 + 4 + 4 + 8)) return false;
  n->old_size = static_cast<uint64_t>(GetInt64(body + at));
  n->len_at = static_cast<uint32_t>(GetInt(body + at + 8));
  n->old_len = GetInt(body + at + 12);
  n->from = static_cast<uint64_t>(GetInt64(body + at + 16));
  at += 24;
  if (!bytes(&n->head) || !bytes(&n->saved)) return false;
  return n->head.size() == n->len_at && n->from + n->saved.size() == n->old_size;
}

}  // namespace

std::string QDBAppendNotePath(const std::string& work_folder, const std::string& mailbox) {
  static const char kHex[] = "0123456789abcdef";
  uint64_t h = Fnv1a(mailbox.data(), mailbox.size());
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[static_cast<size_t>(i)] = kHex[h & 15];
  return platform::JoinPath(platform::WithoutTrailingSlash(work_folder), "QAP" + hex + ".tmp");
}

bool QDBWorkFileBefore(const TWorkFileInfo& a, const TWorkFileInfo& b) {
  if ((a.revision > 0) != (b.revision > 0)) return a.revision > 0;
  if (a.written_ns != b.written_ns) return a.written_ns > b.written_ns;
  if (a.entries != b.entries) return a.entries > b.entries;
  if (a.revision != b.revision) return a.revision > b.revision;
  return a.data_path < b.data_path;
}

std::string QDBKeptFolder(const std::string& work_folder) {
  return platform::JoinPath(platform::WithoutTrailingSlash(work_folder), "kept");
}

// Where blobs are read from: the data work file, or for read-only opens the
// mailbox file's data section (scrambled when the file has a password).
struct TQDB::Source {
  platform::File* file;
  uint64_t base;
  uint64_t len;
  bool scrambled;
  QDBKey k;

  void Read(uint64_t pos, void* buf, size_t n) const {
    file->ReadExact(base + pos, buf, n);
    if (scrambled) QDBScramble(k, len, pos, static_cast<uint8_t*>(buf), n);
  }
};

class TQDB::Progress {
 public:
  Progress(TQDB& q, int kind, size_t n) : q_(q), kind_(kind), step_(n / 10 + 1) {}
  void Tick(size_t done) {
    if (done == 0 || done % step_ != 0) return;
    if (q_.ProgressUpdate) q_.ProgressUpdate(static_cast<int>(done * 10 / step_), kind_);
    q_.Yield();
  }
  void Done() {
    if (q_.ProgressUpdate) q_.ProgressUpdate(0, kind_);
  }

 private:
  TQDB& q_;
  int kind_;
  size_t step_;
};

TQDB::TQDB(platform::FileSystem& fs, std::string work_folder)
    : fs_(&fs), work_folder_(std::move(work_folder)) {
  work_folder_ = platform::WithoutTrailingSlash(work_folder_);
  items_.SetSorted(true);
  hidden_.SetSorted(true);
}

TQDB::~TQDB() {
  if (!open_) return;
  try {
    Close();
  } catch (...) {
    // The work files stay behind for recovery.
  }
}

// --- Errors ----------------------------------------------------------------

void TQDB::ThrowIo(const platform::IoError& e, const std::string& name) {
  switch (e.error()) {
    case ENOENT:
    case ENOTDIR:
      throw EQDBFileError(Fmt("Could not find the file %s", name));
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      throw EQDBFileError("The drive you are trying to access is not ready");
    case EMFILE:
    case ENFILE:
      throw EQDBFileError("No more file handles are available");
    case EACCES:
    case EPERM:
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
    case EROFS:
      throw EQDBFileError(Fmt("The file %s seems to be in use by another program", name));
    case ENOSPC:
    case EDQUOT:
      throw EQDBFileError("The drive is full");
    case EIO:
      throw EQDBFileError(
          Fmt("The file %s could not be read or written: input/output error", name));
    default:
      throw EQDBFileError(Fmt("Unidentified problem -  %s", std::to_string(e.error())));
  }
}

void TQDB::ThrowInvalid(bool index_error) {
  std::string msg = Fmt("The file %s is not a valid QDB file", file_name_);
  if (index_error) throw EQDBIndexError(msg);
  throw EQDBFileError(msg);
}

bool TQDB::CheckFile(const char*) {
  if (!open_) throw EQDBNoFile("Illegal operation - no file assigned");
  return true;
}

bool TQDB::CheckWritable() {
  if (!read_only_) return true;
  if (WarnReadOnly) {
    WarnReadOnly();
    return false;
  }
  throw EQDBReadOnly(Fmt("%s is marked as read-only", file_name_));
}

bool TQDB::CheckData() {
  if (items_.Count() > 0) return true;
  if (WarnNoData) {
    WarnNoData();
    return false;
  }
  throw EQDBNoData(Fmt("File %s is empty", file_name_));
}

// --- Names -----------------------------------------------------------------

std::string TQDB::ExpandName(const std::string& name) const {
  if (name.empty() || !expanded_file_names_) return name;
  return fs_->AbsolutePath(name);
}

namespace {
// True when the last part of the path has an extension: a dot that does not
// begin it ("a.b", "a."; not ".profile", "..").
bool HasExtension(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot != std::string::npos && dot > 0 && base != "..";
}

std::string WithDefaultExtension(const std::string& name) {
  if (HasExtension(name)) return name;
  return name + ".QDB";
}
}  // namespace

void TQDB::SetFileName(const std::string& name) {
  const std::string full = ExpandName(name);
  if (open_ && !full.empty() && (full == file_name_ || WithDefaultExtension(full) == file_name_))
    return;
  if (open_) Close();
  file_name_.clear();
  if (full.empty()) return;
  Open(WithDefaultExtension(full));
}

// --- Opening ---------------------------------------------------------------

void TQDB::ResetState() {
  data_.reset();
  items_.EmptyAndClear();
  hidden_.EmptyAndClear();
  items_.SetCaseSensitive(false);
  cache_.Clear();
  item_index_ = 0;
  key_.clear();
  modified_ = false;
  open_ = false;
  direct_ = false;
  scrambled_ = false;
  data_base_ = data_len_ = 0;
  data_path_.clear();
  index_path_.clear();
  std::string().swap(opening_index_);
  index_file_written_ = false;
  data_unsynced_ = false;
  password_.clear();
  revision_ = 0;
  note_.reset();
  note_path_.clear();
  appending_ = false;
  append_failed_ = false;
  append_old_size_ = append_len_at_ = append_old_len_ = 0;
}

void TQDB::CreateEmptyFile(const std::string& path) {
  std::string bytes(kFileMark, 4);
  PutInt(bytes, 0);
  bytes.append(kIndexMark, 4);
  PutInt(bytes, 5);
  PutInt(bytes, 0);
  bytes.push_back('\0');
  platform::AtomicWriteFile(*fs_, path, bytes);
}

void TQDB::Open(const std::string& path) {
  file_name_ = path;
  std::unique_ptr<platform::File> data_file;
  try {
    try {
      // An append a dead process left unfinished is undone before anything
      // reads the file: a half-appended file is no mailbox.
      if (fs_->Exists(path)) RollBackNote(QDBAppendNotePath(work_folder_, path), path, false);
      // A pair this mailbox's last writer left behind holds its newest
      // state: it goes into the mailbox before a new pair is made.
      if (!read_only_ && !fs_->IsReadOnlyFile(path)) RecoverOrphans(path);
      if (!fs_->Exists(path)) {
        if (read_only_) throw platform::IoError("open", path, ENOENT);
        CreateEmptyFile(path);
      }
      if (fs_->IsReadOnlyFile(path)) read_only_ = true;
      SplitFile(path);
    } catch (const platform::IoError& e) {
      ThrowIo(e, path);
    }
  } catch (...) {
    // A failed open leaves nothing behind: no work files, no file name.
    data_.reset();
    if (!data_path_.empty()) {
      for (const auto& p : {index_path_, data_path_}) {
        try {
          fs_->Remove(p);
        } catch (...) {
        }
      }
    }
    const std::string keep_password = password_;
    ResetState();
    password_ = keep_password;
    file_name_.clear();
    throw;
  }
  open_ = true;
  if (OnFileAssigned) OnFileAssigned();
}

void TQDB::SplitFile(const std::string& path) {
  auto f = fs_->Open(path, platform::OpenMode::kRead);
  const uint64_t size = f->Size();
  char head[8];
  if (size < 8 + 8) ThrowInvalid(false);
  f->ReadExact(0, head, 8);
  if (std::memcmp(head, kFileMark, 4) != 0) ThrowInvalid(false);
  uint64_t at = 4;
  bool has_password = false;
  QDBKey k{};
  if (std::memcmp(head + 4, kPasswordMark, 4) == 0) {
    uint8_t stored[20];
    if (size < 28 + 8) ThrowInvalid(false);
    f->ReadExact(8, stored, 20);
    if (password_.empty() && OnDemandPassword) {
      std::string pw;
      OnDemandPassword(pw);
      password_ = pw.substr(0, 255);
    }
    k = QDBPasswordKey(password_);
    auto v = QDBVerifier(k);
    if (std::memcmp(v.data(), stored, 20) != 0)
      throw EQDBInvalidPW("The password you have provided is invalid");
    has_password = true;
    at = 28;
  }
  char b4[4];
  f->ReadExact(at, b4, 4);
  const int32_t d = GetInt(b4);
  const uint64_t data_off = at + 4;
  if (d < 0 || data_off + static_cast<uint64_t>(d) + 8 > size) ThrowInvalid(false);
  char mark[8];
  f->ReadExact(data_off + d, mark, 8);
  if (std::memcmp(mark, kIndexMark, 4) != 0) ThrowInvalid(false);
  const int32_t x = GetInt(mark + 4);
  const uint64_t index_off = data_off + d + 8;
  if (x < 0 || static_cast<uint64_t>(x) > size - index_off) ThrowInvalid(false);

  // The index section is small next to the data and bounded by the file's
  // real size, so it is read whole.
  std::string index(static_cast<size_t>(x), '\0');
  f->ReadExact(index_off, index.data(), index.size());
  if (has_password)
    QDBScramble(k, index.size(), 0, reinterpret_cast<uint8_t*>(index.data()), index.size());

  key_k_ = k;
  data_len_ = static_cast<uint64_t>(d);
  if (read_only_) {
    // Read the mailbox where it is: nothing is copied and nothing written.
    direct_ = true;
    data_ = std::move(f);
    data_base_ = data_off;
    scrambled_ = has_password;
  } else if (append_in_place_ && !HasLivePair(path)) {
    // Appending in place: the file itself is worked on; nothing changes in
    // it before the rollback note is durable (WriteAppendNote).
    direct_ = true;
    appending_ = true;
    f.reset();
    data_ = fs_->Open(path, platform::OpenMode::kReadWrite);
    data_base_ = data_off;
    scrambled_ = has_password;
    append_old_size_ = size;
    append_len_at_ = at;
    append_old_len_ = data_len_;
  } else {
    platform::CreateDirectories(*fs_, work_folder_);
    std::unique_ptr<platform::File> work;
    try {
      work = fs_->CreateTemp(work_folder_, "QDB", ".tmp", true);
    } catch (const platform::IoError&) {
      throw EQDBIndexError("Could not create a necessary temporary file");
    }
    data_path_ = work->path();
    index_path_ = IndexCompanion(data_path_);
    data_ = std::move(work);
    // An engine that began appending in place after this one looked for its
    // note holds the file now: its copy would be half an append.
    if (fs_->Exists(QDBAppendNotePath(work_folder_, path)))
      throw EQDBFileError(Fmt("The file %s seems to be in use by another program", path));
    if (has_password) {
      std::string buf = MakeBuffer(data_len_);
      for (uint64_t done = 0; done < data_len_;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), data_len_ - done));
        f->ReadExact(data_off + done, buf.data(), n);
        QDBScramble(k, data_len_, done, reinterpret_cast<uint8_t*>(buf.data()), n);
        data_->WriteAt(done, buf.data(), n);
        done += n;
      }
    } else {
      data_->CopyFrom(*f, data_off, 0, data_len_);
    }
    // Nothing is synced here, and the index work file is not written yet:
    // until the first FlushIndex the mailbox file itself holds exactly this
    // state, and recovery only takes a pair whose index work file exists,
    // which is written after the data work file is synced. The index stays
    // in memory as it was read, for a close that does not save the index.
    opening_index_ = index;
    data_base_ = 0;
    scrambled_ = false;
    data_unsynced_ = true;
  }

  bool cs = false;
  LoadIndex(index, data_len_, file_name_, items_, hidden_, cs, 0);
  SetCurrent(0);
  modified_ = false;
}

void TQDB::LoadIndex(const std::string& index, uint64_t data_len, const std::string& what,
                     TIndexList& items, TIndexList& hidden, bool& case_sensitive,
                     int progress_kind) {
  auto invalid = [&]() {
    items.EmptyAndClear();
    hidden.EmptyAndClear();
    throw EQDBIndexError(Fmt("The file %s is not a valid QDB file", what));
  };
  items.EmptyAndClear();
  hidden.EmptyAndClear();
  items.SetSorted(false);
  items.SetCaseSensitive(false);
  if (index.size() < 4) invalid();
  const int32_t n = GetInt(index.data());
  // Each entry takes at least 13 bytes: a count that cannot fit is a lie.
  if (n < 0 || static_cast<uint64_t>(n) > (index.size() - 4) / 13) invalid();
  Progress progress(*this, progress_kind, static_cast<size_t>(n));
  size_t pos = 4;
  try {
    items.Reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      const size_t rest = index.size() - pos;
      const void* z = std::memchr(index.data() + pos, 0, std::min<size_t>(rest, 256));
      if (!z) invalid();
      const size_t klen = static_cast<const char*>(z) - (index.data() + pos);
      const std::string_view key(index.data() + pos, klen);
      pos += klen + 1;
      if (index.size() - pos < 12) invalid();
      TIndex ix;
      ix.position = GetInt(index.data() + pos);
      ix.size = GetInt(index.data() + pos + 4);
      ix.flags = static_cast<uint32_t>(GetInt(index.data() + pos + 8));
      pos += 12;
      if (ix.position < 0 || ix.size < 0 ||
          static_cast<uint64_t>(ix.position) + static_cast<uint64_t>(ix.size) > data_len)
        invalid();
      if (ix.flags & kQDBHidden) {
        size_t at;
        if (!hidden.Find(key, &at)) hidden.Insert(at, key, ix);  // a repeated setting: first wins
      } else {
        items.Insert(items.Count(), key, ix);
      }
      progress.Tick(static_cast<size_t>(i) + 1);
    }
  } catch (const EQDBListError&) {
    items.EmptyAndClear();
    hidden.EmptyAndClear();
    throw EQDBIndexError(Fmt("Not enough memory to extend the index to %s", what));
  } catch (const std::bad_alloc&) {
    items.EmptyAndClear();
    hidden.EmptyAndClear();
    throw EQDBIndexError(Fmt("Not enough memory to extend the index to %s", what));
  }
  // The case-sensitivity setting: its blob is exactly the one byte 1.
  case_sensitive = false;
  size_t at;
  if (hidden.Find(kCaseSensitiveKey, &at)) {
    const TIndex& ix = hidden.Object(at);
    if (ix.size == 1 && !(ix.flags & kQDBCompressed)) {
      uint8_t b = 0;
      Source src{data_.get(), data_base_, data_len_, scrambled_, key_k_};
      if (data_) src.Read(static_cast<uint64_t>(ix.position), &b, 1);
      case_sensitive = b == 1;
    }
  }
  items.SetCaseSensitive(case_sensitive);
  // Stored in descending order: reversed, it is the ascending index. An
  // index that is not in order (written under another comparison) is sorted
  // rather than trusted; of keys that then compare equal the first is kept.
  items.Reverse();
  if (!items.InOrder()) {
    items.Sort();
    items.DropDuplicates();
  }
  progress.Done();
}

// --- Closing ---------------------------------------------------------------

void TQDB::Close() {
  if (!open_) return;
  if (appending_) {
    CloseAppend();
    return;
  }
  try {
    try {
      if (!direct_) {
        std::string index;
        if (!read_only_ && save_on_close_) {
          // Unchanged since opening, the mailbox is rebuilt from the index
          // in memory: nothing new needs to be made durable before.
          if (modified_ || index_file_written_)
            WriteIndexWorkFile(1);
          else
            index = SerializeIndex(1, nullptr, nullptr);
        }
        cache_.Clear();
        modified_ = false;
        if (!read_only_) {
          if (index_file_written_)
            index = IndexSection(platform::ReadFile(*fs_, index_path_));
          else if (!save_on_close_)
            index = opening_index_;
          Source src{data_.get(), 0, data_->Size(), false, {}};
          Merge(src, file_name_, index, password_);
        }
        data_.reset();
        if (index_file_written_) fs_->Remove(index_path_);
        fs_->Remove(data_path_);
        fs_->SyncDirectory(work_folder_);
      }
    } catch (const platform::IoError& e) {
      ThrowIo(e, file_name_);
    }
  } catch (...) {
    // The work files stay for recovery; the engine lets go of them. A data
    // work file that never got its index holds nothing recovery could take
    // (the mailbox file is still the state of opening): it goes.
    if (!direct_ && !index_file_written_ && !data_path_.empty()) {
      data_.reset();
      try {
        fs_->Remove(data_path_);
      } catch (...) {
      }
    }
    ResetState();
    file_name_.clear();
    throw;
  }
  ResetState();
}

void TQDB::Abandon() {
  if (!open_) return;
  ResetState();
  file_name_.clear();
}

void TQDB::Merge(const Source& src, const std::string& target, const std::string& index,
                 const std::string& password) {
  if (src.len > kMaxSection || index.size() > kMaxSection) ThrowInvalid(false);
  // A rollback note describes the file it is about to replace: left, it
  // would later be applied to the new file.
  RollBackNote(QDBAppendNotePath(work_folder_, target), target, false);
  const std::string dir = platform::DirName(target);
  std::unique_ptr<platform::File> out;
  try {
    out = fs_->CreateTemp(dir, "QDD", ".tmp");
  } catch (const platform::IoError& e) {
    ThrowIo(e, target);
  }
  const std::string out_path = out->path();
  try {
    std::string head(kFileMark, 4);
    QDBKey k{};
    const bool scramble = !password.empty();
    if (scramble) {
      k = QDBPasswordKey(password);
      auto v = QDBVerifier(k);
      head.append(kPasswordMark, 4);
      head.append(reinterpret_cast<const char*>(v.data()), v.size());
    }
    PutInt(head, static_cast<int32_t>(src.len));
    out->WriteAt(0, head.data(), head.size());
    uint64_t at = head.size();
    if (!scramble && !src.scrambled) {
      out->CopyFrom(*src.file, src.base, at, src.len);
      at += src.len;
    } else {
      std::string buf = MakeBuffer(src.len);
      for (uint64_t done = 0; done < src.len;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), src.len - done));
        src.Read(done, buf.data(), n);
        if (scramble) QDBScramble(k, src.len, done, reinterpret_cast<uint8_t*>(buf.data()), n);
        out->WriteAt(at, buf.data(), n);
        at += n;
        done += n;
      }
    }
    std::string tail(kIndexMark, 4);
    PutInt(tail, static_cast<int32_t>(index.size()));
    tail += index;
    if (scramble)
      QDBScramble(k, index.size(), 0, reinterpret_cast<uint8_t*>(tail.data()) + 8, index.size());
    out->WriteAt(at, tail.data(), tail.size());
    out->Sync();
    out.reset();
    fs_->Rename(out_path, target);
  } catch (...) {
    out.reset();
    try {
      fs_->Remove(out_path);
    } catch (...) {
    }
    throw;
  }
  fs_->SyncDirectory(dir);
}

// --- Index work file -------------------------------------------------------

std::string TQDB::SerializeIndex(int progress_kind, const std::vector<int32_t>* hidden_pos,
                                 const std::vector<int32_t>* item_pos) {
  const size_t n = items_.Count() + hidden_.Count();
  std::string out;
  out.reserve(4 + n * 32);
  PutInt(out, static_cast<int32_t>(n));
  Progress progress(*this, progress_kind, n);
  size_t done = 0;
  auto put = [&](std::string_view key, const TIndex& ix, int32_t position) {
    out += CleanKeyView(key);
    out.push_back('\0');
    PutInt(out, position);
    PutInt(out, ix.size);
    PutInt(out, static_cast<int32_t>(ix.flags));
    progress.Tick(++done);
  };
  for (size_t i = hidden_.Count(); i-- > 0;)
    put(hidden_.Key(i), hidden_.Object(i),
        hidden_pos ? (*hidden_pos)[i] : hidden_.Object(i).position);
  for (size_t i = items_.Count(); i-- > 0;)
    put(items_.Key(i), items_.Object(i), item_pos ? (*item_pos)[i] : items_.Object(i).position);
  progress.Done();
  return out;
}

void TQDB::WriteIndexWorkFile(int progress_kind) {
  // The index refers to data: the data must be on disk first. Without a
  // write since the last sync (an index that only lost entries) there is
  // nothing to wait for.
  if (data_unsynced_) {
    data_->Sync();
    data_unsynced_ = false;
  }
  const int32_t revision = modified_ ? revision_ + 1 : revision_;
  const std::string identity = IdentityHeader(file_name_, revision);
  const std::string bytes = SerializeIndex(progress_kind, nullptr, nullptr);
  TTempBFStream s(*fs_, work_folder_, index_path_);
  s.WriteBytes(identity.data(), identity.size());
  s.WriteBytes(bytes.data(), bytes.size());
  s.Commit();
  index_file_written_ = true;
  std::string().swap(opening_index_);
  revision_ = revision;
  modified_ = false;
}

std::string TQDB::IdentityHeader(const std::string& mailbox, int32_t revision) const {
  std::string body;
  PutInt(body, kIdentityVersion);
  PutInt(body, revision);
  PutInt64(body, NowNs());
  PutInt(body, static_cast<int32_t>(mailbox.size()));
  body += mailbox;
  std::string head(kIdentityMark, 4);
  PutInt(head, static_cast<int32_t>(body.size()));
  return head + body;
}

void TQDB::FlushIndex() {
  CheckFile("FlushIndex");
  if (appending_) {
    if (!modified_) return;
    try {
      CommitAppend();
    } catch (const platform::IoError& e) {
      append_failed_ = true;
      ThrowIo(e, file_name_);
    }
    return;
  }
  if (read_only_ || !modified_ || direct_) return;
  try {
    WriteIndexWorkFile(2);
  } catch (const platform::IoError& e) {
    ThrowIo(e, file_name_);
  }
}

// --- Items -----------------------------------------------------------------

void TQDB::Yield() {
  if (pump_) pump_->ProcessPendingEvents();
}

void TQDB::SetCurrent(int i) {
  if (items_.Count() == 0 || i < 0) {
    item_index_ = 0;
    key_.clear();
    return;
  }
  item_index_ = i;
  key_ = items_.Key(static_cast<size_t>(i));
}

void TQDB::Navigate() {
  if (batch_depth_ == 0 && OnNavigate) OnNavigate();
}

void TQDB::EndBatch() {
  if (batch_depth_ > 0 && --batch_depth_ == 0) Navigate();
}

std::string TQDB::EncodeBlob(const std::string& data, uint32_t* flags) {
  if (!compression_) {
    *flags = 0;
    return data;
  }
  *flags = kQDBCompressed;
  try {
    return QDBCompressBlob(data);
  } catch (const std::bad_alloc&) {
    throw EQDBNoCompress("Insufficient memory to compress or expand");
  }
}

void TQDB::WriteData(uint64_t at, const std::string& bytes) {
  if (appending_) {
    // After a failed write the file is rolled back at closing: nothing more
    // may look stored.
    if (append_failed_) throw platform::IoError("write", file_name_, EIO);
    try {
      WriteAppendNote();
      std::string b = bytes;
      const uint64_t end = std::max(data_len_, at + b.size());
      if (scrambled_) {
        // The last 0 to 3 bytes of a scrambled section are scrambled by
        // the section's length: the old end's are redone for the new one.
        const uint64_t tail = data_len_ % 4;
        if (tail && end > data_len_) {
          uint8_t t[3];
          const uint64_t t_at = data_len_ - tail;
          data_->ReadExact(data_base_ + t_at, t, tail);
          QDBScramble(key_k_, data_len_, t_at, t, tail);
          QDBScramble(key_k_, end, t_at, t, tail);
          data_->WriteAt(data_base_ + t_at, t, tail);
        }
        QDBScramble(key_k_, end, at, reinterpret_cast<uint8_t*>(b.data()), b.size());
      }
      data_->WriteAt(data_base_ + at, b.data(), b.size());
      data_len_ = end;
    } catch (const platform::IoError&) {
      append_failed_ = true;
      throw;
    }
    return;
  }
  data_unsynced_ = true;
  try {
    data_->WriteAt(at, bytes.data(), bytes.size());
  } catch (...) {
    // A short write may have grown the file: keep the end where it is now.
    try {
      data_len_ = std::max(data_len_, data_->Size());
    } catch (...) {
    }
    throw;
  }
  data_len_ = std::max(data_len_, at + bytes.size());
}

uint64_t TQDB::DataEnd() {
  return data_len_;
}

std::string TQDB::ReadBlob(const TIndex& ix) {
  Source src{data_.get(), data_base_, data_len_, scrambled_, key_k_};
  std::string raw(static_cast<size_t>(ix.size), '\0');
  src.Read(static_cast<uint64_t>(ix.position), raw.data(), raw.size());
  if (!(ix.flags & kQDBCompressed)) return raw;
  std::string out;
  if (!QDBDecompressBlob(raw, out)) ThrowInvalid(true);
  return out;
}

void TQDB::AddItem(const std::string& data, const std::string& key_in) {
  CheckFile("AddItem");
  if (!CheckWritable()) return;
  const std::string key = CleanKey(key_in);
  size_t at;
  if (items_.Find(key, &at)) throw EQDBIndexError("Duplicate keys are not allowed");
  uint32_t flags;
  const std::string blob = EncodeBlob(data, &flags);
  const uint64_t pos = DataEnd();
  if (pos + blob.size() > kMaxSection)
    throw EQDBFileError(Fmt("Unable to extend the file %s", file_name_));
  try {
    items_.Insert(at, key,
                  TIndex{static_cast<int32_t>(pos), static_cast<int32_t>(blob.size()), flags});
  } catch (const EQDBListError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw EQDBIndexError(Fmt("Not enough memory to extend the index to %s", file_name_));
  }
  try {
    WriteData(pos, blob);
  } catch (const platform::IoError& e) {
    items_.Delete(at);
    SetCurrent(std::min(item_index_, Count() - 1));
    ThrowIo(e, file_name_);
  }
  SetCurrent(static_cast<int>(at));
  cache_.Put(key, data);
  modified_ = true;
  if (OnAdded) OnAdded();
  Navigate();
}

void TQDB::ChangeItem(const std::string& data) {
  CheckFile("ChangeItem");
  if (!CheckData()) return;
  if (!CheckWritable()) return;
  cache_.Drop(key_);
  uint32_t flags;
  const std::string blob = EncodeBlob(data, &flags);
  TIndex& ix = items_.Object(static_cast<size_t>(item_index_));
  // The new blob always goes to the end and the entry moves only once it
  // is written: overwriting the old blob in place, a write that fails half
  // way (a dying disk, a crash) would leave the item's only copy damaged.
  // The old blob becomes unused space until the next Pack.
  const uint64_t pos = DataEnd();
  if (pos + blob.size() > kMaxSection)
    throw EQDBFileError(Fmt("Unable to extend the file %s", file_name_));
  try {
    WriteData(pos, blob);
  } catch (const platform::IoError& e) {
    ThrowIo(e, file_name_);
  }
  ix.position = static_cast<int32_t>(pos);
  ix.size = static_cast<int32_t>(blob.size());
  ix.flags = (ix.flags & ~kQDBCompressed) | flags;
  cache_.Put(key_, data);
  modified_ = true;
  if (OnChanged) OnChanged();
}

void TQDB::GetItem(std::string& out) {
  CheckFile("GetItem");
  if (!CheckData()) return;
  if (cache_.Get(key_, out)) return;
  try {
    out = ReadBlob(items_.Object(static_cast<size_t>(item_index_)));
  } catch (const EQDBError&) {
    throw;
  } catch (...) {
    ThrowInvalid(true);
  }
  cache_.Put(key_, out);
}

TIndex TQDB::CurrentIndex() const {
  if (!open_) throw EQDBNoFile("Illegal operation - no file assigned");
  if (items_.Count() == 0) throw EQDBNoData(Fmt("File %s is empty", file_name_));
  return items_.Object(static_cast<size_t>(item_index_));
}

void TQDB::DeleteItem() {
  if (BeforeDelete) BeforeDelete();
  CheckFile("DeleteItem");
  if (CheckWritable() && CheckData()) {
    cache_.Drop(key_);
    items_.Delete(static_cast<size_t>(item_index_));
    if (item_index_ > 0)
      SetCurrent(item_index_ - 1);
    else {
      item_index_ = 0;
      key_.clear();
    }
    modified_ = true;
    if (OnDeleted) OnDeleted();
  }
  if (AfterDelete) AfterDelete();
}

bool TQDB::FindKey(const std::string& key) {
  CheckFile("FindKey");
  size_t at;
  if (!items_.Find(CleanKey(key), &at)) return false;
  GoToItem(static_cast<int>(at));
  if (OnFound) OnFound();
  return true;
}

void TQDB::GoToItem(int position) {
  CheckFile("GoToItem");
  if (!CheckData()) return;
  if (position < 0 || position >= Count()) {
    if (WarnOutOfBounds) {
      WarnOutOfBounds();
      return;
    }
    throw EQDBOutOfBounds("The list index is out of bounds");
  }
  SetCurrent(position);
  Navigate();
}

void TQDB::GetKeys(std::vector<std::string>& keys) {
  keys.clear();
  keys.reserve(items_.Count());
  Progress progress(*this, 4, items_.Count());
  for (size_t i = 0; i < items_.Count(); ++i) {
    keys.emplace_back(items_.Key(i));
    progress.Tick(i + 1);
  }
  progress.Done();
}

void TQDB::GetKeys(TQDBStringList<int>& keys) {
  keys.Clear();
  const bool sorted = keys.Sorted();
  keys.SetSorted(false);
  Progress progress(*this, 4, items_.Count());
  for (size_t i = 0; i < items_.Count(); ++i) {
    keys.Add(items_.Key(i), 0);
    progress.Tick(i + 1);
  }
  keys.SetSorted(sorted);
  progress.Done();
}

int TQDB::CacheFrequency() const {
  if (cache_.reads == 0) return 0;
  return static_cast<int>(
      std::lround(static_cast<double>(cache_.hits) * 100.0 / static_cast<double>(cache_.reads)));
}

TQDB::Stats TQDB::GetStats() const {
  Stats s;
  s.items = items_.Count();
  s.hidden = hidden_.Count();
  s.data_bytes = data_len_;
  for (size_t i = 0; i < items_.Count(); ++i) {
    s.used_bytes += static_cast<uint64_t>(items_.Object(i).size);
    if (items_.Object(i).flags & kQDBCompressed) ++s.compressed;
  }
  for (size_t i = 0; i < hidden_.Count(); ++i)
    s.used_bytes += static_cast<uint64_t>(hidden_.Object(i).size);
  return s;
}

// --- Settings --------------------------------------------------------------

bool TQDB::HasSetting(const std::string& key) const {
  size_t at;
  return hidden_.Find(key, &at);
}

std::string TQDB::GetSetting(const std::string& key) {
  CheckFile("GetSetting");
  size_t at;
  if (!hidden_.Find(key, &at)) throw EQDBBadKey("The key '" + key + "' does not exist");
  try {
    return ReadBlob(hidden_.Object(at));
  } catch (const EQDBError&) {
    throw;
  } catch (...) {
    ThrowInvalid(true);
  }
}

void TQDB::SetSetting(const std::string& key_in, const std::string& value) {
  CheckFile("SetSetting");
  if (!CheckWritable()) return;
  const std::string key = CleanKey(key_in);
  if (key == kCaseSensitiveKey) {
    const bool cs = value.size() == 1 && value[0] == 1;
    if (cs != items_.CaseSensitive()) {
      const std::string current = key_;
      TIndexList probe;
      probe.SetSorted(false);
      for (size_t i = 0; i < items_.Count(); ++i) probe.Insert(i, items_.Key(i), items_.Object(i));
      probe.SetCaseSensitive(cs);
      probe.Sort();
      if (!probe.InOrder()) throw EQDBIndexError("Duplicate keys are not allowed");
      items_.SetCaseSensitive(cs);
      size_t at;
      SetCurrent(items_.Find(current, &at) ? static_cast<int>(at) : 0);
    }
  }
  const uint64_t pos = DataEnd();
  if (pos + value.size() > kMaxSection)
    throw EQDBFileError(Fmt("Unable to extend the file %s", file_name_));
  try {
    WriteData(pos, value);
  } catch (const platform::IoError& e) {
    ThrowIo(e, file_name_);
  }
  TIndex ix{static_cast<int32_t>(pos), static_cast<int32_t>(value.size()), kQDBHidden};
  size_t at;
  if (hidden_.Find(key, &at))
    hidden_.Object(at) = ix;
  else
    hidden_.Insert(at, key, ix);
  modified_ = true;
}

void TQDB::DeleteSetting(const std::string& key_in) {
  CheckFile("DeleteSetting");
  if (!CheckWritable()) return;
  size_t at;
  if (!hidden_.Find(CleanKey(key_in), &at)) return;
  hidden_.Delete(at);
  modified_ = true;
}

// --- Pack, compress, save as ------------------------------------------------

void TQDB::Pack() {
  CheckFile("Pack");
  if (!CheckWritable()) return;
  if (appending_) throw EQDBFileError(Fmt("The file %s is open for appending only", file_name_));
  std::unique_ptr<platform::File> fresh;
  std::string fresh_path, fresh_index;
  try {
    try {
      // The index on disk first matches memory, so whichever pair a crash
      // leaves behind holds the same items.
      if (modified_) WriteIndexWorkFile(2);
      try {
        fresh = fs_->CreateTemp(work_folder_, "QDB", ".tmp", true);
      } catch (const platform::IoError&) {
        throw EQDBIndexError("Could not create a necessary temporary file");
      }
      fresh_path = fresh->path();
      fresh_index = IndexCompanion(fresh_path);
      std::vector<int32_t> hidden_pos(hidden_.Count()), item_pos(items_.Count());
      std::string out = MakeBuffer(data_len_);
      size_t fill = 0;
      uint64_t written = 0;
      std::string blob;
      Progress progress(*this, 3, items_.Count() + hidden_.Count());
      size_t done = 0;
      auto copy = [&](const TIndex& ix) -> int32_t {
        const int32_t at = static_cast<int32_t>(written + fill);
        blob.resize(static_cast<size_t>(ix.size));
        data_->ReadExact(static_cast<uint64_t>(ix.position), blob.data(), blob.size());
        if (fill + blob.size() > out.size()) {
          fresh->WriteAt(written, out.data(), fill);
          written += fill;
          fill = 0;
        }
        if (blob.size() > out.size()) {
          fresh->WriteAt(written, blob.data(), blob.size());
          written += blob.size();
        } else {
          std::memcpy(out.data() + fill, blob.data(), blob.size());
          fill += blob.size();
        }
        progress.Tick(++done);
        return at;
      };
      for (size_t i = 0; i < hidden_.Count(); ++i) hidden_pos[i] = copy(hidden_.Object(i));
      for (size_t i = 0; i < items_.Count(); ++i) item_pos[i] = copy(items_.Object(i));
      if (fill) fresh->WriteAt(written, out.data(), fill);
      written += fill;
      fresh->Sync();
      {
        const std::string identity = IdentityHeader(file_name_, revision_);
        const std::string bytes = SerializeIndex(3, &hidden_pos, &item_pos);
        TTempBFStream s(*fs_, work_folder_, fresh_index);
        s.WriteBytes(identity.data(), identity.size());
        s.WriteBytes(bytes.data(), bytes.size());
        s.Commit();  // the new pair is now complete and durable
      }
      // Switch over to the new pair, then remove the old one.
      for (size_t i = 0; i < hidden_.Count(); ++i) hidden_.Object(i).position = hidden_pos[i];
      for (size_t i = 0; i < items_.Count(); ++i) items_.Object(i).position = item_pos[i];
      const std::string old_data = data_path_, old_index = index_path_;
      const bool had_index = index_file_written_;
      data_ = std::move(fresh);
      data_path_ = fresh_path;
      index_path_ = fresh_index;
      fresh_path.clear();
      data_len_ = written;
      data_unsynced_ = false;
      modified_ = false;
      index_file_written_ = true;
      std::string().swap(opening_index_);
      if (had_index) fs_->Remove(old_index);
      fs_->Remove(old_data);
      fs_->SyncDirectory(work_folder_);
      progress.Done();
    } catch (const platform::IoError& e) {
      ThrowIo(e, file_name_);
    }
  } catch (...) {
    if (!fresh_path.empty()) {
      fresh.reset();
      for (const auto& p : {fresh_index, fresh_path}) {
        try {
          if (fs_->Exists(p)) fs_->Remove(p);
        } catch (...) {
        }
      }
    }
    throw;
  }
}

void TQDB::CompressFile() {
  CheckFile("CompressFile");
  if (!CheckWritable()) return;
  if (appending_) throw EQDBFileError(Fmt("The file %s is open for appending only", file_name_));
  compression_ = true;
  BeginBatch();
  try {
    Progress progress(*this, 5, items_.Count());
    std::string data;
    for (size_t i = 0; i < items_.Count(); ++i) {
      if (!(items_.Object(i).flags & kQDBCompressed)) {
        GoToItem(static_cast<int>(i));
        GetItem(data);
        ChangeItem(data);
      }
      progress.Tick(i + 1);
    }
    Pack();
    progress.Done();
  } catch (...) {
    --batch_depth_;
    throw;
  }
  EndBatch();
}

void TQDB::SaveAs(const std::string& name) {
  CheckFile("SaveAs");
  if (appending_) throw EQDBFileError(Fmt("The file %s is open for appending only", file_name_));
  FlushIndex();
  const std::string target = WithDefaultExtension(ExpandName(name));
  try {
    if (direct_) {
      Source src{data_.get(), data_base_, data_len_, scrambled_, key_k_};
      Merge(src, target, SerializeIndex(2, nullptr, nullptr), password_);
    } else {
      // The work file on disk may hold unflushed blobs past the index's
      // reach; they travel along as unused space.
      const std::string index = index_file_written_
                                    ? IndexSection(platform::ReadFile(*fs_, index_path_))
                                    : opening_index_;
      data_->Sync();
      Source src{data_.get(), 0, data_->Size(), false, {}};
      Merge(src, target, index, password_);
      // The pair serves the new file from now on: a crash must recover it
      // there, not into the file left behind.
      const std::string identity = IdentityHeader(target, revision_);
      TTempBFStream s(*fs_, work_folder_, index_path_);
      s.WriteBytes(identity.data(), identity.size());
      s.WriteBytes(index.data(), index.size());
      s.Commit();
    }
  } catch (const platform::IoError& e) {
    ThrowIo(e, target);
  }
  file_name_ = target;
}

// --- Recovery --------------------------------------------------------------

std::string TQDB::FindWorkFile() {
  std::vector<platform::DirEntry> entries;
  try {
    if (!fs_->IsDirectory(work_folder_)) return "";
    entries = fs_->ListDirectory(work_folder_);
  } catch (const platform::IoError&) {
    return "";
  }
  std::vector<std::string> names;
  for (const auto& e : entries)
    if (!e.is_dir && StartsWith(e.name, "QDB") && EndsWith(e.name, ".tmp")) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    const std::string path = platform::JoinPath(work_folder_, n);
    try {
      // A data file without its index is the remains of an interrupted
      // open or pack: nothing can be recovered from it alone.
      if (!fs_->Exists(IndexCompanion(path)) || fs_->IsLocked(path)) continue;
    } catch (const platform::IoError&) {
      continue;
    }
    return path;
  }
  return "";
}

void TQDB::RecoverWorkFiles(const std::string& mailbox, const std::string& data_work_file) {
  if (open_) return;
  const std::string data_path = data_work_file.empty() ? FindWorkFile() : data_work_file;
  if (data_path.empty()) return;
  const std::string index_path = IndexCompanion(data_path);
  const std::string target = WithDefaultExtension(ExpandName(mailbox));
  std::string index;
  {
    std::unique_ptr<platform::File> data;
    try {
      data = fs_->Open(data_path, platform::OpenMode::kRead, true);
    } catch (const platform::IoError& e) {
      ThrowIo(e, data_path);
    }
    try {
      index = IndexSection(platform::ReadFile(*fs_, index_path));
    } catch (const platform::IoError& e) {
      ThrowIo(e, index_path);
    }
    const uint64_t len = data->Size();
    if (len > kMaxSection)
      throw EQDBIndexError(Fmt("The file %s is not a valid QDB file", data_path));
    // Check the pair before anything is replaced: a damaged pair must not
    // overwrite a good mailbox.
    {
      TIndexList items, hidden;
      bool cs = false;
      LoadIndex(index, len, data_path, items, hidden, cs, 0);
    }
    try {
      SetAsideOthers(target, data_path);
      Source src{data.get(), 0, len, false, {}};
      Merge(src, target, index, "");
    } catch (const platform::IoError& e) {
      ThrowIo(e, target);
    }
  }
  try {
    fs_->Remove(index_path);
    fs_->Remove(data_path);
    fs_->SyncDirectory(platform::DirName(data_path));
  } catch (const platform::IoError&) {
    // The mailbox is safe; a leftover pair only repeats it.
  }
  password_.clear();
  SetFileName(target);
}

// --- Work files of dead processes ---------------------------------------------

std::vector<TWorkFileInfo> TQDB::ListWorkFiles(bool with_kept) {
  std::vector<TWorkFileInfo> out;
  auto scan = [&](const std::string& folder, bool kept) {
    std::vector<platform::DirEntry> entries;
    try {
      if (!fs_->IsDirectory(folder)) return;
      entries = fs_->ListDirectory(folder);
    } catch (const platform::IoError&) {
      return;
    }
    std::vector<std::string> names;
    for (const auto& e : entries)
      if (!e.is_dir && StartsWith(e.name, "QDB") && EndsWith(e.name, ".tmp"))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      TWorkFileInfo w;
      w.data_path = platform::JoinPath(folder, n);
      w.index_path = IndexCompanion(w.data_path);
      w.kept = kept;
      try {
        if (!fs_->Exists(w.index_path)) continue;
        w.live = fs_->IsLocked(w.data_path);
        // Only the head of the index file is read: the identity and the
        // entry count after it.
        auto f = fs_->Open(w.index_path, platform::OpenMode::kRead);
        const uint64_t size = f->Size();
        std::string head(static_cast<size_t>(std::min<uint64_t>(size, 8)), '\0');
        f->ReadExact(0, head.data(), head.size());
        if (head.size() == 8 && std::memcmp(head.data(), kIdentityMark, 4) == 0) {
          const int32_t len = GetInt(head.data() + 4);
          if (len > 0 && static_cast<uint64_t>(len) <= size - 8) {
            const size_t more =
                static_cast<size_t>(std::min<uint64_t>(size - 8, static_cast<uint64_t>(len) + 4));
            head.resize(8 + more);
            f->ReadExact(8, head.data() + 8, more);
          }
        }
        const TIdentity id = ParseIdentity(head);
        if (id.present) {
          w.mailbox = id.mailbox;
          w.revision = id.revision;
          w.written_ns = id.written_ns;
        }
        if (head.size() >= id.index_at + 4) w.entries = GetInt(head.data() + id.index_at);
      } catch (const platform::IoError&) {
        continue;
      }
      out.push_back(std::move(w));
    }
  };
  scan(work_folder_, false);
  if (with_kept) scan(KeptFolder(), true);
  return out;
}

std::vector<TWorkFileInfo> TQDB::OrphanedWorkFiles(const std::string& mailbox, bool with_kept) {
  const std::string target = WithDefaultExtension(ExpandName(mailbox));
  std::vector<TWorkFileInfo> out;
  for (auto& w : ListWorkFiles(with_kept))
    if (!w.live && !w.mailbox.empty() && w.mailbox == target) out.push_back(std::move(w));
  std::sort(out.begin(), out.end(), QDBWorkFileBefore);
  return out;
}

std::string TQDB::SetAside(const TWorkFileInfo& w) {
  const std::string kept = KeptFolder();
  platform::CreateDirectories(*fs_, kept);
  const std::string name = platform::BaseName(w.data_path);
  const std::string stem = name.substr(3, name.size() - 3 - 4);  // between "QDB" and ".tmp"
  std::string to;
  for (int n = 0;; ++n) {
    to = platform::JoinPath(kept,
                            "QDB" + stem + (n ? "-" + std::to_string(n) : std::string()) + ".tmp");
    if (!fs_->Exists(to) && !fs_->Exists(IndexCompanion(to))) break;
  }
  // Two renames: a crash between them leaves the halves in two folders,
  // neither of them lost.
  fs_->Rename(w.index_path, IndexCompanion(to));
  fs_->Rename(w.data_path, to);
  fs_->SyncDirectory(kept);
  fs_->SyncDirectory(platform::DirName(w.data_path));
  return to;
}

void TQDB::SetAsideOthers(const std::string& mailbox, const std::string& except) {
  for (const TWorkFileInfo& w : OrphanedWorkFiles(mailbox)) {
    if (w.data_path == except) continue;
    const std::string kept = SetAside(w);
    if (OnSetAside) OnSetAside(mailbox, kept);
  }
}

std::vector<std::string> TQDB::SetAsideWorkFiles(const std::string& mailbox) {
  std::vector<std::string> out;
  try {
    for (const TWorkFileInfo& w : OrphanedWorkFiles(mailbox)) out.push_back(SetAside(w));
  } catch (const platform::IoError& e) {
    ThrowIo(e, mailbox);
  }
  return out;
}

int TQDB::RebindWorkFiles(const std::string& from_in, const std::string& to_in) {
  const bool folder = !from_in.empty() && from_in.back() == '/';
  const std::string from = folder ? platform::WithTrailingSlash(ExpandName(from_in))
                                  : WithDefaultExtension(ExpandName(from_in));
  const std::string to = folder ? platform::WithTrailingSlash(ExpandName(to_in))
                                : WithDefaultExtension(ExpandName(to_in));
  int n = 0;
  try {
    // An unfinished append of a moved mailbox is undone where the file is
    // now: its note, named after the old path, would never be found again.
    std::vector<platform::DirEntry> entries;
    if (fs_->IsDirectory(work_folder_)) entries = fs_->ListDirectory(work_folder_);
    for (const auto& e : entries) {
      if (e.is_dir || !StartsWith(e.name, "QAP") || !EndsWith(e.name, ".tmp")) continue;
      const std::string note = platform::JoinPath(work_folder_, e.name);
      TAppendNote an;
      try {
        if (!ParseNote(platform::ReadFile(*fs_, note), &an)) continue;
      } catch (const platform::IoError&) {
        continue;
      }
      std::string moved_to;
      if (!folder && an.mailbox == from)
        moved_to = to;
      else if (folder && StartsWith(an.mailbox, from))
        moved_to = to + an.mailbox.substr(from.size());
      else
        continue;
      if (RollBackNote(note, an.mailbox, false, moved_to)) ++n;
    }
    for (const TWorkFileInfo& w : ListWorkFiles(true)) {
      if (w.live || w.mailbox.empty()) continue;
      std::string mailbox;
      if (!folder && w.mailbox == from)
        mailbox = to;
      else if (folder && StartsWith(w.mailbox, from))
        mailbox = to + w.mailbox.substr(from.size());
      else
        continue;
      // The header is rewritten with the new path; its revision and time
      // stay, so the pair ranks as before.
      const std::string bytes = platform::ReadFile(*fs_, w.index_path);
      const TIdentity id = ParseIdentity(bytes);
      std::string body;
      PutInt(body, kIdentityVersion);
      PutInt(body, id.revision);
      PutInt64(body, id.written_ns);
      PutInt(body, static_cast<int32_t>(mailbox.size()));
      body += mailbox;
      std::string out(kIdentityMark, 4);
      PutInt(out, static_cast<int32_t>(body.size()));
      out += body;
      out.append(bytes, id.index_at, std::string::npos);
      platform::AtomicWriteFile(*fs_, w.index_path, out);
      ++n;
    }
  } catch (const platform::IoError& e) {
    ThrowIo(e, from);
  }
  return n;
}

bool TQDB::CheckPasswordOf(const std::string& path, bool* has_password) {
  *has_password = false;
  auto f = fs_->Open(path, platform::OpenMode::kRead);
  char head[8];
  if (f->Size() < 8 + 8) return false;
  f->ReadExact(0, head, 8);
  if (std::memcmp(head, kFileMark, 4) != 0) return false;
  if (std::memcmp(head + 4, kPasswordMark, 4) != 0) return true;
  uint8_t stored[20];
  if (f->Size() < 28 + 8) return false;
  f->ReadExact(8, stored, 20);
  if (password_.empty() && OnDemandPassword) {
    std::string pw;
    OnDemandPassword(pw);
    password_ = pw.substr(0, 255);
  }
  const auto v = QDBVerifier(QDBPasswordKey(password_));
  if (std::memcmp(v.data(), stored, 20) != 0)
    throw EQDBInvalidPW("The password you have provided is invalid");
  *has_password = true;
  return true;
}

void TQDB::RecoverOrphans(const std::string& path) {
  std::vector<TWorkFileInfo> orphans = OrphanedWorkFiles(path);
  if (orphans.empty()) return;
  // A protected mailbox keeps its protection: the password is checked
  // before anything changes. A file that is no mailbox is left for the
  // opening to refuse.
  bool has_password = false;
  if (fs_->Exists(path) && !CheckPasswordOf(path, &has_password)) return;
  for (size_t i = 0; i < orphans.size(); ++i) {
    const TWorkFileInfo& w = orphans[i];
    std::unique_ptr<platform::File> data;
    try {
      data = fs_->Open(w.data_path, platform::OpenMode::kRead, true);
    } catch (const platform::IoError& e) {
      if (e.error() == EWOULDBLOCK) continue;  // taken up by a live engine meanwhile
      throw;
    }
    const std::string index = IndexSection(platform::ReadFile(*fs_, w.index_path));
    const uint64_t len = data->Size();
    bool valid = len <= kMaxSection;
    if (valid) {
      try {
        TIndexList items, hidden;
        bool cs = false;
        LoadIndex(index, len, w.data_path, items, hidden, cs, 0);
      } catch (const EQDBIndexError&) {
        valid = false;
      }
    }
    if (!valid) {
      // Nothing can be merged from it; it is kept for a closer look.
      data.reset();
      const std::string kept = SetAside(w);
      if (OnSetAside) OnSetAside(path, kept);
      continue;
    }
    // The older pairs go aside before the merge: a crash after it must not
    // leave one of them to be taken over what this one holds.
    for (size_t j = i + 1; j < orphans.size(); ++j) {
      const std::string kept = SetAside(orphans[j]);
      if (OnSetAside) OnSetAside(path, kept);
    }
    Source src{data.get(), 0, len, false, {}};
    Merge(src, path, index, has_password ? password_ : std::string());
    data.reset();
    fs_->Remove(w.index_path);
    fs_->Remove(w.data_path);
    fs_->SyncDirectory(work_folder_);
    if (OnRecovered) OnRecovered(path, w.data_path);
    return;
  }
}

// --- Appending in place ---------------------------------------------------------

bool TQDB::HasLivePair(const std::string& mailbox) {
  for (const TWorkFileInfo& w : ListWorkFiles(false))
    if (w.live && w.mailbox == mailbox) return true;
  return false;
}

void TQDB::WriteAppendNote() {
  if (note_) return;
  TAppendNote n;
  n.mailbox = file_name_;
  n.old_size = append_old_size_;
  n.len_at = append_len_at_;
  n.old_len = static_cast<int32_t>(append_old_len_);
  // From the old end of the data on (the old index section), and for a
  // scrambled section the 0 to 3 bytes before it that the new length
  // scrambles anew.
  n.from = data_base_ + append_old_len_ - (scrambled_ ? append_old_len_ % 4 : 0);
  n.head.resize(static_cast<size_t>(append_len_at_));
  data_->ReadExact(0, n.head.data(), n.head.size());
  n.saved.resize(static_cast<size_t>(n.old_size - n.from));
  data_->ReadExact(n.from, n.saved.data(), n.saved.size());
  const std::string bytes = NoteBytes(n);
  platform::CreateDirectories(*fs_, work_folder_);
  const std::string path = QDBAppendNotePath(work_folder_, file_name_);
  std::unique_ptr<platform::File> f;
  try {
    f = fs_->Open(path, platform::OpenMode::kCreate, true);
  } catch (const platform::IoError& e) {
    // Another engine's note (or one that could not be undone) is in the way.
    if (e.error() == EEXIST) throw platform::IoError("append", file_name_, EBUSY);
    throw;
  }
  try {
    f->WriteAt(0, bytes.data(), bytes.size());
    f->Sync();
    fs_->SyncDirectory(work_folder_);
    // A writer that opened the mailbox after this engine looked holds a
    // live pair of it now, and its copy must stay the whole truth.
    if (HasLivePair(file_name_)) throw platform::IoError("append", file_name_, EBUSY);
  } catch (const platform::IoError&) {
    try {
      fs_->Remove(path);
    } catch (const platform::IoError&) {
    }
    throw;
  }
  note_ = std::move(f);
  note_path_ = path;
}

void TQDB::CommitAppend() {
  WriteAppendNote();
  std::string index = SerializeIndex(1, nullptr, nullptr);
  if (index.size() > kMaxSection)
    throw EQDBFileError(Fmt("Unable to extend the file %s", file_name_));
  if (scrambled_)
    QDBScramble(key_k_, index.size(), 0, reinterpret_cast<uint8_t*>(index.data()), index.size());
  std::string tail(kIndexMark, 4);
  PutInt(tail, static_cast<int32_t>(index.size()));
  tail += index;
  const uint64_t end = data_base_ + data_len_;
  data_->WriteAt(end, tail.data(), tail.size());
  std::string len;
  PutInt(len, static_cast<int32_t>(data_len_));
  data_->WriteAt(append_len_at_, len.data(), len.size());
  const uint64_t size = end + tail.size();
  if (data_->Size() != size) data_->Truncate(size);
  data_->Sync();
  // The mailbox is durable as it is now: only then may the note go.
  fs_->Remove(note_path_);
  fs_->SyncDirectory(work_folder_);
  note_.reset();
  note_path_.clear();
  append_old_size_ = size;
  append_old_len_ = data_len_;
  modified_ = false;
}

void TQDB::CloseAppend() {
  const bool commit = save_on_close_ && !append_failed_ && (modified_ || note_);
  try {
    try {
      if (commit)
        CommitAppend();
      else if (note_)
        RollBackNote(note_path_, file_name_, true);
    } catch (const platform::IoError& e) {
      // Undo what was written; a note that cannot be removed now is undone
      // by the next open.
      if (note_) {
        try {
          RollBackNote(note_path_, file_name_, true);
        } catch (const platform::IoError&) {
        } catch (const EQDBError&) {
        }
      }
      ThrowIo(e, file_name_);
    }
  } catch (...) {
    ResetState();
    file_name_.clear();
    throw;
  }
  ResetState();
}

bool TQDB::RollBackAppend(const std::string& mailbox) {
  const std::string target = WithDefaultExtension(ExpandName(mailbox));
  try {
    return RollBackNote(QDBAppendNotePath(work_folder_, target), target, false);
  } catch (const platform::IoError& e) {
    ThrowIo(e, target);
  }
}

bool TQDB::RollBackNote(const std::string& note_path, const std::string& mailbox, bool own,
                        const std::string& file) {
  const std::string& at = file.empty() ? mailbox : file;
  std::unique_ptr<platform::File> held;
  platform::File* nf = note_.get();
  if (!own) {
    if (!fs_->Exists(note_path)) return false;
    try {
      held = fs_->Open(note_path, platform::OpenMode::kReadWrite, true);
    } catch (const platform::IoError& e) {
      if (e.error() == ENOENT) return false;
      // Its engine still runs: the file is half written until it is done.
      if (e.error() == EWOULDBLOCK)
        throw EQDBFileError(Fmt("The file %s seems to be in use by another program", mailbox));
      throw;
    }
    nf = held.get();
  }
  std::string bytes(static_cast<size_t>(nf->Size()), '\0');
  nf->ReadExact(0, bytes.data(), bytes.size());
  TAppendNote n;
  const auto drop = [&]() {
    fs_->Remove(note_path);
    fs_->SyncDirectory(platform::DirName(note_path));
    if (own) note_.reset();
  };
  if (!ParseNote(bytes, &n)) {
    // Never made durable whole, so the mailbox was never touched.
    drop();
    return false;
  }
  if (n.mailbox != mailbox) return false;  // another mailbox's (same name hash)
  if (!own && !fs_->Exists(at)) return false;
  if (!own && fs_->IsReadOnlyFile(at))
    throw EQDBFileError(Fmt(
        "The file %s has an unfinished change that can only be undone with write permission", at));
  std::unique_ptr<platform::File> mine;
  platform::File* f = own ? data_.get() : nullptr;
  if (!f) {
    mine = fs_->Open(at, platform::OpenMode::kReadWrite);
    f = mine.get();
  }
  // The note must describe this file: its head as it was, long enough.
  std::string head(n.head.size(), '\0');
  const bool fits = f->Size() >= n.from && f->ReadAt(0, head.data(), head.size()) == head.size() &&
                    head == n.head;
  if (!fits) {
    // The file was replaced since: the note is kept aside for a closer
    // look, never applied to a file it does not describe.
    const std::string kept = KeptFolder();
    platform::CreateDirectories(*fs_, kept);
    std::string to;
    for (int i = 0;; ++i) {
      to = platform::JoinPath(
          kept, platform::BaseName(note_path) + (i ? "-" + std::to_string(i) : std::string()));
      if (!fs_->Exists(to)) break;
    }
    fs_->Rename(note_path, to);
    fs_->SyncDirectory(kept);
    fs_->SyncDirectory(platform::DirName(note_path));
    if (own) note_.reset();
    return false;
  }
  f->WriteAt(n.from, n.saved.data(), n.saved.size());
  std::string len;
  PutInt(len, n.old_len);
  f->WriteAt(n.len_at, len.data(), len.size());
  f->Truncate(n.old_size);
  f->Sync();
  drop();
  return true;
}

}  // namespace rp
