// Key comparison, the cache and the buffered streams of the mailbox engine.
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Text.h"
#include "store/QDB.h"

namespace rp {

// The same order as CompareTextAscii (bytes, A-Z folded to a-z), inline:
// key comparison is the inner loop of every look-up.
static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest");
// Returns -1, 0 or 1. Without case folding only bytes A to Z are folded; for example, 'a' against
// 'B' compares 97 with 98 and gives -1.
int QDBCompareKeys(std::string_view a, std::string_view b, bool case_sensitive) {
  if (case_sensitive) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const size_t n = std::min(a.size(), b.size());
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  for (size_t i = 0; i < n; ++i) {
    // Bytes that are equal are equal folded too: a run of them is passed
    // eight at a time, up to the first byte that differs.
    if (n - i >= 8) {
      uint64_t u, v;
      std::memcpy(&u, x + i, 8);
      std::memcpy(&v, y + i, 8);
      // Eight equal bytes: adding 7 here and 1 from the loop moves i past the whole word.
      if (u == v) {
        i += 7;
        continue;
      }
      // On this little-endian host the lowest set bit of u ^ v lies in the first byte that
      // differs, so i jumps straight to it.
      i += static_cast<size_t>(std::countr_zero(u ^ v)) / 8;
    }
    unsigned cx = x[i], cy = y[i];
    if (cx == cy) continue;
    // Unsigned subtraction wraps for bytes below 'A', so one test covers the range 'A' to 'Z'.
    if (cx - 'A' < 26u) cx += 32;
    if (cy - 'A' < 26u) cy += 32;
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  // When one key is a prefix of the other, the shorter key sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// --- TCacheList ------------------------------------------------------------

bool TCacheList::Get(const std::string& key, std::string& out) {
  ++reads;
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  ++hits;
  // Moving the entry to the back of lru_ keeps the front as the least recently used one, which Put
  // evicts first.
  it->second->stamp = ++next_stamp_;
  lru_.splice(lru_.end(), lru_, it->second);
  out = it->second->data;
  return true;
}

void TCacheList::Put(const std::string& key, const std::string& data) {
  // An old entry under the same key is dropped before anything else, so total_ never counts it
  // twice. If the new data is then too large to cache, the key is left uncached.
  Drop(key);
  if (data.size() >= limit_) return;
  while (total_ + data.size() > limit_ && !lru_.empty()) Drop(lru_.front().key);
  try {
    lru_.push_back(TCache{key, ++next_stamp_, data});
    try {
      // If the map insert fails, the list entry is removed, so lru_ and entries_ always hold the
      // same keys. Then total_ is updated only after both inserts succeed.
      entries_.emplace(key, std::prev(lru_.end()));
    } catch (...) {
      lru_.pop_back();
      throw;
    }
    total_ += data.size();
  } catch (const std::bad_alloc&) {
    // Short of memory: the item is simply not cached.
  }
}

void TCacheList::Drop(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  total_ -= it->second->data.size();
  lru_.erase(it->second);
  entries_.erase(it);
}

void TCacheList::Clear() {
  entries_.clear();
  lru_.clear();
  total_ = 0;
}

// --- TBFStream -------------------------------------------------------------

namespace {
constexpr size_t kMinBuffer = 1024;
constexpr size_t kMaxBuffer = 524288;
}  // namespace

TBFStream::TBFStream(platform::File* file, uint64_t start)
    : file_(file), pos_(start), file_size_(file->Size()) {
  // The buffer follows the file size, kept between 1,024 and 524,288 bytes. For example, a
  // 100-byte file gets 1,024 bytes.
  size_t want = static_cast<size_t>(
      std::min<uint64_t>(std::max<uint64_t>(file_size_, kMinBuffer), kMaxBuffer));
  buf_.resize(want);
}

TBFStream::~TBFStream() = default;

bool TBFStream::Fill() {
  // pos_ is the file offset of the buffer's first byte, so adding have_ moves it to the block
  // after the one just used up. A read of 0 bytes reports the end of the file.
  pos_ += have_;
  cur_ = 0;
  have_ = file_->ReadAt(pos_, buf_.data(), buf_.size());
  return have_ > 0;
}

bool TBFStream::ReadBytes(void* out, size_t n) {
  auto* o = static_cast<char*>(out);
  while (n > 0) {
    if (cur_ == have_ && !Fill()) return false;
    size_t k = std::min(n, have_ - cur_);
    std::memcpy(o, buf_.data() + cur_, k);
    cur_ += k;
    o += k;
    n -= k;
  }
  return true;
}

bool TBFStream::ReadInt(int32_t* v) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  *v = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                            uint32_t{b[3]} << 24);
  return true;
}

bool TBFStream::ReadUInt(uint32_t* v) {
  int32_t i;
  if (!ReadInt(&i)) return false;
  *v = static_cast<uint32_t>(i);
  return true;
}

bool TBFStream::ReadKey(std::string* key) {
  key->clear();
  // A key is at most 255 bytes plus its zero terminator, matching what WriteKey writes.
  for (int i = 0; i < 256; ++i) {
    char c;
    if (!ReadBytes(&c, 1)) return false;
    if (c == 0) return true;
    key->push_back(c);
  }
  return false;
}

void TBFStream::WriteBytes(const void* data, size_t n) {
  writing_ = true;
  auto* p = static_cast<const char*>(data);
  // A write at least as large as the buffer first flushes what is buffered, so bytes reach the
  // file in order.
  if (n >= buf_.size()) {
    Flush();
    file_->WriteAt(pos_, p, n);
    pos_ += n;
    return;
  }
  while (n > 0) {
    if (cur_ == buf_.size()) Flush();
    size_t k = std::min(n, buf_.size() - cur_);
    std::memcpy(buf_.data() + cur_, p, k);
    cur_ += k;
    p += k;
    n -= k;
  }
}

void TBFStream::WriteInt(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                  static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  WriteBytes(b, 4);
}

void TBFStream::WriteKey(const std::string& key) {
  // If the key has no zero byte, find returns npos and the key is cut to 255 bytes.
  std::string k = key.substr(0, std::min(key.find('\0'), size_t{255}));
  k.push_back('\0');
  WriteBytes(k.data(), k.size());
}

void TBFStream::Flush() {
  if (!writing_ || cur_ == 0) return;
  file_->WriteAt(pos_, buf_.data(), cur_);
  pos_ += cur_;
  cur_ = 0;
}

// --- TTempBFStream ---------------------------------------------------------

namespace {
std::unique_ptr<platform::File> MakeTemp(platform::FileSystem& fs, const std::string& dir) {
  try {
    return fs.CreateTemp(dir, "QDT", ".tmp");
  } catch (const platform::IoError&) {
    throw EQDBIndexError("Could not create a necessary temporary file");
  }
}
}  // namespace

TTempBFStream::TTempBFStream(platform::FileSystem& fs, const std::string& dir,
                             const std::string& target)
    : TTempBFStream(fs, MakeTemp(fs, dir), target) {}

TTempBFStream::TTempBFStream(platform::FileSystem& fs, std::unique_ptr<platform::File> file,
                             const std::string& target)
    : TBFStream(file.get()), fs_(fs), owned_(std::move(file)), target_(target) {
  temp_path_ = owned_->path();
}

TTempBFStream::~TTempBFStream() {
  if (committed_) return;
  // The file is closed before its path is removed. Errors are swallowed because this runs in a
  // destructor.
  owned_.reset();
  try {
    fs_.Remove(temp_path_);
  } catch (...) {
  }
}

void TTempBFStream::Commit() {
  Flush();
  owned_->Sync();
  owned_.reset();
  file_ = nullptr;
  // Data is synced and the file closed before the rename replaces the target. If Rename throws,
  // committed_ stays false and the destructor removes the temporary file.
  fs_.Rename(temp_path_, target_);
  committed_ = true;
  // The directory sync makes the rename itself durable.
  fs_.SyncDirectory(platform::DirName(target_));
}

}  // namespace rp
