// The one seam between the program and the files on disk.
//
// Everything that reads or writes a file goes through a FileSystem, handed
// down by its owner. The real one (PosixFileSystem) talks to the kernel; tests
// hand in a MemFileSystem that keeps files in memory and can fail the Nth
// write, report a full disk, or forget everything written since the last sync.
//
// Errors are reported by throwing IoError, which carries the path and the
// errno value; callers that have their own error texts (the mailbox engine)
// catch it at their boundary and rethrow their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rp::platform {

class FileView;

class IoError : public std::runtime_error {
 public:
  IoError(const std::string& op, const std::string& path, int err);
  const std::string& path() const { return path_; }
  int error() const { return err_; }  // errno value (ENOSPC, ENOENT, ...)

 private:
  std::string path_;
  int err_;
};

enum class OpenMode {
  kRead,          // existing file, read only
  kReadWrite,     // existing file, read and write
  kCreate,        // new file, read and write; fails when it exists
  kCreateAlways,  // new or truncated file, read and write
  kOpenOrCreate,  // existing or new file, read and write, not truncated
};

// An open file. Reads and writes are positional: there is no shared cursor.
class File {
 public:
  virtual ~File() = default;

  virtual const std::string& path() const = 0;
  virtual uint64_t Size() = 0;
  // Reads up to n bytes at offset; returns how many were read (fewer only at
  // the end of the file).
  virtual size_t ReadAt(uint64_t offset, void* buf, size_t n) = 0;
  // Writes all n bytes at offset, growing the file as needed; throws on a
  // short write.
  virtual void WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
  virtual void Truncate(uint64_t size) = 0;
  // Makes everything written so far durable (fdatasync).
  virtual void Sync() = 0;
  // Copies n bytes of src, from src_offset on, to this file at offset,
  // growing it as needed; throws IoError (EIO when src ends early). Like
  // WriteAt, nothing is durable before Sync. This version reads and writes
  // through a buffer of n bytes bounded to 1 KiB .. 512 KiB; the kernel's
  // files copy inside the kernel instead (copy_file_range, which shares
  // blocks where the file system can).
  virtual void CopyFrom(File& src, uint64_t src_offset, uint64_t offset, uint64_t n);
  // This open file's bytes as they are now in one block of memory (see
  // FileView), or nullptr as FileSystem::ViewFile answers it. Unlike
  // ViewFile it shows the very file that was opened, even when its path
  // names another one by now. This version answers nullptr; the kernel's
  // files are mapped.
  virtual std::unique_ptr<FileView> View();

  // Convenience: reads exactly n bytes or throws IoError (EIO, "short read").
  void ReadExact(uint64_t offset, void* buf, size_t n);
};

// A whole file's bytes in memory, for reading only, valid while the view
// lives. What a later write to the file does to a view depends on the file
// system (a mapping of the kernel's file shows writes within its length; a
// copy does not); readers use a view only while nobody writes.
//
// A mapped file that another program cuts short while it is mapped has no
// bytes behind the view's end any more, and reading one would end the
// process: reads that must survive that go through ReadGuarded.
class FileView {
 public:
  virtual ~FileView() = default;
  virtual std::string_view Bytes() const = 0;
  // Runs read, which reads Bytes(), and answers true. When the file was cut
  // short under the view and read touches a byte it no longer has, read is
  // stopped right there, without unwinding, and the answer is false: so
  // read must hold no object that needs destroying while it reads the view
  // (what it hands on is copied out first), and what it wants known after
  // a false answer it stores in volatile memory. Exceptions from read pass
  // through. Each thread may run its own read at the same time. This
  // version runs read.
  virtual bool ReadGuarded(const std::function<void()>& read) const {
    read();
    return true;
  }
  // The pass over the view is over: letting go of its pages from now on
  // (Release, or the view's end) does not count what it read as a use of
  // them, so a pass over a whole file leaves the page cache's idea of what
  // is in use as it was. The view still reads, without the kernel reading
  // ahead for it. This version does nothing.
  virtual void DoneReading() const {}
  // The bytes in [offset, offset + n) will not be read again soon: memory
  // that only holds them for this view may be given back (a later read
  // still sees them). This version does nothing.
  virtual void Release(size_t offset, size_t n) const {
    (void)offset;
    (void)n;
  }
};

