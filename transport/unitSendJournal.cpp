#include "transport/unitSendJournal.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "store/unitQDBDataModule.h"

namespace rp {

namespace {

constexpr char kHeaderMagic[4] = {'S', 'J', 'H', '\0'};
constexpr char kRecordMagic[4] = {'S', 'J', 'R', '\0'};
constexpr uint32_t kJournalVersion = 1;
// A record's magic, body length and check.
constexpr size_t kRecordHead = 4 + 4 + 8;
// A body longer than this is taken for damage, not read.
constexpr uint32_t kMaxBody = 1u << 30;

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutStr(std::string& out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  out += s;
}

// FNV-1a, 64 bits: enough to tell a record cut short or half written from
// a whole one.
uint64_t Check(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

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
  std::vector<std::string> keys;
  e.GetKeys(keys);
  for (const std::string& k : keys)
    if (e.FindKey(k) && e.GetItem() == item) return true;
  return false;
}

}  // namespace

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
  if (broken_ || !file_) throw platform::IoError("append to the send journal", path_, EIO);
  const std::string body = Body(r);
  std::string rec(kRecordMagic, 4);
  rec.reserve(kRecordHead + body.size());
  PutU32(rec, static_cast<uint32_t>(body.size()));
  PutU64(rec, Check(body));
  rec += body;
  try {
    file_->WriteAt(size_, rec.data(), rec.size());
    file_->Sync();
  } catch (...) {
    broken_ = true;
    try {
      file_->Truncate(size_);
    } catch (...) {
    }
    throw;
  }
  size_ += rec.size();
  ++records_;
}

void cSendJournal::Reset() {
  if (!file_) return;
  if (size_ != header_size_) {
    file_->Truncate(header_size_);
    file_->Sync();
  }
  size_ = header_size_;
  records_ = 0;
}

void cSendJournal::Remove() {
  Reset();
  file_.reset();
  fs_.Remove(path_);
  // Only tidiness: a journal whose removal is lost holds no record.
  fs_.SyncDirectory(platform::DirName(path_));
}

std::vector<cSendJournalRecord> ReadSendJournal(platform::FileSystem& fs, const std::string& path) {
  std::vector<cSendJournalRecord> out;
  std::unique_ptr<platform::File> f = fs.Open(path, platform::OpenMode::kRead);
  const uint64_t size = f->Size();
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) f->ReadExact(0, bytes.data(), bytes.size());
  const std::string header = Header();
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
  TQDB& src = engine(r.SourcePath);
  if (src.FindKey(r.SourceKey) && src.GetItem() == r.SourceItem) {
    src.DeleteItem();
    applied.SourceRemoved = true;
  }
  return applied;
}

cSendJournalReplay ReplaySendJournals(platform::FileSystem& fs, const std::string& work_folder,
                                      const std::function<TQDB&(const std::string&)>& engine) {
  cSendJournalReplay out;
  std::set<std::string> changed;
  for (const std::string& path : LeftoverSendJournals(fs, work_folder)) {
    std::set<std::string> targets, sources;
    for (const cSendJournalRecord& r : ReadSendJournal(fs, path)) {
      const cSendJournalApplied applied = ApplySendJournalRecord(r, engine);
      for (const cSendJournalFiling& f : r.Filings) targets.insert(f.TargetPath);
      sources.insert(r.SourcePath);
      for (const auto& added : applied.Added) changed.insert(added.first);
      if (applied.SourceRemoved) {
        out.Removed.emplace_back(r.SourcePath, r.SourceKey);
        changed.insert(r.SourcePath);
      }
    }
    // Targets first: a crash between leaves a message in both, which the
    // journal (removed last) still finishes.
    for (const std::string& t : targets) engine(t).FlushIndex();
    for (const std::string& s : sources)
      if (!targets.count(s)) engine(s).FlushIndex();
    fs.Remove(path);
  }
  out.Changed.assign(changed.begin(), changed.end());
  return out;
}

}  // namespace rp
