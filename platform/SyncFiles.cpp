// SyncFiles: durability of a batch of files with one journal commit.
#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "platform/FileSystem.h"

namespace rp::platform {

void SyncFiles(FileSystem& fs, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (&fs == &DefaultFileSystem()) {
    const int fd = ::open(paths.front().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const int r = ::syncfs(fd);
      ::close(fd);
      if (r == 0) return;
    }
    // syncfs failed (or the file is gone): fall back to file by file.
  }
  std::set<std::string> folders;
  for (const std::string& p : paths) {
    fs.Open(p, OpenMode::kReadWrite)->Sync();
    folders.insert(DirName(p));
  }
  for (const std::string& d : folders) fs.SyncDirectory(d);
}

}  // namespace rp::platform