struct DirEntry {
  std::string name;  // without the folder
  bool is_dir = false;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file. With lock_exclusive an exclusive advisory lock is taken
  // and held until the File is destroyed; when another open file holds it,
  // IoError with EWOULDBLOCK is thrown.
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode,
                                     bool lock_exclusive = false) = 0;

  // Creates a new file "<dir>/<prefix>XXXXXX<suffix>" with a unique name,
  // optionally locked as Open does. The chosen path is File::path().
  virtual std::unique_ptr<File> CreateTemp(const std::string& dir, const std::string& prefix,
                                           const std::string& suffix,
                                           bool lock_exclusive = false) = 0;

  virtual bool Exists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual uint64_t FileSize(const std::string& path) = 0;  // throws when missing
  // Deletes a file; throws when it cannot (a missing file is an error too).
  virtual void Remove(const std::string& path) = 0;
  // Renames atomically, replacing an existing target.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Creates one folder level; returns false when it exists already, throws on
  // other failures.
  virtual bool CreateDirectory(const std::string& path) = 0;
  // Removes an empty folder; throws on failure.
  virtual void RemoveDirectory(const std::string& path) = 0;
  // Lists a folder's entries ("." and ".." left out), in directory order.
  virtual std::vector<DirEntry> ListDirectory(const std::string& path) = 0;
  // Makes the folder's entries (creations, renames, deletions) durable.
  virtual void SyncDirectory(const std::string& path) = 0;
  // True when some open file (in this or another process) holds the
  // exclusive lock on path. A missing file is not locked.
  virtual bool IsLocked(const std::string& path) = 0;
  // True when the file carries no write permission at all (the "read-only
  // attribute"). A missing file is not read-only.
  virtual bool IsReadOnlyFile(const std::string& path) {
    (void)path;
    return false;
  }
  // When the file's contents last changed, in nanoseconds since the Unix
  // epoch; 0 when the file system keeps no such time or the file is missing.
  virtual int64_t ModificationTimeNs(const std::string& path) {
    (void)path;
    return 0;
  }
  // Which file path names now and in what state: device, inode, size and
  // modification time. Two equal identities taken at different times say
  // the file was neither replaced nor written meanwhile (as far as the file
  // system can tell). False when the file is missing. This version knows
  // no device or inode (both 0).
  struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  virtual bool FileIdentity(const std::string& path, Identity* id) {
    if (!Exists(path) || IsDirectory(path)) return false;
    id->device = id->inode = 0;
    id->size = FileSize(path);
    id->mtime_ns = ModificationTimeNs(path);
    return true;
  }
  // Lets only the owner read, write or enter path (a file or a folder);
  // throws IoError. This version does nothing (no permissions to set).
  virtual void MakePrivate(const std::string& path) { (void)path; }

  // path as an absolute path without "." and ".." steps or doubled "/".
  // This version takes a relative path from the root (a file system of its
  // own has no working folder); the kernel's takes it from the process's
  // working folder.
  virtual std::string AbsolutePath(const std::string& path);

  // The fast paths. Each has a version here that works on any file system
  // through the calls above; a file system overrides it when it has a
  // cheaper way.

  // The whole file as one block of memory, so that many small reads cost no
  // call each; nullptr when the file is missing, empty or unreadable, or
  // when the file system has no cheap way to give one: the caller then reads
  // piece by piece, as it must anyway when a view ends too early. This
  // version answers nullptr (reading the whole file to save calls would read
  // far more than a caller that wants a few blocks); the kernel's file
  // system maps the file.
  virtual std::unique_ptr<FileView> ViewFile(const std::string& path);
  // Makes the files at paths, and their names in their folders, durable
  // (see SyncFiles below). This version syncs each file, then each folder;
  // the kernel's file system does one syncfs() for them all.
  virtual void SyncPaths(const std::vector<std::string>& paths);
};

// The kernel's file system. One shared instance.
FileSystem& DefaultFileSystem();

// --- Helpers over any FileSystem ---------------------------------------

// Reads a whole file; throws IoError when it cannot.
std::string ReadFile(FileSystem& fs, const std::string& path);

// Replaces path with contents so that a crash leaves either the old or the
// new file, never a mix or nothing: writes a temporary file beside it, syncs
// it, renames it over path and syncs the folder.
void AtomicWriteFile(FileSystem& fs, const std::string& path, const std::string& contents);

// Makes the files at paths (and their names in their folders) durable: calls
// fs.SyncPaths unless paths is empty. On the kernel's file system one
// syncfs() of the file system holding the first path does it for all of
// them (one journal commit instead of one per file; they must all be on that
// file system); on others each file is synced, then each folder. Throws
// IoError.
void SyncFiles(FileSystem& fs, const std::vector<std::string>& paths);

// Creates a folder and every missing parent; returns false when it existed.
bool CreateDirectories(FileSystem& fs, const std::string& path);

// Splits "a/b/c.txt" into folder "a/b" and name "c.txt". A path without "/"
// has the folder ".".
std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);
// Joins folder and name with exactly one "/".
std::string JoinPath(const std::string& dir, const std::string& name);
// Adds a trailing "/" when missing (an empty path stays empty).
std::string WithTrailingSlash(const std::string& path);
// Removes one trailing "/" when present (but keeps "/" itself).
std::string WithoutTrailingSlash(const std::string& path);

}  // namespace rp::platform
