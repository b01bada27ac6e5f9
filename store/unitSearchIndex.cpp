/*
 * Builds, writes, loads and queries per-mailbox trigram index entry files kept in a hashed
 * subfolder of a cache folder. cSearchIndexBuilder gathers each message's key and one
 * trigram/value pair per distinct trigram of each field. Store consumes those pairs: it sorts
 * them, encodes one delta-varint posting list per trigram with a directory and hashes, and writes
 * the file atomically while holding the lock. Load validates a file against the mailbox's path and
 * identity and removes damaged files under the lock. The returned cSearchIndexEntry answers
 * Candidates from its posting lists, while Status and Drop walk the whole subfolder.
 */
#include "store/unitSearchIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/Crypto.h"
#include "store/unitMessageSearch.h"

namespace rp {
namespace {

// Entry file layout (little-endian):
//   "RPSRCHIX" · u32 version · u32 0 · u64 device · u64 inode · u64 size ·
//   i64 mtime · u64 length of the whole entry file · u32 path length ·
//   u32 message count · u32 trigram count · path · keys (u16 length + bytes
//   each) · directory (u32 trigram, offset, length, hash each, sorted by
//   trigram) · u32 hash of everything before it · posting lists.
// A posting list holds message*4+field values, ascending, as varint deltas;
// its directory entry carries its own hash, checked when it is read, so a
// search reads only the lists it needs and still notices damage.
constexpr char kMagic[8] = {'R', 'P', 'S', 'R', 'C', 'H', 'I', 'X'};
constexpr uint32_t kVersion = 1;
// 8 + 4 + 4 + 32 + 8 + 12 = 68 bytes up to the path; Load starts at kFixedHeader - 12 to reread
// the three u32 counts.
constexpr size_t kFixedHeader = 8 + 4 + 4 + 8 * 4 + 8 + 4 * 3;
constexpr const char* kEntrySuffix = ".idx";
constexpr const char* kLockName = "lock";

// 32-bit FNV-1a; the writer and the reader must hash the same byte ranges with it: the head, and
// each posting list.
uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void SetU64(std::string& out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Seven bits per byte, low group first, high bit set while more bytes follow; 300 becomes 0xAC
// 0x02.
void PutVarint(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Bounds-checked reading of an entry file.
struct Cursor {
  std::string_view d;
  size_t at = 0;
  bool ok = true;
  // Once a read falls short, ok stays false and every later read yields 0 or empty, so a run of
  // reads needs one ok check at its end.
  uint64_t Get(int bytes) {
    if (!ok || d.size() - at < static_cast<size_t>(bytes)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<uint64_t>(static_cast<unsigned char>(d[at + static_cast<size_t>(i)]))
           << (8 * i);
    at += static_cast<size_t>(bytes);
    return v;
  }
  std::string_view Bytes(size_t n) {
    if (!ok || d.size() - at < n) {
      ok = false;
      return {};
    }
    std::string_view v = d.substr(at, n);
    at += n;
    return v;
  }
};

// Only ASCII A to Z folds; every other byte, UTF-8 included, is kept, so matching ignores case
// only for ASCII letters.
unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Packs three folded bytes into the low 24 bits, first byte highest: "Abc" gives 0x616263. The
// caller keeps i + 2 inside t.
uint32_t TrigramAt(std::string_view t, size_t i) {
  return (static_cast<uint32_t>(Fold(static_cast<unsigned char>(t[i]))) << 16) |
         (static_cast<uint32_t>(Fold(static_cast<unsigned char>(t[i + 1]))) << 8) |
         Fold(static_cast<unsigned char>(t[i + 2]));
}

// Hex of the first bytes bytes of the SHA-1 digest: 8 gives 16 characters, 12 gives 24.
std::string HexOf(std::string_view s, size_t bytes) {
  const auto d = platform::Sha1(s);
  return platform::ToHex(std::string_view(reinterpret_cast<const char*>(d.data()), bytes));
}

}  // namespace

std::string DefaultSearchCacheFolder() {
  std::string base;
  // XDG_CACHE_HOME counts only when absolute; otherwise $HOME/.cache, or /tmp/.cache when HOME is
  // unset or empty.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') {
    base = x;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.cache";
  }
  return platform::WithTrailingSlash(base) + "ravenpost/";
}

// --- Builder ---------------------------------------------------------------

cSearchIndexBuilder::cSearchIndexBuilder() : bits_((1u << 24) / 64, 0) {}

// bits_ holds one bit per possible trigram to drop repeats within a field. Afterwards each seen
// trigram's whole word is zeroed, which clears only bits this call set, so the bitmap is all zero
// for the next field without wiping it whole.
void cSearchIndexBuilder::AddField(uint32_t message, uint32_t field, std::string_view text) {
  if (text.size() < 3) return;
  // Distinct trigrams through a bitmap of all 2^24: no sorting per field.
  seen_.clear();
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    const uint32_t t = TrigramAt(text, i);
    uint64_t& word = bits_[t >> 6];
    const uint64_t bit = uint64_t{1} << (t & 63);
    if (word & bit) continue;
    word |= bit;
    seen_.push_back(t);
  }
  // field is 0 to 2, so value / 4 gives the message and value % 4 the field: message 5's body
  // gives 22.
  const uint64_t value = message * 4 + field;
  for (uint32_t t : seen_) {
    pairs_.push_back(static_cast<uint64_t>(t) << 32 | value);
    bits_[t >> 6] = 0;
  }
}

void cSearchIndexBuilder::Add(const std::string& key, std::string_view subject,
                              std::string_view from, std::string_view body) {
  // The message number is its position in keys_, so numbers rise with each Add and values ascend
  // within every trigram.
  const auto message = static_cast<uint32_t>(keys_.size());
  keys_.push_back(key);
  AddField(message, 0, subject);
  AddField(message, 1, from);
  AddField(message, 2, body);
}

// Three counting-sort passes over bits 32 to 55. count[b + 1] holds the counts so the prefix sums
// give each byte's first slot, and each pass swaps, so the result always ends in pairs_.
void cSearchIndexBuilder::SortPairs() {
  // A stable radix sort on the 24 trigram bits, a byte at a time: the
  // values keep the ascending order they were added in.
  std::vector<uint64_t> tmp(pairs_.size());
  for (int shift = 32; shift < 56; shift += 8) {
    size_t count[257] = {};
    for (uint64_t p : pairs_) ++count[((p >> shift) & 0xFF) + 1];
    for (int i = 0; i < 256; ++i) count[i + 1] += count[i];
    for (uint64_t p : pairs_) tmp[count[(p >> shift) & 0xFF]++] = p;
    pairs_.swap(tmp);
  }
}

// --- Entry -----------------------------------------------------------------

std::vector<uint32_t> cSearchIndexEntry::Messages(uint32_t trigram, uint32_t field) const {
  // dir_ is sorted by trigram (Load checks it), so a binary search finds the list; a trigram not
  // present means no message.
  std::vector<uint32_t> out;
  auto it = std::lower_bound(dir_.begin(), dir_.end(), trigram,
                             [](const Dir& d, uint32_t t) { return d.trigram < t; });
  if (it == dir_.end() || it->trigram != trigram) return out;
  const std::string_view list = data_.substr(postings_at_ + it->offset, it->length);
  // The list's hash is checked before decoding, so damage is reported instead of yielding wrong
  // numbers.
  if (Fnv1a(list) != it->hash) throw std::runtime_error("damaged posting list");
  uint32_t value = 0;
  size_t i = 0;
  bool first = true;
  while (i < list.size()) {
    uint32_t delta = 0;
    int shift = 0;
    while (true) {
      // At most five bytes per varint (shifts 0 to 28); a list ending inside a varint is damage
      // too.
      if (i >= list.size() || shift > 28) throw std::runtime_error("damaged posting list");
      const auto b = static_cast<unsigned char>(list[i++]);
      delta |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
      shift += 7;
    }
    // The first delta is the value itself; each later one adds to the previous value.
    value = first ? delta : value + delta;
    first = false;
    if (value / 4 >= keys_.size()) throw std::runtime_error("damaged posting list");
    // A list holds every field of its trigram; only the asked field is kept, at most once per
    // message since fields were deduplicated.
    if (value % 4 == field) out.push_back(value / 4);
  }
  return out;
}

// Criteria "abcd" gives trigrams abc and bcd: a message is a candidate only if one checked field
// holds both, not abc in the subject and bcd in the body. With no field checked the result is
// empty.
std::vector<uint32_t> cSearchIndexEntry::Candidates(const cSearchSettings& s) const {
  std::vector<uint32_t> all;
  const std::string_view c = s.Criteria;
  if (c.size() < 3) {
    all.resize(keys_.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(i);
    return all;
  }
  std::vector<uint32_t> trigrams;
  for (size_t i = 0; i + 3 <= c.size(); ++i) trigrams.push_back(TrigramAt(c, i));
  std::sort(trigrams.begin(), trigrams.end());
  trigrams.erase(std::unique(trigrams.begin(), trigrams.end()), trigrams.end());
  const bool fields[3] = {s.InSubject, s.InAuthor, s.InBody};
  for (uint32_t f = 0; f < 3; ++f) {
    if (!fields[f]) continue;
    std::vector<uint32_t> set;
    bool started = false;
    for (uint32_t t : trigrams) {
      std::vector<uint32_t> m = Messages(t, f);
      if (!started) {
        set = std::move(m);
        started = true;
      } else {
        std::vector<uint32_t> both;
        std::set_intersection(set.begin(), set.end(), m.begin(), m.end(), std::back_inserter(both));
        set = std::move(both);
      }
      // An empty intersection stays empty, so the remaining lists are neither read nor
      // hash-checked.
      if (set.empty()) break;
    }
    std::vector<uint32_t> merged;
    // Both inputs ascend, as set_union requires, and the union keeps every message once,
    // ascending.
    std::set_union(all.begin(), all.end(), set.begin(), set.end(), std::back_inserter(merged));
    all = std::move(merged);
  }
  return all;
}

// --- Index -----------------------------------------------------------------

cSearchIndex::cSearchIndex(platform::FileSystem& fs, std::string cache_folder,
                           std::string mail_folder)
    : fs_(fs), cache_folder_(platform::WithTrailingSlash(cache_folder)) {
  // The trailing slash is added before hashing, so "/mail" and "/mail/" share one subfolder.
  const std::string mf = platform::WithTrailingSlash(mail_folder);
  folder_ = cache_folder_ + "mail-" + HexOf(mf, 8) + "/";
}

// Different mailboxes may hash alike, so the file also stores the path and Load compares it.
std::string cSearchIndex::EntryPath(const std::string& mailbox) const {
  return folder_ + HexOf(mailbox, 12) + kEntrySuffix;
}

// Creates the cache folder, then the subfolder, making each private when CreateDirectories reports
// true. Only EWOULDBLOCK becomes nullptr; other I/O errors propagate, and callers hold the
// returned file across their write.
std::unique_ptr<platform::File> cSearchIndex::Lock() {
  for (const std::string& dir : {cache_folder_, folder_}) {
    if (platform::CreateDirectories(fs_, platform::WithoutTrailingSlash(dir))) fs_.MakePrivate(dir);
  }
  try {
    return fs_.Open(folder_ + kLockName, platform::OpenMode::kOpenOrCreate, true);
  } catch (const platform::IoError& e) {
    if (e.error() == EWOULDBLOCK) return nullptr;
    throw;
  }
}

// Skips the zero word and the trigram count. Short data fails through the cursor, and a stored
// length other than total rejects truncated or extended files.
bool cSearchIndex::ReadHeader(std::string_view data, uint64_t total,
                              platform::FileSystem::Identity* id, std::string* path,
                              uint32_t* count) const {
  Cursor c{data};
  const std::string_view magic = c.Bytes(8);
  if (!c.ok || std::memcmp(magic.data(), kMagic, 8) != 0) return false;
  if (c.Get(4) != kVersion) return false;
  c.Get(4);
  id->device = c.Get(8);
  id->inode = c.Get(8);
  id->size = c.Get(8);
  id->mtime_ns = static_cast<int64_t>(c.Get(8));
  const uint64_t length = c.Get(8);
  const auto path_len = static_cast<uint32_t>(c.Get(4));
  *count = static_cast<uint32_t>(c.Get(4));
  c.Get(4);
  *path = std::string(c.Bytes(path_len));
  return c.ok && length == total;
}

std::unique_ptr<cSearchIndexEntry> cSearchIndex::Load(const std::string& mailbox,
                                                      const platform::FileSystem::Identity& id) {
  // data_ points into view_ or bytes_, so both live in the entry and stay valid as long as it
  // does; an I/O error returns nullptr without removing anything.
  const std::string file = EntryPath(mailbox);
  auto e = std::make_unique<cSearchIndexEntry>();
  try {
    if (!fs_.Exists(file)) return nullptr;
    e->view_ = fs_.ViewFile(file);
    if (e->view_) {
      e->data_ = e->view_->Bytes();
    } else {
      e->bytes_ = platform::ReadFile(fs_, file);
      e->data_ = e->bytes_;
    }
  } catch (const platform::IoError&) {
    return nullptr;  // gone meanwhile, or unreadable: searched without
  }
  platform::FileSystem::Identity stored;
  std::string path;
  uint32_t count = 0;
  bool ok = ReadHeader(e->data_, e->data_.size(), &stored, &path, &count);
  // A different path is treated like damage: the file is removed below.
  if (ok && path != mailbox) ok = false;  // a name clash: not ours
  if (ok) {
    // A stale entry is returned as nullptr but left in place.
    if (!(stored == id)) return nullptr;  // stale: written anew after the next full read
    // Starts at the three counts; path length and message count are already known, so only the
    // trigram count is used.
    Cursor c{e->data_, kFixedHeader - 12};
    c.Get(4);
    c.Get(4);
    const auto ntri = static_cast<uint32_t>(c.Get(4));
    c.Bytes(path.size());
    e->keys_.reserve(count);
    for (uint32_t i = 0; i < count && c.ok; ++i) {
      const auto len = static_cast<size_t>(c.Get(2));
      e->keys_.emplace_back(c.Bytes(len));
    }
    // The remaining bytes must hold 16 per directory entry before resizing, so a damaged count
    // cannot cause a huge allocation.
    if (c.ok && (e->data_.size() - c.at) / 16 >= ntri) {
      e->dir_.resize(ntri);
      for (uint32_t i = 0; i < ntri; ++i) {
        auto& d = e->dir_[i];
        d.trigram = static_cast<uint32_t>(c.Get(4));
        d.offset = static_cast<uint32_t>(c.Get(4));
        d.length = static_cast<uint32_t>(c.Get(4));
        d.hash = static_cast<uint32_t>(c.Get(4));
      }
    } else {
      c.ok = false;
    }
    // The head hash covers magic through directory; the posting lists start right after it.
    const size_t head_end = c.at;
    const auto head_hash = static_cast<uint32_t>(c.Get(4));
    ok = c.ok && head_hash == Fnv1a(e->data_.substr(0, head_end));
    e->postings_at_ = c.at;
    const uint64_t postings_len = e->data_.size() - e->postings_at_;
    // Each range must lie inside the posting lists and trigrams must strictly ascend, as Messages'
    // binary search needs.
    for (size_t i = 0; ok && i < e->dir_.size(); ++i) {
      const auto& d = e->dir_[i];
      if (static_cast<uint64_t>(d.offset) + d.length > postings_len) ok = false;
      if (i > 0 && e->dir_[i - 1].trigram >= d.trigram) ok = false;
    }
  }
  // The file is removed only when the lock is free; otherwise it stays for a later Load, and
  // errors are ignored.
  if (!ok) {
    // Damaged, truncated or of another version: dropped, rebuilt later.
    e.reset();
    try {
      auto lock = Lock();
      if (lock) fs_.Remove(file);
    } catch (const platform::IoError&) {
    }
    return nullptr;
  }
  return e;
}

bool cSearchIndex::Store(const std::string& mailbox, const platform::FileSystem::Identity& id,
                         cSearchIndexBuilder& b) {
  // After sorting, equal trigrams form runs; each run's values 5, 9, 22 are written as 5, 4, 13.
  b.SortPairs();
  std::string postings;
  std::string dir;
  uint32_t ntri = 0;
  for (size_t i = 0; i < b.pairs_.size();) {
    const auto t = static_cast<uint32_t>(b.pairs_[i] >> 32);
    const size_t start = postings.size();
    uint32_t prev = 0;
    bool first = true;
    for (; i < b.pairs_.size() && static_cast<uint32_t>(b.pairs_[i] >> 32) == t; ++i) {
      const auto v = static_cast<uint32_t>(b.pairs_[i]);
      PutVarint(postings, first ? v : v - prev);
      prev = v;
      first = false;
    }
    PutU32(dir, t);
    PutU32(dir, static_cast<uint32_t>(start));
    // Offsets and lengths are relative to the start of the posting lists.
    PutU32(dir, static_cast<uint32_t>(postings.size() - start));
    PutU32(dir, Fnv1a(std::string_view(postings).substr(start)));
    ++ntri;
  }
  // pairs_ is freed here; keys_ is kept.
  b.pairs_.clear();
  b.pairs_.shrink_to_fit();
  // Directory offsets are u32, so larger posting data cannot be addressed and nothing is written.
  if (postings.size() > UINT32_MAX) return false;

  std::string out;
  out.append(kMagic, 8);
  PutU32(out, kVersion);
  PutU32(out, 0);
  PutU64(out, id.device);
  PutU64(out, id.inode);
  PutU64(out, id.size);
  PutU64(out, static_cast<uint64_t>(id.mtime_ns));
  // The total length is unknown until the directory is appended, so a zero is written here and
  // patched below.
  const size_t length_at = out.size();
  PutU64(out, 0);
  PutU32(out, static_cast<uint32_t>(mailbox.size()));
  PutU32(out, static_cast<uint32_t>(b.keys_.size()));
  PutU32(out, ntri);
  out += mailbox;
  for (const auto& k : b.keys_) {
    PutU16(out, static_cast<uint16_t>(k.size()));
    out += k;
  }
  out += dir;
  // Header and directory, plus the 4-byte head hash, plus the posting lists.
  SetU64(out, length_at, out.size() + 4 + postings.size());
  // Hashed after the length is patched, so the length is covered, matching Load's hash over the
  // bytes before it.
  PutU32(out, Fnv1a(out));
  out += postings;
  try {
    auto lock = Lock();
    if (!lock) return false;
    // Written only while the lock is held.
    platform::AtomicWriteFile(fs_, EntryPath(mailbox), out);
    return true;
  } catch (const platform::IoError&) {
    return false;
  }
}

// bytes sums every plain file, the lock included; only ".idx" files count as mailboxes, and only
// their first kFixedHeader + 4096 bytes are read, so a longer stored path fails ReadHeader and
// counts as stale.
cSearchIndex::cStatus cSearchIndex::Status() {
  cStatus s;
  const std::string dir = platform::WithoutTrailingSlash(folder_);
  if (!fs_.IsDirectory(dir)) return s;
  for (const auto& e : fs_.ListDirectory(dir)) {
    if (e.is_dir) continue;
    const std::string file = folder_ + e.name;
    try {
      s.bytes += fs_.FileSize(file);
    } catch (const platform::IoError&) {
      continue;
    }
    // A name of four bytes or fewer cannot be a hash plus ".idx".
    if (e.name.size() <= 4 || e.name.compare(e.name.size() - 4, 4, kEntrySuffix) != 0) continue;
    ++s.mailboxes;
    std::string head(kFixedHeader + 4096, '\0');
    uint64_t total = 0;
    try {
      auto f = fs_.Open(file, platform::OpenMode::kRead);
      total = f->Size();
      head.resize(f->ReadAt(0, head.data(), head.size()));
    } catch (const platform::IoError&) {
      ++s.stale;
      continue;
    }
    platform::FileSystem::Identity stored, now;
    std::string path;
    uint32_t count = 0;
    if (!ReadHeader(head, total, &stored, &path, &count)) {
      ++s.stale;
      continue;
    }
    s.messages += static_cast<int>(count);
    // Stale also when the mailbox at the stored path is gone or its identity differs.
    if (!fs_.FileIdentity(path, &now) || !(now == stored)) ++s.stale;
  }
  return s;
}

// Does nothing without a subfolder; a held lock raises IoError with EWOULDBLOCK.
void cSearchIndex::Drop() {
  const std::string dir = platform::WithoutTrailingSlash(folder_);
  if (!fs_.IsDirectory(dir)) return;
  auto lock = Lock();
  if (!lock) throw platform::IoError("lock", folder_ + kLockName, EWOULDBLOCK);
  for (const auto& e : fs_.ListDirectory(dir))
    if (!e.is_dir && e.name != kLockName) fs_.Remove(folder_ + e.name);
  // The lock file goes last, while it is still held; the folder with it.
  fs_.Remove(folder_ + kLockName);
  // The lock is released only after its file is removed, then the now-empty subfolder is removed.
  lock.reset();
  try {
    fs_.RemoveDirectory(dir);
  } catch (const platform::IoError&) {
    // Another writer made something meanwhile: it stays, still valid.
  }
}

}  // namespace rp
