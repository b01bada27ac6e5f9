// The kernel's file system behind the FileSystem seam.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/FileSystem.h"

namespace rp::platform {
namespace {

// --- Mapped files ------------------------------------------------------------
//
// A read of a mapped page that lies past the end of a file cut short since
// raises SIGBUS in the thread that read. While a thread runs a guarded
// read, the handler sends such a fault in the guarded view back to where
// the read began; every other SIGBUS gets what it would have got without
// the handler.

struct BusGuard {
  sigjmp_buf jump;
  const char* begin;
  const char* end;
};

// The guard of the thread's read in progress (the program's own static
// storage, so the handler reads it without a call).
thread_local BusGuard* t_bus_guard __attribute__((tls_model("initial-exec"))) = nullptr;
struct sigaction g_bus_before;

void OnBus(int sig, siginfo_t* info, void* context) {
  BusGuard* g = t_bus_guard;
  const auto* at = static_cast<const char*>(info->si_addr);
  if (g && info->si_code > 0 && at >= g->begin && at < g->end) {
    t_bus_guard = nullptr;
    // The jump leaves the handler without its return, which would unblock
    // the signal: that is done here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGBUS);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    siglongjmp(g->jump, 1);
  }
  if (g_bus_before.sa_flags & SA_SIGINFO) {
    g_bus_before.sa_sigaction(sig, info, context);
    return;
  }
  if (g_bus_before.sa_handler != SIG_DFL && g_bus_before.sa_handler != SIG_IGN) {
    g_bus_before.sa_handler(sig);
    return;
  }
  // The default: a fault comes again when the read is run again on return
  // and ends the process then; a signal that was sent is sent again.
  signal(SIGBUS, SIG_DFL);
  if (info->si_code <= 0) raise(SIGBUS);
}

void InstallBusHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_bus_before);
  });
}

class MappedView : public FileView {
 public:
  MappedView(void* at, size_t size) : at_(at), size_(size) {}
  ~MappedView() override { ::munmap(at_, size_); }
  std::string_view Bytes() const override { return {static_cast<const char*>(at_), size_}; }

  bool ReadGuarded(const std::function<void()>& read) const override {
    InstallBusHandler();
    BusGuard g;
    g.begin = static_cast<const char*>(at_);
    g.end = g.begin + size_;
    BusGuard* const outer = t_bus_guard;
    if (sigsetjmp(g.jump, 0) != 0) {
      t_bus_guard = outer;
      return false;
    }
    t_bus_guard = &g;
    try {
      read();
    } catch (...) {
      t_bus_guard = outer;
      throw;
    }
    t_bus_guard = outer;
    return true;
  }

  void DoneReading() const override {
    // The kernel marks a file's page accessed when a mapping that read it
    // lets go of it, unless the mapping is advised as read at random.
    ::madvise(at_, size_, MADV_RANDOM);
  }

  void Release(size_t offset, size_t n) const override {
    // Whole pages inside the range only: a page shared with bytes outside
    // it may still be read.
    if (offset >= size_) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t from = (offset + page - 1) / page * page;
    const size_t to = (offset + std::min(n, size_ - offset)) / page * page;
    if (from < to) ::madvise(static_cast<char*>(at_) + from, to - from, MADV_DONTNEED);
  }

 private:
  void* at_;
  size_t size_;
};

// The whole file open on fd, mapped; nullptr when it is empty or cannot be
// mapped.
std::unique_ptr<FileView> MapFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) return nullptr;
  return std::make_unique<MappedView>(m, static_cast<size_t>(st.st_size));
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }

  const std::string& path() const override { return path_; }

  uint64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw IoError("stat", path_, errno);
    return static_cast<uint64_t>(st.st_size);
  }

  size_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw IoError("read", path_, errno);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return done;
  }

  void WriteAt(uint64_t offset, const void* buf, size_t n) override {
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw IoError("write", path_, errno);
      }
      if (r == 0) throw IoError("write", path_, ENOSPC);
      done += static_cast<size_t>(r);
    }
  }

  void Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw IoError("truncate", path_, errno);
  }

  void Sync() override {
    if (::fdatasync(fd_) != 0) throw IoError("sync", path_, errno);
  }

  std::unique_ptr<FileView> View() override { return MapFile(fd_); }

  void CopyFrom(File& src, uint64_t src_offset, uint64_t offset, uint64_t n) override {
    auto* from = dynamic_cast<PosixFile*>(&src);
    if (!from) return File::CopyFrom(src, src_offset, offset, n);
    auto in = static_cast<off_t>(src_offset), out = static_cast<off_t>(offset);
    uint64_t done = 0;
    while (done < n) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, 1u << 30));
      const ssize_t r = ::copy_file_range(from->fd_, &in, fd_, &out, want, 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        // No copy between these two files in the kernel (another file
        // system, or a kernel or file system without it): copy the rest
        // through a buffer.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
          return File::CopyFrom(src, src_offset + done, offset + done, n - done);
        throw IoError("copy", path_, errno);
      }
      if (r == 0) throw IoError("short read", from->path_, EIO);
      done += static_cast<uint64_t>(r);
    }
  }

 private:
  int fd_;
  std::string path_;
};

