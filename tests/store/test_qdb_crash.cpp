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
    {"close",
     [](TQDB& db) { db.AddItem(Body(7, 'x'), "DA3Message_77"); },
     [](TQDB& db) { db.SetFileName(""); },
     [](Contents& c) { c["DA3Message_77"] = Body(7, 'x'); }},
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

TEST(QDBCrash, EverySyncPointOfEveryOperationRecovers) {
  for (const auto& op : kOps) {
    for (auto keeps : {platform::MemFileSystem::CrashKeeps::kSyncedOnly,
                       platform::MemFileSystem::CrashKeeps::kEverything}) {
      // Dry run: count the operation's sync points.
      long points;
      Contents old_state, new_state;
      {
        QdbEnv env;
        MakeBase(env);
        auto db = env.Engine();
        db->SetFileName(kBox);
        if (op.before) op.before(*db);
        db->FlushIndex();
        const long start = env.fs.SyncPoints();
        op.op(*db);
        points = env.fs.SyncPoints() - start;
        db->SetFileName("");
        new_state = ReadAllAnyPassword(env);
      }
      {
        QdbEnv env;
        MakeBase(env);
        auto db = env.Engine();
        db->SetFileName(kBox);
        if (op.before) op.before(*db);
        db->FlushIndex();
        db->SetFileName("");
        old_state = ReadAll(env);
      }
      Contents want_new = old_state;
      op.effect(want_new);
      ASSERT_EQ(new_state, want_new) << op.name;
      ASSERT_GT(points, 0) << op.name;
      if (getenv("QDB_CRASH_TRACE")) fprintf(stderr, "%s: %ld sync points\n", op.name, points);

      for (long k = 1; k <= points; ++k) {
        const std::string where = std::string(op.name) + " crash at sync " + std::to_string(k) +
                                  (keeps == platform::MemFileSystem::CrashKeeps::kEverything
                                       ? " (unsynced writes kept)"
                                       : "");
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
          RecoverAll(env);
          const Contents got = ReadAllAnyPassword(env);
          // Each item is either as it was or as the operation made it.
          EXPECT_TRUE(got == old_state || got == new_state) << where << ": " << got.size() << " items";
          for (const auto& [key, body] : old_state) {
            if (!want_new.count(key)) continue;  // deleted by the operation
            ASSERT_TRUE(got.count(key)) << where << ": lost " << key;
          }
        } catch (const std::exception& e) {
          ADD_FAILURE() << where << ": " << e.what();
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
    EXPECT_EQ(env.fs.GetFile(kBox), save ? descending : ascending) << (save ? "saving" : "not saving");
    EXPECT_TRUE(env.fs.ListDirectory(env.work).empty());
  }
}

}  // namespace
}  // namespace rp
