#include "store/QDB.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/Text.h"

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
std::string CleanKey(const std::string& key) {
  return key.substr(0, std::min(key.find('\0'), size_t{255}));
}

std::string IndexCompanion(const std::string& data_path) {
  std::string name = platform::BaseName(data_path);
  return platform::JoinPath(platform::DirName(data_path),
                            "QIX" + (name.size() > 3 ? name.substr(3) : std::string()));
}

}  // namespace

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

TQDB::TQDB(platform::FileSystem* fs, std::string work_folder)
    : fs_(fs ? fs : &platform::DefaultFileSystem()), work_folder_(std::move(work_folder)) {
  if (work_folder_.empty()) work_folder_ = platform::WorkFolder(platform::DefaultHomeFolder());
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
      throw EQDBFileError(Fmt("The file %s could not be read or written: input/output error", name));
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
  std::error_code ec;
  auto p = std::filesystem::absolute(std::filesystem::path(name), ec);
  if (ec) return name;
  return p.lexically_normal().string();
}

namespace {
std::string WithDefaultExtension(const std::string& name) {
  if (std::filesystem::path(name).has_extension()) return name;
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
  password_.clear();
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
  if (has_password) QDBScramble(k, index.size(), 0, reinterpret_cast<uint8_t*>(index.data()), index.size());

  key_k_ = k;
  data_len_ = static_cast<uint64_t>(d);
  if (read_only_) {
    // Read the mailbox where it is: nothing is copied and nothing written.
    direct_ = true;
    data_ = std::move(f);
    data_base_ = data_off;
    scrambled_ = has_password;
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
    std::string buf = MakeBuffer(data_len_);
    for (uint64_t done = 0; done < data_len_;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), data_len_ - done));
      f->ReadExact(data_off + done, buf.data(), n);
      if (has_password) QDBScramble(k, data_len_, done, reinterpret_cast<uint8_t*>(buf.data()), n);
      data_->WriteAt(done, buf.data(), n);
      done += n;
    }
    {
      auto ix = fs_->Open(index_path_, platform::OpenMode::kCreateAlways);
      ix->WriteAt(0, index.data(), index.size());
      ix->Sync();
    }
    data_->Sync();
    fs_->SyncDirectory(work_folder_);
    data_base_ = 0;
    scrambled_ = false;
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
    for (int32_t i = 0; i < n; ++i) {
      const size_t rest = index.size() - pos;
      const void* z = std::memchr(index.data() + pos, 0, std::min<size_t>(rest, 256));
      if (!z) invalid();
      const size_t klen = static_cast<const char*>(z) - (index.data() + pos);
      std::string key(index.data() + pos, klen);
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
  try {
    try {
      if (!direct_) {
        if (!read_only_ && save_on_close_) WriteIndexWorkFile(1);
        cache_.Clear();
        modified_ = false;
        if (!read_only_) {
          const std::string index = platform::ReadFile(*fs_, index_path_);
          Source src{data_.get(), 0, data_->Size(), false, {}};
          Merge(src, file_name_, index, password_);
        }
        data_.reset();
        fs_->Remove(index_path_);
        fs_->Remove(data_path_);
        fs_->SyncDirectory(work_folder_);
      }
    } catch (const platform::IoError& e) {
      ThrowIo(e, file_name_);
    }
  } catch (...) {
    // The work files stay for recovery; the engine lets go of them.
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
    std::string buf = MakeBuffer(src.len);
    for (uint64_t done = 0; done < src.len;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), src.len - done));
      src.Read(done, buf.data(), n);
      if (scramble) QDBScramble(k, src.len, done, reinterpret_cast<uint8_t*>(buf.data()), n);
      out->WriteAt(at, buf.data(), n);
      at += n;
      done += n;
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
  auto put = [&](const std::string& key, const TIndex& ix, int32_t position) {
    out += CleanKey(key);
    out.push_back('\0');
    PutInt(out, position);
    PutInt(out, ix.size);
    PutInt(out, static_cast<int32_t>(ix.flags));
    progress.Tick(++done);
  };
  for (size_t i = hidden_.Count(); i-- > 0;)
    put(hidden_.Key(i), hidden_.Object(i), hidden_pos ? (*hidden_pos)[i] : hidden_.Object(i).position);
  for (size_t i = items_.Count(); i-- > 0;)
    put(items_.Key(i), items_.Object(i), item_pos ? (*item_pos)[i] : items_.Object(i).position);
  progress.Done();
  return out;
}