void LockOrThrow(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    throw IoError("lock", path, err);
  }
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode, bool lock_exclusive) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreate:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case OpenMode::kCreateAlways:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case OpenMode::kOpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw IoError("open", path, errno);
    if (lock_exclusive) LockOrThrow(fd, path);
    return std::make_unique<PosixFile>(fd, path);
  }

  std::unique_ptr<File> CreateTemp(const std::string& dir, const std::string& prefix,
                                   const std::string& suffix, bool lock_exclusive) override {
    std::string templ = JoinPath(dir, prefix + "XXXXXX" + suffix);
    int fd = ::mkostemps(templ.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) throw IoError("create temporary file in", dir, errno);
    if (lock_exclusive) LockOrThrow(fd, templ);
    return std::make_unique<PosixFile>(fd, templ);
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  bool IsDirectory(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  uint64_t FileSize(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw IoError("stat", path, errno);
    return static_cast<uint64_t>(st.st_size);
  }

  void Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) throw IoError("delete", path, errno);
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throw IoError("rename", from, errno);
  }

  bool CreateDirectory(const std::string& path) override {
    if (::mkdir(WithoutTrailingSlash(path).c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    throw IoError("create folder", path, errno);
  }

  void RemoveDirectory(const std::string& path) override {
    if (::rmdir(WithoutTrailingSlash(path).c_str()) != 0)
      throw IoError("remove folder", path, errno);
  }

  std::vector<DirEntry> ListDirectory(const std::string& path) override {
    DIR* d = ::opendir(path.c_str());
    if (!d) throw IoError("list", path, errno);
    std::vector<DirEntry> out;
    while (struct dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      bool is_dir;
      if (e->d_type == DT_DIR) {
        is_dir = true;
      } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        is_dir = IsDirectory(JoinPath(path, name));
      } else {
        is_dir = false;
      }
      out.push_back({name, is_dir});
    }
    ::closedir(d);
    return out;
  }

  void SyncDirectory(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw IoError("open folder", path, errno);
    int r = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (r != 0 && err != EINVAL) throw IoError("sync folder", path, err);
  }

  bool IsLocked(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing releases a lock we may just have taken
    return locked;
  }

  bool IsReadOnlyFile(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  }

  int64_t ModificationTimeNs(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  bool FileIdentity(const std::string& path, Identity* id) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id->device = static_cast<uint64_t>(st.st_dev);
    id->inode = static_cast<uint64_t>(st.st_ino);
    id->size = static_cast<uint64_t>(st.st_size);
    id->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
  }

  void MakePrivate(const std::string& path) override {
    struct stat st;
    const std::string p = WithoutTrailingSlash(path);
    if (::stat(p.c_str(), &st) != 0) throw IoError("stat", p, errno);
    if (::chmod(p.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600) != 0)
      throw IoError("chmod", p, errno);
  }

  std::string AbsolutePath(const std::string& path) override {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return path;
    return p.lexically_normal().string();
  }

  std::unique_ptr<FileView> ViewFile(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<FileView> view = MapFile(fd);
    ::close(fd);  // the mapping stays valid without the descriptor
    return view;
  }

  void SyncPaths(const std::vector<std::string>& paths) override {
    const int fd = ::open(paths.front().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const int r = ::syncfs(fd);
      ::close(fd);
      if (r == 0) return;
    }
    // syncfs failed (or the file is gone): fall back to file by file.
    FileSystem::SyncPaths(paths);
  }
};

}  // namespace

FileSystem& DefaultFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace rp::platform
