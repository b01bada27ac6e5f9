/*
 * Takes the home folder's lock by opening its lock file with an exclusive lock, retrying every 50
 * ms until the deadline; the returned object holds the lock for as long as it owns the open file.
 */
#include "platform/HomeLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace rp::platform {

std::string HomeLock::LockPath(const std::string& home_folder) {
  return JoinPath(home_folder, "ravenpost.lock");
}

std::unique_ptr<HomeLock> HomeLock::Acquire(FileSystem& fs, const std::string& home_folder,
                                            int wait_ms) {
  const std::string path = LockPath(home_folder);
  const int64_t deadline = TickCountMs() + wait_ms;
  for (;;) {
    try {
      return std::unique_ptr<HomeLock>(new HomeLock(fs.Open(path, OpenMode::kOpenOrCreate, true)));
    } catch (const IoError& e) {
      // Only "held by someone else" is retried; any other open failure reaches the caller.
      if (e.error() != EWOULDBLOCK) throw;
    }
    // With wait_ms 0 the deadline is the start time, so the first failed try returns nullptr.
    if (TickCountMs() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace rp::platform
