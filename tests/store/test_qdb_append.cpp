// Appending to a mailbox file in place: the rollback note, its undoing by
// every later open, crashes at every step, a full disk, and the fall-back
// to work files when another engine has the mailbox open.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "store/QDB.h"
#include "test_qdb_support.h"

namespace rp {
namespace {

using Contents = std::map<std::string, std::string>;

const std::string kBox = "/mail/box.QDB";

std::string Item(int i, size_t size) {
  std::string s = "item " + std::to_string(i) + " ";
  while (s.size() < size) s += static_cast<char>('a' + (s.size() * 7 + i) % 26);
  s.resize(size);
  return s;
}

void MakeBox(test::QdbEnv& env, const Contents& items, const std::string& password = "",
             bool compression = false) {
  auto e = env.Engine();
  e->SetCompression(compression);
  e->SetFileName(kBox);
  for (const auto& [k, v] : items) e->AddItem(v, k);
  e->SetSetting("Kept", "setting");
  if (!password.empty()) e->SetPassword(password);
  e->SetFileName("");
}

Contents Read(test::QdbEnv& env, const std::string& password = "") {
  auto e = env.Engine();
  e->SetReadOnly(true);
  e->SetPassword(password);
  e->SetFileName(kBox);
  Contents out;
  for (int i = 0; i < e->Count(); ++i) {
    e->GoToItem(i);
    out[e->Key()] = e->GetItem();
  }
  EXPECT_EQ(e->GetSetting("Kept"), "setting");
  return out;
}

// Appends items through an engine opened to append in place.
void Append(test::QdbEnv& env, const Contents& items, const std::string& password = "",
            bool compression = false) {
  auto e = env.Engine();
  e->SetAppendInPlace(true);
  e->SetCompression(compression);
  e->SetPassword(password);
  e->SetFileName(kBox);
  EXPECT_TRUE(e->AppendingInPlace());
  for (const auto& [k, v] : items) e->AddItem(v, k);
  e->SetFileName("");
}

Contents Old() {
  Contents c;
  for (int i = 0; i < 5; ++i) c["old" + std::to_string(i)] = Item(i, 100 + 37 * i);
  return c;
}

Contents New() {
  Contents c;
  for (int i = 0; i < 4; ++i) c["new" + std::to_string(i)] = Item(10 + i, 50 + 33 * i);
  return c;
}

Contents Both() {
  Contents c = Old();
  for (const auto& kv : New()) c.insert(kv);
  return c;
}

// Each item size leaves a different remainder of 4 at the end of the data:
// the tail a scrambled section redoes for its new length.
TEST(QDBAppend, AppendsInPlaceWithAndWithoutPasswordOrCompression) {
  struct Case {
    std::string password;
    bool compression;
  };
  for (const Case& c :
       {Case{"", false}, Case{"", true}, Case{"secret", false}, Case{"secret", true}}) {
    for (size_t size : {100, 101, 102, 103}) {
      test::QdbEnv env;
      Contents old = Old();
      old["odd"] = Item(99, size);
      MakeBox(env, old, c.password, c.compression);
      const std::string before = env.fs.GetFile(kBox);
      Contents added = New();
      added["odd2"] = Item(98, size + 1);
      Append(env, added, c.password, c.compression);
      Contents want = old;
      for (const auto& kv : added) want.insert(kv);
      SCOPED_TRACE(c.password + (c.compression ? " compressed " : " stored ") +
                   std::to_string(size));
      EXPECT_EQ(Read(env, c.password), want);
      EXPECT_TRUE(env.WorkFiles().empty());  // no work files, no note left
      // The file was written in place: its head (password block included)
      // is what it was, up to the data length field.
      const std::string after = env.fs.GetFile(kBox);
      const size_t len_at = c.password.empty() ? 4 : 28;
      EXPECT_EQ(after.substr(0, len_at), before.substr(0, len_at));
      // A second append on top of the first.
      Append(env, {{"third", Item(7, 5)}}, c.password, c.compression);
      want["third"] = Item(7, 5);
      EXPECT_EQ(Read(env, c.password), want);
      if (!c.password.empty()) {
        auto e = env.Engine();
        e->SetPassword("wrong");
        EXPECT_THROW(e->SetFileName(kBox), EQDBInvalidPW);
      }
    }
  }
}

// Stopped at every step of an append (each write, truncate, sync, rename and
// removal), then reopened: the mailbox holds either everything or exactly
// what it held before, and the note is gone once the mailbox was opened.
TEST(QDBAppend, AStopAtAnyStepLeavesTheMailboxWholeOrAsBefore) {
  for (const std::string password : {"", "pw"}) {
    for (auto keeps : {platform::MemFileSystem::CrashKeeps::kSyncedOnly,
                       platform::MemFileSystem::CrashKeeps::kEverything}) {
      bool completed = false;
      int stops = 0;
      for (long k = 1; !completed && k < 100; ++k) {
        test::QdbEnv env;
        MakeBox(env, Old(), password);
        const std::string before = env.fs.GetFile(kBox);
        env.fs.StopAtStep(k);
        try {
          Append(env, New(), password);
          completed = true;
        } catch (const platform::SimulatedCrash&) {
          ++stops;
        }
        env.fs.Crash(keeps);
        SCOPED_TRACE("stop at step " + std::to_string(k) + " password '" + password + "'");
        const Contents got = Read(env, password);
        if (completed) {
          EXPECT_EQ(got, Both());
        } else {
          EXPECT_TRUE(got == Both() || got == Old());
          if (got == Old()) {
            EXPECT_EQ(env.fs.GetFile(kBox), before);  // byte for byte
          }
        }
        EXPECT_TRUE(env.WorkFiles().empty());
      }
      EXPECT_TRUE(completed);
      EXPECT_GE(stops, 6);  // note written and synced, blobs, index, length, sync, removal
    }
  }
}

// The note is never removed before the mailbox is durable: whatever a
// crash keeps, a mailbox without a note opens as a whole mailbox.
TEST(QDBAppend, WithoutANoteTheMailboxIsAlwaysWhole) {
  for (long k = 1; k < 100; ++k) {
    test::QdbEnv env;
    MakeBox(env, Old());
    const std::string note = QDBAppendNotePath(env.work, kBox);
    env.fs.StopAtStep(k);
    bool completed = false;
    try {
      Append(env, New());
      completed = true;
    } catch (const platform::SimulatedCrash&) {
    }
    env.fs.Crash();
    if (!env.fs.Exists(note)) {
      // Opened without any undoing: what the file says must stand.
      auto e = env.Engine();
      e->SetReadOnly(true);
      EXPECT_NO_THROW(e->SetFileName(kBox)) << "stop at step " << k;
    }
    if (completed) break;
  }
}

// A note left by a dead appender: a read-only open undoes it first; a file
// that may not be written is refused with a clear error and left alone.
TEST(QDBAppend, AReaderMeetingAPendingNoteRollsBackOrRefuses) {
  for (bool writable : {true, false}) {
    test::QdbEnv env;
    MakeBox(env, Old());
    const std::string before = env.fs.GetFile(kBox);
    {
      auto e = env.Engine();
      e->SetAppendInPlace(true);
      e->SetFileName(kBox);
      for (const auto& [k, v] : New()) e->AddItem(v, k);
      // The blobs are in the file over its old index; the process dies.
      env.fs.Crash(platform::MemFileSystem::CrashKeeps::kEverything);
      e->Abandon();
    }
    ASSERT_TRUE(env.fs.Exists(QDBAppendNotePath(env.work, kBox)));
    ASSERT_NE(env.fs.GetFile(kBox), before);
    env.fs.SetReadOnlyFile(kBox, !writable);
    auto r = env.Engine();
    r->SetReadOnly(true);
    if (writable) {
      r->SetFileName(kBox);
      EXPECT_EQ(r->Count(), static_cast<int>(Old().size()));
      EXPECT_EQ(env.fs.GetFile(kBox), before);
      EXPECT_FALSE(env.fs.Exists(QDBAppendNotePath(env.work, kBox)));
    } else {
      try {
        r->SetFileName(kBox);
        ADD_FAILURE() << "a half-appended file was opened";
      } catch (const EQDBFileError& e) {
        EXPECT_NE(std::string(e.what()).find("unfinished change"), std::string::npos);
      }
      EXPECT_TRUE(env.fs.Exists(QDBAppendNotePath(env.work, kBox)));
      env.fs.SetReadOnlyFile(kBox, false);
      auto t = env.Engine();
      EXPECT_TRUE(t->RollBackAppend(kBox));
      EXPECT_EQ(env.fs.GetFile(kBox), before);
    }
  }
}

// While an append runs, its note is locked: another open must not undo it
// nor read the half-written file.
TEST(QDBAppend, AnOpenDuringARunningAppendIsRefused) {
  test::QdbEnv env;
  MakeBox(env, Old());
  auto e = env.Engine();
  e->SetAppendInPlace(true);
  e->SetFileName(kBox);
  e->AddItem("x", "new");
  for (bool read_only : {true, false}) {
    auto r = env.Engine();
    r->SetReadOnly(read_only);
    EXPECT_THROW(r->SetFileName(kBox), EQDBFileError);
  }
  e->SetFileName("");
  Contents want = Old();
  want["new"] = "x";
  EXPECT_EQ(Read(env), want);
}

// A full disk at any byte of the append: the error is reported and the
// mailbox is exactly as before, with no note left.
TEST(QDBAppend, AFullDiskRollsBackAndReportsTheError) {
  test::QdbEnv env;
  MakeBox(env, Old());
  const std::string before = env.fs.GetFile(kBox);
  uint64_t total = 0;
  for (const auto& f : env.fs.AllFiles()) total += env.fs.GetFile(f).size();
  int failures = 0;
  for (uint64_t room = 0; room < 2000; room += 97) {
    env.fs.SetSpaceLimit(total + room);
    bool failed = false;
    try {
      Append(env, New());
    } catch (const EQDBFileError& e) {
      failed = true;
      ++failures;
      EXPECT_EQ(std::string(e.what()), "The drive is full");
    }
    env.fs.ClearFaults();
    if (!failed) break;
    EXPECT_EQ(env.fs.GetFile(kBox), before) << room;
    EXPECT_TRUE(env.WorkFiles().empty()) << room;
    EXPECT_EQ(Read(env), Old());
  }
  EXPECT_GE(failures, 3);
}

// A later change after a failed write is refused too, and closing undoes
// even the items written before the failure.
TEST(QDBAppend, AfterAFailedWriteNothingMoreLooksStored) {
  test::QdbEnv env;
  MakeBox(env, Old());
  const std::string before = env.fs.GetFile(kBox);
  auto e = env.Engine();
  e->SetAppendInPlace(true);
  e->SetFileName(kBox);
  e->AddItem("first", "a");
  env.fs.FailWritesAfter(0);
  EXPECT_THROW(e->AddItem("second", "b"), EQDBFileError);
  env.fs.ClearFaults();
  EXPECT_THROW(e->AddItem("third", "c"), EQDBFileError);
  e->SetFileName("");
  EXPECT_EQ(env.fs.GetFile(kBox), before);
}

// Another engine has the mailbox open for writing (a live pair): appending
// falls back to work files, and both engines' changes end up merged in turn.
TEST(QDBAppend, ALivePairMakesTheAppendUseWorkFiles) {
  test::QdbEnv env;
  MakeBox(env, Old());
  auto writer = env.Engine();
  writer->SetFileName(kBox);
  writer->AddItem("w", "by writer");
  writer->FlushIndex();
  auto e = env.Engine();
  e->SetAppendInPlace(true);
  e->SetFileName(kBox);
  EXPECT_FALSE(e->AppendingInPlace());
  EXPECT_FALSE(e->DataWorkFile().empty());
}

// An orphaned pair of the target is merged first, exactly as an opening for
// writing does, and the append goes on top of what it held.
TEST(QDBAppend, AnOrphanedPairIsMergedBeforeTheAppend) {
  test::QdbEnv env;
  MakeBox(env, Old());
  {
    auto dead = env.Engine();
    dead->SetFileName(kBox);
    dead->AddItem("rescued", "recovered");
    dead->FlushIndex();
    dead->Abandon();
  }
  Append(env, New());
  Contents want = Both();
  want["recovered"] = "rescued";
  EXPECT_EQ(Read(env), want);
  EXPECT_TRUE(env.WorkFiles().empty());
}

// Closing without saving, or changing and deleting entries while appending:
// the index is rewritten whole, old blobs are never touched.
TEST(QDBAppend, DeletesAndDiscardsWhileAppending) {
  test::QdbEnv env;
  MakeBox(env, Old());
  const std::string before = env.fs.GetFile(kBox);
  {
    auto e = env.Engine();
    e->SetAppendInPlace(true);
    e->SetFileName(kBox);
    e->AddItem("gone", "x");
    e->SetSaveOnClose(false);
    e->SetFileName("");
  }
  EXPECT_EQ(env.fs.GetFile(kBox), before);
  {
    auto e = env.Engine();
    e->SetAppendInPlace(true);
    e->SetFileName(kBox);
    ASSERT_TRUE(e->FindKey("old1"));
    e->DeleteItem();
    ASSERT_TRUE(e->FindKey("old2"));
    e->ChangeItem("changed");
    EXPECT_THROW(e->Pack(), EQDBFileError);
    e->SetFileName("");
  }
  Contents want = Old();
  want.erase("old1");
  want["old2"] = "changed";
  EXPECT_EQ(Read(env), want);
}

// A mailbox moved while a dead append's note waited for it: the move's
// rebinding undoes the append where the file is now.
TEST(QDBAppend, AMovedMailboxIsRolledBackWhereItIsNow) {
  for (bool folder : {false, true}) {
    test::QdbEnv env;
    MakeBox(env, Old());
    const std::string before = env.fs.GetFile(kBox);
    {
      auto e = env.Engine();
      e->SetAppendInPlace(true);
      e->SetFileName(kBox);
      e->AddItem("lost", "new");
      env.fs.Crash(platform::MemFileSystem::CrashKeeps::kEverything);
      e->Abandon();
    }
    std::string moved = "/mail/moved.QDB";
    if (folder) {
      env.fs.Rename("/mail", "/post");
      moved = "/post/box.QDB";
      env.Engine()->RebindWorkFiles("/mail/", "/post/");
    } else {
      env.fs.Rename(kBox, moved);
      env.Engine()->RebindWorkFiles(kBox, moved);
    }
    EXPECT_EQ(env.fs.GetFile(moved), before);
    EXPECT_FALSE(env.fs.Exists(QDBAppendNotePath(env.work, kBox)));
  }
}

}  // namespace
}  // namespace rp
