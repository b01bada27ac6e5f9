// A file system that dies like a killed process: from a chosen sync point
// on, nothing more reaches the disk underneath. Meant for code that catches
// errors and carries on (a mail session lists a failed filing and goes to
// the next message): after the death every write, sync, rename, removal and
// creation throws SimulatedCrash, so whatever the code does next, the disk
// stays as the dead process left it. Reads still work. The caller then
// throws away what was never synced (MemFileSystem::Crash) and starts the
// next run over the same disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MemFileSystem.h"

namespace rp::test {

class DyingFs : public platform::FileSystem {
 public:
  explicit DyingFs(platform::FileSystem& inner) : in_(inner) {}

  // The k-th sync point from now on (File::Sync or SyncDirectory, from 1)
  // kills the process instead of syncing; 0: none.
  void DieAtSync(long k) { die_at_ = k; }
  // The k-th change from now on (a write, truncation, rename or removal,
  // from 1) kills the process instead of happening; 0: none.
  void DieAtChange(long k) { die_at_change_ = k; }
  long Changes() const { return changes_; }
  bool Dead() const { return dead_; }
  // A new process over the same disk.
  void Revive() {
    dead_ = false;
    die_at_ = 0;
    die_at_change_ = 0;
  }
  long SyncPoints() const { return syncs_; }

  std::unique_ptr<platform::File> Open(const std::string& p, platform::OpenMode m,
                                       bool l) override {
    if (m != platform::OpenMode::kRead && m != platform::OpenMode::kReadWrite) Check();
    return std::make_unique<DyingFile>(*this, in_.Open(p, m, l));
  }
  std::unique_ptr<platform::File> CreateTemp(const std::string& d, const std::string& p,
                                             const std::string& s, bool l) override {
    Check();
    return std::make_unique<DyingFile>(*this, in_.CreateTemp(d, p, s, l));
  }
  bool Exists(const std::string& p) override { return in_.Exists(p); }
  bool IsDirectory(const std::string& p) override { return in_.IsDirectory(p); }
  uint64_t FileSize(const std::string& p) override { return in_.FileSize(p); }
  void Remove(const std::string& p) override {
    ChangePoint();
    in_.Remove(p);
  }
  void Rename(const std::string& f, const std::string& t) override {
    ChangePoint();
    in_.Rename(f, t);
  }
  bool CreateDirectory(const std::string& p) override {
    Check();
    return in_.CreateDirectory(p);
  }
  void RemoveDirectory(const std::string& p) override {
    Check();
    in_.RemoveDirectory(p);
  }
  std::vector<platform::DirEntry> ListDirectory(const std::string& p) override {
    return in_.ListDirectory(p);
  }
  void SyncDirectory(const std::string& p) override {
    SyncPoint();
    in_.SyncDirectory(p);
  }
  bool IsLocked(const std::string& p) override { return in_.IsLocked(p); }
  bool IsReadOnlyFile(const std::string& p) override { return in_.IsReadOnlyFile(p); }
  int64_t ModificationTimeNs(const std::string& p) override { return in_.ModificationTimeNs(p); }

 private:
  class DyingFile : public platform::File {
   public:
    DyingFile(DyingFs& fs, std::unique_ptr<platform::File> f) : fs_(fs), f_(std::move(f)) {}
    const std::string& path() const override { return f_->path(); }
    uint64_t Size() override { return f_->Size(); }
    size_t ReadAt(uint64_t o, void* b, size_t n) override { return f_->ReadAt(o, b, n); }
    void WriteAt(uint64_t o, const void* b, size_t n) override {
      fs_.ChangePoint();
      f_->WriteAt(o, b, n);
    }
    void Truncate(uint64_t s) override {
      fs_.ChangePoint();
      f_->Truncate(s);
    }
    void Sync() override {
      fs_.SyncPoint();
      f_->Sync();
    }

   private:
    DyingFs& fs_;
    std::unique_ptr<platform::File> f_;
  };

  void Check() const {
    if (dead_) throw platform::SimulatedCrash();
  }
  void SyncPoint() {
    Check();
    ++syncs_;
    if (die_at_ > 0 && --die_at_ == 0) {
      dead_ = true;
      throw platform::SimulatedCrash();
    }
  }

  void ChangePoint() {
    Check();
    ++changes_;
    if (die_at_change_ > 0 && --die_at_change_ == 0) {
      dead_ = true;
      throw platform::SimulatedCrash();
    }
  }

  platform::FileSystem& in_;
  long die_at_ = 0;
  long die_at_change_ = 0;
  long changes_ = 0;
  long syncs_ = 0;
  bool dead_ = false;
};

}  // namespace rp::test
