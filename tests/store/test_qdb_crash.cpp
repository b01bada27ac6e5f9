// Crash loop: every sync point of each operation is turned into a power cut
// in turn; afterwards the work files are recovered and the mailbox must open
// with every item that was durably stored before the operation, each with
// either its old or its new content.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "platform/MemFileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "test_qdb_support.h"

namespace rp {
namespace {

using test::QdbEnv;
using Contents = std::map<std::string, std::string>;

const char kBox[] = "/mail/box.rvm";

std::string Body(int i, char fill = 'm') {
  return "Subject: message " + std::to_string(i) + "\r\n\r\n" + std::string(50 + i * 37, fill);
}

void MakeBase(QdbEnv& env) {
  auto db = env.Engine();
  db->SetFileName(kBox);
  for (int i = 0; i < 12; ++i) db->AddItem(Body(i), "DA3Message_" + std::to_string(i));
  db->SetFileName("");
}

Contents ReadAll(QdbEnv& env) {
  auto db = env.Engine();
  db->SetReadOnly(true);
  db->SetFileName(kBox);
  Contents c;
  for (int i = 0; i < db->Count(); ++i) {
    db->GoToItem(i);
    c[db->Key()] = db->GetItem();
  }
  db->SetFileName("");
  return c;
}

struct CrashOp {
  const char* name;
  std::function<void(TQDB&)> before;  // runs before crash points are counted
  std::function<void(TQDB&)> op;
  // The states the mailbox may be in afterwards: before and after the op.
  std::function<void(Contents&)> effect;
};

const CrashOp kOps[] = {
    {"add", nullptr,
     [](TQDB& db) {
       db.AddItem(Body(100, 'n'), "DA3Message_100");
       db.FlushIndex();
     },
     [](Contents& c) { c["DA3Message_100"] = Body(100, 'n'); }},
    {"change_larger", nullptr,
     [](TQDB& db) {
       db.FindKey("DA3Message_3");
       db.ChangeItem(Body(300, 'c'));
       db.FlushIndex();
     },
     [](Contents& c) { c["DA3Message_3"] = Body(300, 'c'); }},
    {"change_smaller", nullptr,
     [](TQDB& db) {
       db.FindKey("DA3Message_9");
       db.ChangeItem("short");
       db.FlushIndex();
     },
     [](Contents& c) { c["DA3Message_9"] = "short"; }},
    {"delete", nullptr,
     [](TQDB& db) {
       db.FindKey("DA3Message_5");
       db.DeleteItem();
       db.FlushIndex();
     },
     [](Contents& c) { c.erase("DA3Message_5"); }},
    {"pack",
     [](TQDB& db) {
       db.FindKey("DA3Message_1");
       db.DeleteItem();
       db.FindKey("DA3Message_2");
       db.ChangeItem(Body(2, 'p'));
       db.FlushIndex();
     },
     [](TQDB& db) { db.Pack(); }, [](Contents&) {}},
    {"compress", nullptr, [](TQDB& db) { db.CompressFile(); }, [](Contents&) {}},
    {"close", [](TQDB& db) { db.AddItem(Body(7, 'x'), "DA3Message_77"); },
     [](TQDB& db) { db.SetFileName(""); }, [](Contents& c) { c["DA3Message_77"] = Body(7, 'x'); }},
    {"password_on_close", nullptr,
     [](TQDB& db) {
       db.SetPassword("new password");
       db.SetFileName("");
     },
     [](Contents&) {}},
};

// Recovers every work-file pair left behind into the mailbox.
void RecoverAll(QdbEnv& env) {
  for (int guard = 0; guard < 5; ++guard) {
    auto db = env.Engine();
    const std::string work = db->FindWorkFile();
    if (work.empty()) return;
    db->RecoverWorkFiles(kBox, work);
    db->SetFileName("");
  }
  FAIL() << "work files keep coming back";
}

Contents ReadAllAnyPassword(QdbEnv& env) {
  auto db = env.Engine();
  db->SetReadOnly(true);
  db->OnDemandPassword = [](std::string& pw) { pw = "new password"; };
  db->SetFileName(kBox);
  Contents c;
  for (int i = 0; i < db->Count(); ++i) {
    db->GoToItem(i);
    c[db->Key()] = db->GetItem();
  }
  return c;
}

// What an operation does when nothing crashes: its sync points and the
// mailbox before and after it.
struct Measured {
  long points = 0;
  Contents old_state, new_state, want_new;
};

Measured Measure(const CrashOp& op) {
  Measured m;
  {
    QdbEnv env;
    MakeBase(env);
    auto db = env.Engine();
    db->SetFileName(kBox);
    if (op.before) op.before(*db);
    db->FlushIndex();
    const long start = env.fs.SyncPoints();
    op.op(*db);
    m.points = env.fs.SyncPoints() - start;
    db->SetFileName("");
    m.new_state = ReadAllAnyPassword(env);
  }
  {
    QdbEnv env;
    MakeBase(env);
    auto db = env.Engine();
    db->SetFileName(kBox);
    if (op.before) op.before(*db);
    db->FlushIndex();
    db->SetFileName("");
    m.old_state = ReadAll(env);
  }
  m.want_new = m.old_state;
  op.effect(m.want_new);
  return m;
}

// How the mailbox is brought back after the crash.
enum class Recovery {
  kExplicit,  // every pair left behind recovered by hand, as the recovery tool does
  kOpening,   // the next opening for writing, with no command at all
};

void RecoverByOpening(QdbEnv& env) {
  auto db = env.Engine();
  db->OnDemandPassword = [](std::string& pw) { pw = "new password"; };
  db->SetFileName(kBox);
  // No pair of the dead run is left beside the new one (which has no index
  // work file until its first flush).
  for (const auto& pair : db->ListWorkFiles()) EXPECT_TRUE(pair.live) << pair.data_path;
  db->SetFileName("");
  EXPECT_TRUE(db->ListWorkFiles().empty());
}

TEST(QDBCrash, EverySyncPointOfEveryOperationRecovers) {
  for (const Recovery how : {Recovery::kExplicit, Recovery::kOpening}) {
    for (const auto& op : kOps) {
      const Measured m = Measure(op);
      ASSERT_EQ(m.new_state, m.want_new) << op.name;
      ASSERT_GT(m.points, 0) << op.name;
      if (getenv("QDB_CRASH_TRACE")) fprintf(stderr, "%s: %ld sync points\n", op.name, m.points);
      for (auto keeps : {platform::MemFileSystem::CrashKeeps::kSyncedOnly,
                         platform::MemFileSystem::CrashKeeps::kEverything}) {
        for (long k = 1; k <= m.points; ++k) {
          const std::string where =
              std::string(op.name) + " crash at sync " + std::to_string(k) +
              (keeps == platform::MemFileSystem::CrashKeeps::kEverything ? " (unsynced writes kept)"
                                                                         : "") +
              (how == Recovery::kOpening ? ", recovered by opening" : "");
          QdbEnv env;
          MakeBase(env);
          auto db = env.Engine();
          db->SetFileName(kBox);
          if (op.before) op.before(*db);
          db->FlushIndex();
          env.fs.CrashAtSync(k);
          bool crashed = false;
          try {
            op.op(*db);
          } catch (const platform::SimulatedCrash&) {
            crashed = true;
          }
          EXPECT_TRUE(crashed) << where;
          db->Abandon();
          env.fs.Crash(keeps);
          db.reset();
          try {
            if (how == Recovery::kExplicit)
              RecoverAll(env);
            else
              RecoverByOpening(env);
            const Contents got = ReadAllAnyPassword(env);
            // Each item is either as it was or as the operation made it.
            EXPECT_TRUE(got == m.old_state || got == m.new_state)
                << where << ": " << got.size() << " items";
            for (const auto& [key, body] : m.old_state) {
              if (!m.want_new.count(key)) continue;  // deleted by the operation
              ASSERT_TRUE(got.count(key)) << where << ": lost " << key;
            }
          } catch (const std::exception& e) {
            ADD_FAILURE() << where << ": " << e.what();
          }
        }
      }
    }
  }
}

// A run that stores items one by one, each made durable by FlushIndex, and
// dies at its k-th sync point (0: it closes normally). Answers the items
// whose FlushIndex returned.
Contents RunAndDie(QdbEnv& env, int run, long k, platform::MemFileSystem::CrashKeeps keeps) {
  Contents durable;
  env.fs.CrashAtSync(k);
  auto db = env.Engine();
  try {
    db->SetFileName(kBox);  // takes in what an earlier run left
    for (int i = 0; i < 3; ++i) {
      const std::string key = "DA3Message_" + std::to_string(run * 100 + i);
      db->AddItem(Body(run * 100 + i, static_cast<char>('a' + run)), key);
      db->FlushIndex();
      durable[key] = Body(run * 100 + i, static_cast<char>('a' + run));
    }
    if (k == 0) db->SetFileName("");
  } catch (const platform::SimulatedCrash&) {
  }
  db->Abandon();
  env.fs.ClearFaults();
  env.fs.Crash(keeps);
  return durable;
}

// Crash, restart, crash again: at the third start every item that either
// run made durable is in the mailbox, with no command typed, and no work
// file of the dead runs is left in the work folder.
TEST(QDBCrash, TwoRunsThatBothCrashLoseNothingDurable) {
  long points;
  {
    QdbEnv probe;
    MakeBase(probe);
    const long start = probe.fs.SyncPoints();
    RunAndDie(probe, 1, 0, platform::MemFileSystem::CrashKeeps::kSyncedOnly);
    points = probe.fs.SyncPoints() - start;
  }
  ASSERT_GT(points, 6);
  for (auto keeps : {platform::MemFileSystem::CrashKeeps::kSyncedOnly,
                     platform::MemFileSystem::CrashKeeps::kEverything}) {
    for (long k1 = 1; k1 <= points; ++k1) {
      for (long k2 = 1; k2 <= points + 4; ++k2) {  // the second run may also recover
        const std::string where =
            "first run dies at sync " + std::to_string(k1) + ", second at " + std::to_string(k2) +
            (keeps == platform::MemFileSystem::CrashKeeps::kEverything ? " (unsynced kept)" : "");
        QdbEnv env;
        MakeBase(env);
        Contents want = ReadAll(env);
        for (const auto& kv : RunAndDie(env, 1, k1, keeps)) want.insert(kv);
        for (const auto& kv : RunAndDie(env, 2, k2, keeps)) want.insert(kv);
        auto db = env.Engine();
        db->SetFileName(kBox);
        Contents got;
        for (int i = 0; i < db->Count(); ++i) {
          db->GoToItem(i);
          got[db->Key()] = db->GetItem();
        }
        db->SetFileName("");
        for (const auto& [key, body] : want) {
          ASSERT_TRUE(got.count(key)) << where << ": lost " << key;
          EXPECT_EQ(got[key], body) << where << ": " << key;
        }
        // Only the half-made pair of an interrupted opening may be left:
        // a data file without its index, which nothing takes.
        for (const std::string& f : env.WorkFiles()) {
          if (platform::DirName(f) != env.work) continue;  // the kept folder
          EXPECT_EQ(platform::BaseName(f).rfind("QDB", 0), 0u) << where << ": " << f;
        }
      }
    }
  }
}

TEST(QDBCrash, OpeningCrashLeavesTheMailboxAlone) {
  QdbEnv probe;
  MakeBase(probe);
  const long start = probe.fs.SyncPoints();
  {
    auto db = probe.Engine();
    db->SetFileName(kBox);
    db->Abandon();
  }
  const long points = probe.fs.SyncPoints() - start;
  for (long k = 1; k <= points; ++k) {
    QdbEnv env;
    MakeBase(env);
    const Contents before = ReadAll(env);
    env.fs.CrashAtSync(k);
    auto db = env.Engine();
    EXPECT_THROW(db->SetFileName(kBox), platform::SimulatedCrash);
    db->Abandon();
    env.fs.Crash();
    RecoverAll(env);
    EXPECT_EQ(ReadAll(env), before) << "crash at sync " << k;
  }
}

TEST(QDBCrash, CrashBeforeTheFirstFlushLeavesTheMailboxAsOpened) {
  // Opening syncs nothing and writes no index work file; a crash before the
  // first FlushIndex, with the unsynced writes dropped or kept, leaves no
  // pair for recovery, and the mailbox file is what was opened.
  const std::function<void(TQDB&)> ops[] = {
      [](TQDB&) {},
      [](TQDB& db) { db.AddItem(Body(40, 'u'), "DA3Message_40"); },
      [](TQDB& db) {
        db.FindKey("DA3Message_4");
        db.ChangeItem("x");
      },
  };
  for (auto keeps : {platform::MemFileSystem::CrashKeeps::kSyncedOnly,
                     platform::MemFileSystem::CrashKeeps::kEverything}) {
    for (size_t k = 0; k < std::size(ops); ++k) {
      QdbEnv env;
      MakeBase(env);
      const Contents before = ReadAll(env);
      auto db = env.Engine();
      const long syncs = env.fs.SyncPoints();
      db->SetFileName(kBox);
      EXPECT_EQ(env.fs.SyncPoints(), syncs) << "opening synced";
      ops[k](*db);
      db->Abandon();
      env.fs.Crash(keeps);
      db.reset();
      EXPECT_EQ(env.Engine()->FindWorkFile(), "") << "op " << k;
      RecoverAll(env);
      EXPECT_EQ(ReadAll(env), before) << "op " << k;
    }
  }
}

TEST(QDBCrash, UnchangedMailboxClosesAsBefore) {
  // Closing without a change rebuilds the file from the index in memory
  // (which puts an index stored out of order in order); with SaveOnClose
  // off, from the index as it was opened.
  using test::Le32;
  auto entry = [](const char* key, int pos, int size) {
    return std::string(key) + std::string(1, '\0') + Le32(pos) + Le32(size) + Le32(0);
  };
  auto file = [](const std::string& index) {
    return std::string("QDB\0", 4) + Le32(5) + "AAABB" + std::string("QIX\0", 4) +
           Le32(static_cast<int32_t>(index.size())) + index;
  };
  const std::string ascending = file(Le32(2) + entry("a", 0, 3) + entry("b", 3, 2));
  const std::string descending = file(Le32(2) + entry("b", 3, 2) + entry("a", 0, 3));
  for (bool save : {true, false}) {
    QdbEnv env;
    env.fs.PutFile(kBox, ascending);
    auto db = env.Engine();
    db->SetSaveOnClose(save);
    db->SetFileName(kBox);
    EXPECT_EQ(db->Count(), 2);
    db->SetFileName("");
    EXPECT_EQ(env.fs.GetFile(kBox), save ? descending : ascending)
        << (save ? "saving" : "not saving");
    EXPECT_TRUE(env.fs.ListDirectory(env.work).empty());
  }
}

}  // namespace
}  // namespace rp
