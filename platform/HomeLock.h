// One home folder, one writer.
//
// The desktop program holds an exclusive advisory lock on "ravenpost.lock"
// in the home folder for its whole life; every command-line command that
// writes takes the same lock for its duration. So a scheduled command can
// never write a mailbox that the window holds open (the window would later
// overwrite it when it closes the mailbox).
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace rp::platform {

class HomeLock {
 public:
  // Tries to take the lock, waiting up to wait_ms milliseconds (0: one try).
  // Returns nullptr when another holder keeps it.
  static std::unique_ptr<HomeLock> Acquire(FileSystem& fs, const std::string& home_folder,
                                           int wait_ms);
  static std::string LockPath(const std::string& home_folder);

 private:
  explicit HomeLock(std::unique_ptr<File> f) : file_(std::move(f)) {}
  std::unique_ptr<File> file_;
};

}  // namespace rp::platform
