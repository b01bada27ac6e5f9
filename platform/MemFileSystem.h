// An in-memory FileSystem for tests, with injected faults.
//
// Files and folders live in maps. Every file keeps two contents: what was
// written and what was last synced; every folder keeps which names were made
// durable by the last SyncDirectory. Crash() throws away everything that was
// not made durable (or keeps it, by choice), closes every open file as a dead
// process would, and releases their locks, so a test can reopen and check
// recovery exactly as after a power cut.
//
// Faults:
//   - FailWritesAfter(n): the (n+1)-th WriteAt from now on throws EIO.
//   - SetSpaceLimit(bytes): writes that would grow the total size of all
//     files past the limit throw ENOSPC after writing what fits (a short
//     write, as a full disk gives).
//   - CrashAtSync(k): the k-th sync point from now on (File::Sync or
//     SyncDirectory, counted from 1) throws SimulatedCrash instead of
//     syncing. SyncPoints() counts the sync points seen so far, so a test can
//     run an operation once to learn how many it has and then crash at each.
//   - StopAtStep(k): the k-th step from now on (WriteAt, Truncate, Sync,
//     SyncDirectory, Rename, Remove, or an Open/CreateTemp that makes a
//     file, counted from 1) throws SimulatedCrash, and so does every later
//     step until Crash(): the process is dead from that step on, so nothing
//     its unwinding code tries reaches the disk. Steps() counts the steps
//     seen so far.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/FileSystem.h"

namespace rp::platform {

// Thrown at an injected crash point. Not an IoError: code under test must
// not be able to swallow it as an ordinary I/O failure by accident... it is
// a std::exception, so a catch(...) still sees it; tests check for that.
struct SimulatedCrash : std::runtime_error {
  SimulatedCrash() : std::runtime_error("simulated crash") {}
};

class MemFileSystem : public FileSystem {
 public:
  MemFileSystem();
  ~MemFileSystem() override;

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode,
                             bool lock_exclusive = false) override;
  std::unique_ptr<File> CreateTemp(const std::string& dir, const std::string& prefix,
                                   const std::string& suffix, bool lock_exclusive = false) override;
  bool Exists(const std::string& path) override;
  bool IsDirectory(const std::string& path) override;
  uint64_t FileSize(const std::string& path) override;
  void Remove(const std::string& path) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool CreateDirectory(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::vector<DirEntry> ListDirectory(const std::string& path) override;
  void SyncDirectory(const std::string& path) override;
  bool IsLocked(const std::string& path) override;
  bool IsReadOnlyFile(const std::string& path) override { return read_only_.count(path) > 0; }

  // --- Test controls ---
  enum class CrashKeeps { kSyncedOnly, kEverything };
  void Crash(CrashKeeps keeps = CrashKeeps::kSyncedOnly);
  void FailWritesAfter(long n) { writes_left_ = n; }
  void SetSpaceLimit(uint64_t bytes) { space_limit_ = bytes; }
  void CrashAtSync(long k) { crash_at_sync_ = k; }
  void ClearFaults();
  long SyncPoints() const { return sync_points_; }
  void StopAtStep(long k) { stop_at_step_ = k; }
  long Steps() const { return steps_; }
  // Marks a file as carrying no write permission (IsReadOnlyFile).
  void SetReadOnlyFile(const std::string& path, bool read_only) {
    if (read_only)
      read_only_.insert(path);
    else
      read_only_.erase(path);
  }

  // Direct access for fixtures: set or read a file's bytes (made durable).
  void PutFile(const std::string& path, const std::string& bytes);
  std::string GetFile(const std::string& path);
  // Every file path, sorted.
  std::vector<std::string> AllFiles() const;

  struct Node;  // internal
  struct State;

 private:
  std::shared_ptr<State> st_;
  long writes_left_ = -1;
  uint64_t space_limit_ = 0;  // 0 = none
  long crash_at_sync_ = 0;    // 0 = none
  long sync_points_ = 0;
  long stop_at_step_ = 0;  // 0 = none
  bool stopped_ = false;   // a stop fired: every step throws until Crash()
  long steps_ = 0;
  void Step();
  std::set<std::string> read_only_;
  friend class MemFile;
};

}  // namespace rp::platform
