// Failing writes and a full disk: each operation of the engine is run with
// its k-th write failing (an I/O error), or torn (half of it written, then
// the error), for every k, and with the disk filling inside each write it
// makes (nothing of it fits, half of it, all
// but one byte). The operation must raise the engine's own error with the
// text of its case; afterwards the mailbox opens with every item stored
// before the operation, each with its old or its new content, no item is
// half-written, and no work or temporary file is left over.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/MemFileSystem.h"
#include "store/QDB.h"

namespace rp {
namespace {

using Contents = std::map<std::string, std::string>;

const char kBox[] = "/mail/box.rvm";
const char kWork[] = "/home/work";
const char kPassword[] = "new password";

// Forwards to a MemFileSystem and, while recording, notes for every write
// the total size of all files before it and how much it grows that total.
class RecordingFs : public platform::FileSystem {
 public:
  struct Write {
    uint64_t total, growth;
  };
  explicit RecordingFs(platform::MemFileSystem& mem) : mem_(mem) {}
  bool recording = false;
  std::vector<Write> writes;
  // When above 0: the tear_at-th write from now on writes half of its bytes
  // and fails with an I/O error, as a disk that dies in the middle does;
  // every later write fails whole.
  long tear_at = 0;

  uint64_t Total() {
    uint64_t t = 0;
    for (const auto& f : mem_.AllFiles()) t += mem_.FileSize(f);
    return t;
  }

  std::unique_ptr<platform::File> Open(const std::string& p, platform::OpenMode m,
                                       bool l) override {
    return std::make_unique<File>(*this, mem_.Open(p, m, l));
  }
  std::unique_ptr<platform::File> CreateTemp(const std::string& d, const std::string& p,
                                             const std::string& s, bool l) override {
    return std::make_unique<File>(*this, mem_.CreateTemp(d, p, s, l));
  }
  bool Exists(const std::string& p) override { return mem_.Exists(p); }
  bool IsDirectory(const std::string& p) override { return mem_.IsDirectory(p); }
  uint64_t FileSize(const std::string& p) override { return mem_.FileSize(p); }
  void Remove(const std::string& p) override { mem_.Remove(p); }
  void Rename(const std::string& f, const std::string& t) override { mem_.Rename(f, t); }
  bool CreateDirectory(const std::string& p) override { return mem_.CreateDirectory(p); }
  void RemoveDirectory(const std::string& p) override { mem_.RemoveDirectory(p); }
  std::vector<platform::DirEntry> ListDirectory(const std::string& p) override {
    return mem_.ListDirectory(p);
  }
  void SyncDirectory(const std::string& p) override { mem_.SyncDirectory(p); }
  bool IsLocked(const std::string& p) override { return mem_.IsLocked(p); }
  bool IsReadOnlyFile(const std::string& p) override { return mem_.IsReadOnlyFile(p); }

 private:
  class File : public platform::File {
   public:
    File(RecordingFs& fs, std::unique_ptr<platform::File> f) : fs_(fs), f_(std::move(f)) {}
    const std::string& path() const override { return f_->path(); }
    uint64_t Size() override { return f_->Size(); }
    size_t ReadAt(uint64_t o, void* b, size_t n) override { return f_->ReadAt(o, b, n); }
    void WriteAt(uint64_t o, const void* b, size_t n) override {
      if (fs_.tear_at > 0 && --fs_.tear_at == 0) {
        f_->WriteAt(o, b, n / 2);
        fs_.mem_.FailWritesAfter(0);
        throw platform::IoError("write", f_->path(), EIO);
      }
      if (fs_.recording) {
        const uint64_t size = f_->Size();
        fs_.writes.push_back({fs_.Total(), o + n > size ? o + n - size : 0});
      }
      f_->WriteAt(o, b, n);
    }
    void Truncate(uint64_t s) override { f_->Truncate(s); }
    void Sync() override { f_->Sync(); }

