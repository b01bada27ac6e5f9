/*
 * Simulates a file system in memory, with injected faults and crashes. Files are shared Nodes in
 * State: `files` maps current names, `durable` maps the names a crash keeps, and each Node's
 * `synced` holds the bytes its last Sync made durable. MemFile handles share the State and
 * remember its generation, so once Crash bumps it every older handle throws. Calls that change
 * data go through Step, which counts steps and can stop the run at a chosen step. writes_left_,
 * space_limit_ and crash_at_sync_ inject write errors, a full disk and a crash at a chosen sync
 * point.
 */
#include "platform/MemFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rp::platform {

struct MemFileSystem::Node {
  std::string data;
  // Bytes as of the last Sync; a kSyncedOnly crash rolls data back to these.
  std::string synced;
  // Set by an exclusive Open and cleared by that handle's destructor or by a crash.
  bool locked = false;
};

struct MemFileSystem::State {
  // Renames and removes change this map at once but reach `durable` only when SyncDirectory runs
  // on the parent folder.
  std::map<std::string, std::shared_ptr<Node>> files;    // current names
  std::map<std::string, std::shared_ptr<Node>> durable;  // names after a crash
  // Folders are keyed by path without a trailing slash.
  std::set<std::string> dirs{"/", "."};
  long generation = 0;  // bumped by Crash(); older handles are dead
  long temp_counter = 0;
};

namespace {

std::string Norm(const std::string& p) {
  return WithoutTrailingSlash(p);
}

}  // namespace

class MemFile : public File {
 public:
  MemFile(MemFileSystem* fs, std::shared_ptr<MemFileSystem::State> st,
          std::shared_ptr<MemFileSystem::Node> node, std::string path, bool writable, bool locked)
      : fs_(fs),
        st_(std::move(st)),
        node_(std::move(node)),
        path_(std::move(path)),
        writable_(writable),
        locked_(locked),
        generation_(st_->generation) {}
  ~MemFile() override {
    // A handle from before a crash must not clear a lock that a newer handle has taken since.
    if (locked_ && Alive()) node_->locked = false;
  }

  const std::string& path() const override { return path_; }
  uint64_t Size() override {
    CheckAlive();
    return node_->data.size();
  }
  size_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    CheckAlive();
    if (offset >= node_->data.size()) return 0;
    // Size 10, offset 8, n 5 copies k = 2 bytes.
    size_t k = std::min<uint64_t>(n, node_->data.size() - offset);
    std::memcpy(buf, node_->data.data() + offset, k);
    return k;
  }
  void WriteAt(uint64_t offset, const void* buf, size_t n) override {
    CheckAlive();
    fs_->Step();
    if (!writable_) throw IoError("write", path_, EBADF);
    // writes_left_ -1 means unlimited; a positive count fails the write after that many more, with
    // EIO.
    if (fs_->writes_left_ == 0) throw IoError("write", path_, EIO);
    if (fs_->writes_left_ > 0) --fs_->writes_left_;
    size_t allowed = n;
    bool full = false;
    // The limit covers all current files. Limit 100, total 90, node size 40, offset 40, n 20:
    // growth 20 exceeds it, room 10 and max_end 50, so 10 bytes are written and ENOSPC is thrown.
    if (fs_->space_limit_ > 0) {
      uint64_t total = 0;
      for (auto& [p, node] : st_->files) total += node->data.size();
      uint64_t end = offset + n;
      uint64_t growth = end > node_->data.size() ? end - node_->data.size() : 0;
      if (total + growth > fs_->space_limit_) {
        uint64_t room = fs_->space_limit_ > total ? fs_->space_limit_ - total : 0;
        uint64_t max_end = node_->data.size() + room;
        allowed =
            max_end > offset ? static_cast<size_t>(std::min<uint64_t>(n, max_end - offset)) : 0;
        full = true;
      }
    }
    // The bytes that fit stay written even though the call throws, as a short write on a full disk
    // would.
    if (offset + allowed > node_->data.size()) node_->data.resize(offset + allowed);
    std::memcpy(node_->data.data() + offset, buf, allowed);
    if (full) throw IoError("write", path_, ENOSPC);
  }
  void Truncate(uint64_t size) override {
    CheckAlive();
    fs_->Step();
    node_->data.resize(size);
  }
  void Sync() override {
    CheckAlive();
    fs_->Step();
    fs_->sync_points_++;
    // crash_at_sync_ N crashes at the Nth sync point from now, file and folder syncs alike, before
    // the bytes become synced.
    if (fs_->crash_at_sync_ > 0 && --fs_->crash_at_sync_ == 0) throw SimulatedCrash();
    node_->synced = node_->data;
  }

 private:
  bool Alive() const { return generation_ == st_->generation; }
  void CheckAlive() {
    if (!Alive()) throw IoError("use of a file from before a crash", path_, EBADF);
  }
  MemFileSystem* fs_;
  std::shared_ptr<MemFileSystem::State> st_;
  std::shared_ptr<MemFileSystem::Node> node_;
  std::string path_;
  bool writable_;
  bool locked_;
  long generation_;
};