void TQDB::WriteIndexWorkFile(int progress_kind) {
  // The index refers to data: the data must be on disk first.
  data_->Sync();
  const std::string bytes = SerializeIndex(progress_kind, nullptr, nullptr);
  TTempBFStream s(*fs_, work_folder_, index_path_);
  s.WriteBytes(bytes.data(), bytes.size());
  s.Commit();
  modified_ = false;
}

void TQDB::FlushIndex() {
  CheckFile("FlushIndex");
  if (read_only_ || !modified_ || direct_) return;
  try {
    WriteIndexWorkFile(2);
  } catch (const platform::IoError& e) {
    ThrowIo(e, file_name_);
  }
}

// --- Items -----------------------------------------------------------------

void TQDB::Yield() { (pump_ ? *pump_ : platform::DefaultEventPump()).ProcessPendingEvents(); }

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

uint64_t TQDB::DataEnd() { return data_len_; }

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
    items_.Insert(at, key, TIndex{static_cast<int32_t>(pos), static_cast<int32_t>(blob.size()), flags});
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
    if (item_index_ > 0) SetCurrent(item_index_ - 1);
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
    keys.push_back(items_.Key(i));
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
  return static_cast<int>(std::lround(static_cast<double>(cache_.hits) * 100.0 /
                                      static_cast<double>(cache_.reads)));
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
  for (size_t i = 0; i < hidden_.Count(); ++i) s.used_bytes += static_cast<uint64_t>(hidden_.Object(i).size);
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
  if (hidden_.Find(key, &at)) hidden_.Object(at) = ix;
  else hidden_.Insert(at, key, ix);
  modified_ = true;
}

// --- Pack, compress, save as ------------------------------------------------

void TQDB::Pack() {
  CheckFile("Pack");
  if (!CheckWritable()) return;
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
        const std::string bytes = SerializeIndex(3, &hidden_pos, &item_pos);
        TTempBFStream s(*fs_, work_folder_, fresh_index);
        s.WriteBytes(bytes.data(), bytes.size());
        s.Commit();  // the new pair is now complete and durable
      }
      // Switch over to the new pair, then remove the old one.
      for (size_t i = 0; i < hidden_.Count(); ++i) hidden_.Object(i).position = hidden_pos[i];
      for (size_t i = 0; i < items_.Count(); ++i) items_.Object(i).position = item_pos[i];
      const std::string old_data = data_path_, old_index = index_path_;
      data_ = std::move(fresh);
      data_path_ = fresh_path;
      index_path_ = fresh_index;
      fresh_path.clear();
      data_len_ = written;
      modified_ = false;
      fs_->Remove(old_index);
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
  FlushIndex();
  const std::string target = WithDefaultExtension(ExpandName(name));
  try {
    if (direct_) {
      Source src{data_.get(), data_base_, data_len_, scrambled_, key_k_};
      Merge(src, target, SerializeIndex(2, nullptr, nullptr), password_);
    } else {
      // The work file on disk may hold unflushed blobs past the index's
      // reach; they travel along as unused space.
      const std::string index = platform::ReadFile(*fs_, index_path_);
      data_->Sync();
      Source src{data_.get(), 0, data_->Size(), false, {}};
      Merge(src, target, index, password_);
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
      index = platform::ReadFile(*fs_, index_path);
    } catch (const platform::IoError& e) {
      ThrowIo(e, index_path);
    }
    const uint64_t len = data->Size();
    if (len > kMaxSection) throw EQDBIndexError(Fmt("The file %s is not a valid QDB file", data_path));
    // Check the pair before anything is replaced: a damaged pair must not
    // overwrite a good mailbox.
    {
      TIndexList items, hidden;
      bool cs = false;
      LoadIndex(index, len, data_path, items, hidden, cs, 0);
    }
    try {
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

}  // namespace rp
