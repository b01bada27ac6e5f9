/*
 * Implements the helpers that work on any FileSystem through its virtual calls, along with the
 * default File copy and view and the path string functions. Errors surface as IoError carrying the
 * operation, the path and the errno text. AtomicWriteFile needs CreateTemp, WriteAt, Sync, Rename
 * and SyncDirectory to run in that order.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace rp::platform {

IoError::IoError(const std::string& op, const std::string& path, int err)
    : std::runtime_error(op + " " + path + ": " + std::strerror(err)), path_(path), err_(err) {}

void File::ReadExact(uint64_t offset, void* buf, size_t n) {
  if (ReadAt(offset, buf, n) != n) throw IoError("short read", path(), EIO);
}

void File::CopyFrom(File& src, uint64_t src_offset, uint64_t offset, uint64_t n) {
  constexpr uint64_t kMin = 1024, kMax = 524288;
  // The buffer is n clamped to 1 KiB..512 KiB: n = 100 uses 1024 bytes in one round, and n = 2 MiB
  // uses 512 KiB in four rounds.
  std::string buf(static_cast<size_t>(std::min(std::max(n, kMin), kMax)), '\0');
  for (uint64_t done = 0; done < n;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(buf.size(), n - done));
    src.ReadExact(src_offset + done, buf.data(), k);
    WriteAt(offset + done, buf.data(), k);
    done += k;
  }
}

std::unique_ptr<FileView> File::View() {
  return nullptr;
}

std::string FileSystem::AbsolutePath(const std::string& path) {
  // A relative path is rooted first, then "." and ".." steps are resolved lexically, so "a/../b"
  // becomes "/b".
  const std::string rooted = !path.empty() && path[0] == '/' ? path : "/" + path;
  return std::filesystem::path(rooted).lexically_normal().string();
}

std::string ReadFile(FileSystem& fs, const std::string& path) {
  auto f = fs.Open(path, OpenMode::kRead);
  uint64_t size = f->Size();
  std::string data(static_cast<size_t>(size), '\0');
  size_t got = f->ReadAt(0, data.data(), data.size());
  // The file may have shrunk since Size() was read, so only the bytes actually read are kept.
  data.resize(got);
  return data;
}

void AtomicWriteFile(FileSystem& fs, const std::string& path, const std::string& contents) {
  const std::string dir = DirName(path);
  // The temp name, "." + base + "." + unique part + ".new", sits in the same folder, which keeps
  // the rename inside one file system.
  auto tmp = fs.CreateTemp(dir, "." + BaseName(path) + ".", ".new");
  const std::string tmp_path = tmp->path();
  try {
    tmp->WriteAt(0, contents.data(), contents.size());
    tmp->Sync();
    // The temp file is closed before the rename.
    tmp.reset();
    fs.Rename(tmp_path, path);
  } catch (...) {
    tmp.reset();
    try {
      fs.Remove(tmp_path);
    } catch (...) {
    }
    throw;
  }
  // Syncing the folder after the rename makes the new name durable.
  fs.SyncDirectory(dir);
}

bool CreateDirectories(FileSystem& fs, const std::string& path) {
  std::string p = WithoutTrailingSlash(path);
  if (p.empty() || fs.IsDirectory(p)) return false;
  std::string parent = DirName(p);
  // Recursion stops at "/", whose DirName is itself, and at "." for relative paths; the return
  // value reports only whether the last level was created.
  if (parent != p && parent != "." && !fs.IsDirectory(parent)) CreateDirectories(fs, parent);
  return fs.CreateDirectory(p);
}

std::string DirName(const std::string& path) {
  std::string p = WithoutTrailingSlash(path);
  auto pos = p.rfind('/');
  // "a" gives ".", "/a" gives "/" and "a/b/" gives "a".
  if (pos == std::string::npos) return ".";
  if (pos == 0) return "/";
  return p.substr(0, pos);
}

std::string BaseName(const std::string& path) {
  std::string p = WithoutTrailingSlash(path);
  auto pos = p.rfind('/');
  return pos == std::string::npos ? p : p.substr(pos + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string WithTrailingSlash(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

std::string WithoutTrailingSlash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace rp::platform