   private:
    RecordingFs& fs_;
    std::unique_ptr<platform::File> f_;
  };
  platform::MemFileSystem& mem_;
};

struct Env {
  platform::MemFileSystem mem;
  RecordingFs fs{mem};
  Env() {
    mem.CreateDirectory("/home");
    mem.CreateDirectory("/mail");
  }
  std::unique_ptr<TQDB> Engine() { return std::make_unique<TQDB>(fs, kWork); }
  // Work files, and temporary files beside the mailbox.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& f : mem.AllFiles())
      if (f.rfind(std::string(kWork) + "/", 0) == 0 || (f.rfind("/mail/", 0) == 0 && f != kBox))
        out.push_back(f);
    return out;
  }
};

std::string Body(int i, char fill = 'm') {
  return "Subject: message " + std::to_string(i) + "\r\n\r\n" + std::string(40 + i * 29, fill);
}

void MakeBase(Env& env) {
  auto db = env.Engine();
  db->SetFileName(kBox);
  for (int i = 0; i < 10; ++i) db->AddItem(Body(i), "DA3Message_" + std::to_string(i));
  db->SetFileName("");
}

Contents ReadAll(Env& env) {
  auto db = env.Engine();
  db->SetReadOnly(true);
  db->OnDemandPassword = [](std::string& pw) { pw = kPassword; };
  db->SetFileName(kBox);
  Contents c;
  for (int i = 0; i < db->Count(); ++i) {
    db->GoToItem(i);
    c[db->Key()] = db->GetItem();
  }
  return c;
}

// Merges whatever work files a failed operation left into the mailbox.
void RecoverAll(Env& env) {
  for (int guard = 0; guard < 5; ++guard) {
    auto db = env.Engine();
    const std::string work = db->FindWorkFile();
    if (work.empty()) return;
    db->RecoverWorkFiles(kBox, work);
    db->SetFileName("");
  }
  FAIL() << "work files keep coming back";
}

struct FaultOp {
  const char* name;
  // Runs on the open mailbox before the fault is set; a FlushIndex follows
  // unless flush_before is false.
  std::function<void(TQDB&)> before;
  std::function<void(TQDB&)> op;
  std::function<void(Contents&)> effect;
  bool abandon_first = false;  // the operation starts from a dead run's work files
  bool flush_before = true;    // false: what `before` did is not flushed
};

const FaultOp kOps[] = {
    {"add", nullptr, [](TQDB& db) { db.AddItem(Body(100, 'n'), "DA3Message_100"); },
     [](Contents& c) { c["DA3Message_100"] = Body(100, 'n'); }},
    {"change to larger", nullptr,
     [](TQDB& db) {
       ASSERT_TRUE(db.FindKey("DA3Message_3"));
       db.ChangeItem(Body(300, 'c'));
     },
     [](Contents& c) { c["DA3Message_3"] = Body(300, 'c'); }},
    {"change to smaller, unflushed blob",
     [](TQDB& db) {
       db.FlushIndex();
       db.AddItem(std::string(40, 'x'), "DA3Message_51");  // not flushed: changed in place
     },
     [](TQDB& db) {
       ASSERT_TRUE(db.FindKey("DA3Message_51"));
       db.ChangeItem(std::string(30, 'y'));
     },
     [](Contents& c) { c["DA3Message_51"] = std::string(30, 'y'); }, false, false},
    {"delete", nullptr,
     [](TQDB& db) {
       ASSERT_TRUE(db.FindKey("DA3Message_5"));
       db.DeleteItem();
       db.FlushIndex();
     },
     [](Contents& c) { c.erase("DA3Message_5"); }},
    {"pack",
     [](TQDB& db) {
       ASSERT_TRUE(db.FindKey("DA3Message_1"));
       db.DeleteItem();
       ASSERT_TRUE(db.FindKey("DA3Message_2"));
       db.ChangeItem(Body(2, 'p'));
     },
     [](TQDB& db) { db.Pack(); }, [](Contents&) {}},
    {"compress", nullptr, [](TQDB& db) { db.CompressFile(); }, [](Contents&) {}},
    {"set password and close", nullptr,
     [](TQDB& db) {
       db.SetPassword(kPassword);
       db.SetFileName("");
     },
     [](Contents&) {}},
    {"close and merge", [](TQDB& db) { db.AddItem(Body(7, 'x'), "DA3Message_77"); },
     [](TQDB& db) {
       db.AddItem(Body(8, 'y'), "DA3Message_88");  // not flushed: written by the close
       db.SetFileName("");
     },
     [](Contents& c) { c["DA3Message_88"] = Body(8, 'y'); }},
    {"recover", [](TQDB& db) { db.AddItem(Body(9, 'r'), "DA3Message_99"); },
     [](TQDB& db) {
       db.RecoverWorkFiles(kBox);
       db.SetFileName("");
     },
     [](Contents&) {}, true},
};

// The mailbox as it stands before the operation (with what `before` did),
// and the engine open on it, or, for recovery, a dead run's work files.
std::unique_ptr<TQDB> Prepare(Env& env, const FaultOp& op) {
  MakeBase(env);
  auto db = env.Engine();
  db->SetFileName(kBox);
  if (op.before) op.before(*db);
  if (op.flush_before) db->FlushIndex();
  if (op.abandon_first) {
    db->Abandon();
    db = env.Engine();
  }
  return db;
}

struct Fault {
  enum Kind { kFails, kTorn, kFull } kind;
  uint64_t value;  // k (from 0), or the budget in bytes
  std::string Describe() const {
    switch (kind) {
      case kFails:
        return "write " + std::to_string(value + 1) + " fails";
      case kTorn:
        return "write " + std::to_string(value + 1) + " is torn";
      default:
        return "disk full at " + std::to_string(value) + " bytes";
    }
  }
};

// Runs op under fault and checks what is left. Answers whether the
// operation went through.
bool RunWithFault(const FaultOp& op, const Fault& fault, const Contents& old_state,
                  const Contents& new_state) {
  const std::string where = std::string(op.name) + ", " + fault.Describe();
  Env env;
  auto db = Prepare(env, op);
  if (fault.kind == Fault::kFull)
    env.mem.SetSpaceLimit(fault.value);
  else if (fault.kind == Fault::kTorn)
    env.fs.tear_at = static_cast<long>(fault.value) + 1;
  else
    env.mem.FailWritesAfter(static_cast<long>(fault.value));
  bool ok = false;
  try {
    op.op(*db);
    ok = true;
  } catch (const EQDBFileError& e) {
    EXPECT_EQ(std::string(e.what()), fault.kind == Fault::kFull
                                         ? std::string("The drive is full")
                                         : "The file " + std::string(kBox) +
                                               " could not be read or written: input/output error")
        << where;
  } catch (const std::exception& e) {
    ADD_FAILURE() << where << ": not the engine's file error: " << e.what();
  }
  env.mem.ClearFaults();
  env.fs.tear_at = 0;

  // The item each key may hold: its old content or its new one.
  auto acceptable = [&](const std::string& key, const std::string& body) {
    auto o = old_state.find(key);
    auto n = new_state.find(key);
    return (o != old_state.end() && o->second == body) ||
           (n != new_state.end() && n->second == body);
  };
  try {
    if (db->IsOpen()) {
      // Still open after the failure: every listed item reads whole.
      for (int i = 0; i < db->Count(); ++i) {
        db->GoToItem(i);
        EXPECT_TRUE(acceptable(db->Key(), db->GetItem()))
            << where << ": " << db->Key() << " is damaged";
      }
      db->SetFileName("");
    }
    db.reset();
    RecoverAll(env);
    const Contents got = ReadAll(env);
    if (ok) {
      EXPECT_EQ(got, new_state) << where;
    }
    for (const auto& [key, body] : got)
      EXPECT_TRUE(acceptable(key, body)) << where << ": " << key << " is damaged";
    for (const auto& [key, body] : old_state) {
      if (new_state.count(key)) {
        EXPECT_TRUE(got.count(key)) << where << ": lost " << key;
      }
    }
    EXPECT_EQ(env.Leftovers(), std::vector<std::string>{}) << where;
  } catch (const std::exception& e) {
    ADD_FAILURE() << where << ": the mailbox does not open afterwards: " << e.what();
  }
  return ok;
}

TEST(QDBFaults, EveryFailedWriteAndEveryFullDiskLeavesTheMailboxWhole) {
  for (const FaultOp& op : kOps) {
    SCOPED_TRACE(op.name);
    // Dry run: the states before and after, and the writes the operation makes.
    Contents old_state, new_state;
    std::vector<RecordingFs::Write> writes;
    {
      Env env;
      auto db = Prepare(env, op);
      if (db->IsOpen()) db->SetFileName("");
      db.reset();
      RecoverAll(env);  // a dead run's work files hold items stored before too
      old_state = ReadAll(env);
    }
    {
      Env env;
      auto db = Prepare(env, op);
      env.fs.recording = true;
      op.op(*db);
      env.fs.recording = false;
      writes = env.fs.writes;
      if (db->IsOpen()) db->SetFileName("");
      new_state = ReadAll(env);
    }
    Contents want = old_state;
    op.effect(want);
    ASSERT_EQ(new_state, want);
    ASSERT_FALSE(writes.empty());

    // The k-th write fails, or is torn, for every k, until the operation
    // goes through.
    for (const Fault::Kind kind : {Fault::kFails, Fault::kTorn}) {
      size_t k = 0;
      while (!RunWithFault(op, {kind, k}, old_state, new_state)) {
        ++k;
        ASSERT_LE(k, writes.size()) << "still failing with every write allowed";
      }
      EXPECT_EQ(k, writes.size());
    }

    // The disk fills inside each write that grows the files.
    std::set<uint64_t> budgets;
    for (const auto& w : writes) {
      if (w.growth == 0) continue;
      budgets.insert(w.total);
      budgets.insert(w.total + w.growth / 2);
      budgets.insert(w.total + w.growth - 1);
    }
    for (uint64_t b : budgets) RunWithFault(op, {Fault::kFull, b}, old_state, new_state);
  }
}

}  // namespace
}  // namespace rp