MemFileSystem::MemFileSystem() : st_(std::make_shared<State>()) {}

void MemFileSystem::Step() {
  // Once stopped, every later step throws too, until ClearFaults or Crash resets stopped_.
  if (stopped_) throw SimulatedCrash();
  ++steps_;
  if (stop_at_step_ > 0 && --stop_at_step_ == 0) {
    stopped_ = true;
    throw SimulatedCrash();
  }
}
MemFileSystem::~MemFileSystem() = default;

std::unique_ptr<File> MemFileSystem::Open(const std::string& path, OpenMode mode,
                                          bool lock_exclusive) {
  auto it = st_->files.find(path);
  std::shared_ptr<Node> node;
  // Only opens that create a file or empty it count as steps; kRead, kReadWrite and opening an
  // existing file with kOpenOrCreate do not.
  if (mode != OpenMode::kRead && mode != OpenMode::kReadWrite &&
      (it == st_->files.end() || mode == OpenMode::kCreateAlways))
    Step();
  if (it == st_->files.end()) {
    if (mode == OpenMode::kRead || mode == OpenMode::kReadWrite)
      throw IoError("open", path, ENOENT);
    // A new file needs its parent folder; folders are never created implicitly.
    if (!IsDirectory(DirName(path))) throw IoError("open", path, ENOENT);
    node = std::make_shared<Node>();
    st_->files[path] = node;
  } else {
    if (mode == OpenMode::kCreate) throw IoError("open", path, EEXIST);
    node = it->second;
    if (mode == OpenMode::kCreateAlways) {
      // The lock is checked before clearing, so a failed locked kCreateAlways leaves the holder's
      // bytes intact.
      if (lock_exclusive && node->locked) throw IoError("lock", path, EWOULDBLOCK);
      node->data.clear();
    }
  }
  if (lock_exclusive) {
    // A second exclusive open of the same node fails with EWOULDBLOCK, which HomeLock::Acquire
    // treats as held elsewhere.
    if (node->locked) throw IoError("lock", path, EWOULDBLOCK);
    node->locked = true;
  }
  return std::make_unique<MemFile>(this, st_, node, path, mode != OpenMode::kRead, lock_exclusive);
}

std::unique_ptr<File> MemFileSystem::CreateTemp(const std::string& dir, const std::string& prefix,
                                                const std::string& suffix, bool lock_exclusive) {
  for (;;) {
    // Counter 7 gives "m7", padded to "m70000"; names already taken are skipped by counting on.
    std::string name = prefix + "m" + std::to_string(++st_->temp_counter);
    while (name.size() < prefix.size() + 6) name += "0";
    std::string path = JoinPath(dir, name + suffix);
    if (!st_->files.count(path)) return Open(path, OpenMode::kCreate, lock_exclusive);
  }
}

bool MemFileSystem::Exists(const std::string& path) {
  return st_->files.count(path) || st_->dirs.count(Norm(path));
}

bool MemFileSystem::IsDirectory(const std::string& path) {
  return st_->dirs.count(Norm(path)) > 0;
}

uint64_t MemFileSystem::FileSize(const std::string& path) {
  auto it = st_->files.find(path);
  if (it == st_->files.end()) throw IoError("stat", path, ENOENT);
  return it->second->data.size();
}

void MemFileSystem::Remove(const std::string& path) {
  Step();
  if (!st_->files.erase(path)) throw IoError("delete", path, ENOENT);
}

