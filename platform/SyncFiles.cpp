// SyncFiles: durability of a batch of files, and the ways of the fast paths
// that any file system can take.
#include <set>

#include "platform/FileSystem.h"

namespace rp::platform {

void SyncFiles(FileSystem& fs, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  fs.SyncPaths(paths);
}

void FileSystem::SyncPaths(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  for (const std::string& p : paths) {
    Open(p, OpenMode::kReadWrite)->Sync();
    folders.insert(DirName(p));
  }
  for (const std::string& d : folders) SyncDirectory(d);
}

std::unique_ptr<FileView> FileSystem::ViewFile(const std::string& path) {
  (void)path;
  return nullptr;
}

}  // namespace rp::platform