// A file keeps its Node under the new name, so open handles keep working and see the same bytes.
void MemFileSystem::Rename(const std::string& from, const std::string& to) {
  Step();
  auto it = st_->files.find(from);
  if (it == st_->files.end()) {
    std::string f = Norm(from), t = Norm(to);
    if (!st_->dirs.count(f)) throw IoError("rename", from, ENOENT);
    if (st_->dirs.count(t)) throw IoError("rename", from, EEXIST);
    // Move a folder with everything below it.
    std::set<std::string> dirs;
    // Only paths below f + "/" move: renaming "/a" to "/z" maps "/a/b" to "/z/b" but leaves "/ab"
    // alone.
    for (auto& d : st_->dirs) {
      if (d == f)
        dirs.insert(t);
      else if (d.rfind(f + "/", 0) == 0)
        dirs.insert(t + d.substr(f.size()));
      else
        dirs.insert(d);
    }
    st_->dirs = dirs;
    std::map<std::string, std::shared_ptr<Node>> files;
    for (auto& [p, n] : st_->files)
      files[p.rfind(f + "/", 0) == 0 ? t + p.substr(f.size()) : p] = n;
    st_->files = files;
    return;
  }
  auto node = it->second;
  st_->files.erase(it);
  // An existing file at `to` is replaced.
  st_->files[to] = node;
}

bool MemFileSystem::CreateDirectory(const std::string& path) {
  std::string p = Norm(path);
  if (st_->dirs.count(p)) return false;
  if (st_->files.count(p)) throw IoError("create folder", path, EEXIST);
  // The parent must already exist; only one level is created per call.
  if (!st_->dirs.count(DirName(p))) throw IoError("create folder", path, ENOENT);
  st_->dirs.insert(p);
  return true;
}

void MemFileSystem::RemoveDirectory(const std::string& path) {
  std::string p = Norm(path);
  if (!st_->dirs.count(p)) throw IoError("remove folder", path, ENOENT);
  if (!ListDirectory(p).empty()) throw IoError("remove folder", path, ENOTEMPTY);
  st_->dirs.erase(p);
}

// Folders come first, then files, each group in map order of full paths.
std::vector<DirEntry> MemFileSystem::ListDirectory(const std::string& path) {
  std::string p = Norm(path);
  if (!st_->dirs.count(p)) throw IoError("list", path, ENOENT);
  std::vector<DirEntry> out;
  for (auto& d : st_->dirs)
    if (d != p && DirName(d) == p) out.push_back({BaseName(d), true});
  for (auto& [f, n] : st_->files)
    if (DirName(f) == p) out.push_back({BaseName(f), false});
  return out;
}

// Makes the durable names of the folder's direct entries match the current ones: names removed or
// renamed away vanish and new names appear; deeper paths are untouched.
void MemFileSystem::SyncDirectory(const std::string& path) {
  sync_points_++;
  Step();
  if (crash_at_sync_ > 0 && --crash_at_sync_ == 0) throw SimulatedCrash();
  std::string p = Norm(path);
  for (auto it = st_->durable.begin(); it != st_->durable.end();) {
    if (DirName(it->first) == p)
      it = st_->durable.erase(it);
    else
      ++it;
  }
  for (auto& [f, n] : st_->files)
    if (DirName(f) == p) st_->durable[f] = n;
}

bool MemFileSystem::IsLocked(const std::string& path) {
  auto it = st_->files.find(path);
  return it != st_->files.end() && it->second->locked;
}

// kSyncedOnly resets names to the durable ones and each file to its synced bytes, dropping
// unsynced files; otherwise everything current is kept. Either way locks are released, all of it
// becomes durable and faults are cleared.
void MemFileSystem::Crash(CrashKeeps keeps) {
  st_->generation++;
  if (keeps == CrashKeeps::kSyncedOnly) {
    st_->files = st_->durable;
    for (auto& [p, n] : st_->files) n->data = n->synced;
  }
  for (auto& [p, n] : st_->files) {
    n->locked = false;
    n->synced = n->data;
  }
  st_->durable = st_->files;
  ClearFaults();
}

void MemFileSystem::ClearFaults() {
  // -1 means unlimited writes; zero turns each other fault off.
  writes_left_ = -1;
  space_limit_ = 0;
  crash_at_sync_ = 0;
  stop_at_step_ = 0;
  stopped_ = false;
}

// Bypasses Step and the parent check and makes the file durable at once; a handle on the old Node
// keeps that Node.
void MemFileSystem::PutFile(const std::string& path, const std::string& bytes) {
  auto node = std::make_shared<Node>();
  node->data = node->synced = bytes;
  st_->files[path] = node;
  st_->durable[path] = node;
}

// Returns the current bytes, not the synced ones.
std::string MemFileSystem::GetFile(const std::string& path) {
  auto it = st_->files.find(path);
  if (it == st_->files.end()) throw IoError("open", path, ENOENT);
  return it->second->data;
}

std::vector<std::string> MemFileSystem::AllFiles() const {
  std::vector<std::string> out;
  for (auto& [p, n] : st_->files) out.push_back(p);
  return out;
}

}  // namespace rp::platform
