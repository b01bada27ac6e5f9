// Work-file identity: each pair names the mailbox it serves, an opening for
// writing takes in the pair a dead process left for that mailbox (and only
// that one), and lesser or damaged pairs are set aside, never deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "test_qdb_support.h"

namespace rp {
namespace {

using test::Le32;
using test::QdbEnv;

const char kBox[] = "/mail/box.rvm";
const char kOther[] = "/mail/other.rvm";

std::vector<std::string> Keys(QdbEnv& env, const std::string& path, const std::string& pw = "") {
  auto db = env.Engine();
  db->SetReadOnly(true);
  db->SetPassword(pw);
  db->SetFileName(path);
  std::vector<std::string> keys;
  db->GetKeys(keys);
  return keys;
}

// A run that stores keys into path, makes them durable and dies.
std::string Crash(QdbEnv& env, const std::string& path, const std::vector<std::string>& keys,
                  const std::string& pw = "") {
  auto db = env.Engine();
  db->SetPassword(pw);
  db->SetFileName(path);
  for (const auto& k : keys) db->AddItem("body of " + k, k);
  db->FlushIndex();
  const std::string work = db->DataWorkFile();
  db->Abandon();
  return work;
}

TEST(QDBWorkFiles, EachPairNamesItsMailboxAndCountsItsChanges) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/../mail/box.rvm");
  // Opening writes no index work file: until the first flush the mailbox
  // file itself holds the state of opening.
  EXPECT_TRUE(db->ListWorkFiles().empty());
  db->AddItem("one", "a");
  db->AddItem("two", "b");
  db->FlushIndex();
  auto pairs = db->ListWorkFiles();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].mailbox, kBox);  // the full path, as opened
  EXPECT_EQ(pairs[0].data_path, db->DataWorkFile());
  EXPECT_TRUE(pairs[0].live);
  EXPECT_EQ(pairs[0].revision, 1);
  EXPECT_EQ(pairs[0].entries, 2);
  const int64_t first = pairs[0].written_ns;
  EXPECT_GT(first, 0);
  db->FlushIndex();  // nothing changed since: the revision stays
  pairs = db->ListWorkFiles();
  EXPECT_EQ(pairs[0].revision, 1);
  EXPECT_GE(pairs[0].written_ns, first);
  // A live pair is nobody's orphan.
  EXPECT_TRUE(db->OrphanedWorkFiles(kBox).empty());
  // The mailbox file written back holds the index without the header.
  db->SetFileName("");
  EXPECT_EQ(Keys(env, kBox), (std::vector<std::string>{"a", "b"}));
}

TEST(QDBWorkFiles, OpeningTakesInTheDeadRunsPairOfThatMailboxOnly) {
  QdbEnv env;
  const std::string mine = Crash(env, kBox, {"DA3Message_1", "DA3Message_2"});
  const std::string theirs = Crash(env, kOther, {"DA3Message_9"});
  EXPECT_TRUE(Keys(env, kBox).empty());  // a reader does not take it in

  auto db = env.Engine();
  std::vector<std::string> recovered;
  db->OnRecovered = [&](const std::string& box, const std::string& work) {
    recovered.push_back(box + " " + work);
  };
  db->SetFileName(kBox);
  EXPECT_EQ(recovered, std::vector<std::string>{std::string(kBox) + " " + mine});
  EXPECT_EQ(db->Count(), 2);
  EXPECT_FALSE(env.fs.Exists(mine));
  // No backup is made: the pair was this mailbox's own later state.
  EXPECT_FALSE(env.fs.Exists("/mail/box (1).rvm"));
  // The other mailbox's pair waits for its own mailbox.
  EXPECT_TRUE(env.fs.Exists(theirs));
  EXPECT_EQ(db->OrphanedWorkFiles(kOther).size(), 1u);
  db->SetFileName("");
  EXPECT_EQ(Keys(env, kBox), (std::vector<std::string>{"DA3Message_1", "DA3Message_2"}));
  db->SetFileName(kOther);
  EXPECT_EQ(db->Count(), 1);
}

TEST(QDBWorkFiles, RankingPrefersChangesThenTheLatestDurableIndexThenTheFullerOne) {
  auto pair = [](int revision, int64_t written, int entries, const char* name) {
    TWorkFileInfo w;
    w.revision = revision;
    w.written_ns = written;
    w.entries = entries;
    w.data_path = name;
    return w;
  };
  struct Case {
    const char* why;
    TWorkFileInfo first, second;
  } cases[] = {
      {"an older pair with changes beats a newer copy made at opening", pair(3, 100, 50, "b"),
       pair(0, 200, 0, "a")},
      {"of two with changes the later durable index wins", pair(1, 300, 1, "b"),
       pair(9, 200, 90, "a")},
      {"of two copies made at opening the later wins", pair(0, 300, 1, "b"), pair(0, 200, 90, "a")},
      {"at the same moment the fuller wins", pair(1, 200, 5, "b"), pair(1, 200, 4, "a")},
      {"then the one with more index writes", pair(2, 200, 5, "b"), pair(1, 200, 5, "a")},
      {"then the name, so the choice never varies", pair(1, 200, 5, "a"), pair(1, 200, 5, "b")},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(QDBWorkFileBefore(c.first, c.second)) << c.why;
    EXPECT_FALSE(QDBWorkFileBefore(c.second, c.first)) << c.why;
  }
}

TEST(QDBWorkFiles, AnEmptyNewerPairNeverWinsOverAFullerOlderOne) {
  QdbEnv env;
  // Two engines of one mailbox at once: the first stores and dies, the
  // second only opened (its pair a copy of the empty mailbox) and dies later.
  auto first = env.Engine();
  auto second = env.Engine();
  first->SetFileName(kBox);
  second->SetFileName(kBox);
  for (int i = 0; i < 5; ++i) first->AddItem("m", "DA3Message_" + std::to_string(i));
  first->FlushIndex();
  const std::string fuller = first->DataWorkFile();
  first->Abandon();
  second->Pack();  // rewrites its index, unchanged, after the first's
  const std::string empty = second->DataWorkFile();
  second->Abandon();
  auto db = env.Engine();
  const auto ranked = db->OrphanedWorkFiles(kBox);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].data_path, fuller);
  EXPECT_GT(ranked[1].written_ns, ranked[0].written_ns);  // the empty one is newer
  std::vector<std::string> set_aside;
  db->OnSetAside = [&](const std::string&, const std::string& kept) { set_aside.push_back(kept); };
  db->SetFileName(kBox);
  EXPECT_EQ(db->Count(), 5);
  // The lesser pair is kept, whole, in the kept folder.
  ASSERT_EQ(set_aside.size(), 1u);
  EXPECT_EQ(platform::DirName(set_aside[0]), db->KeptFolder());
  EXPECT_EQ(platform::BaseName(set_aside[0]), platform::BaseName(empty));
  EXPECT_TRUE(env.fs.Exists(
      platform::JoinPath(db->KeptFolder(), "QIX" + platform::BaseName(empty).substr(3))));
  EXPECT_FALSE(env.fs.Exists(empty));
  // Nothing looks there on opening; an explicit listing does.
  db->SetFileName("");
  EXPECT_TRUE(db->OrphanedWorkFiles(kBox).empty());
  const auto kept = db->OrphanedWorkFiles(kBox, true);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].kept);
  db->SetFileName(kBox);
  EXPECT_EQ(db->Count(), 5);
}

TEST(QDBWorkFiles, ADamagedPairIsSetAsideAndTheMailboxOpens) {
  QdbEnv env;
  {
    auto db = env.Engine();
    db->SetFileName(kBox);
    db->AddItem("closed properly", "a");
    db->SetFileName("");
  }
  const std::string work = Crash(env, kBox, {"b"});
  // The data file lost its tail: the index points past its end.
  env.fs.PutFile(work, "");
  auto db = env.Engine();
  std::vector<std::string> set_aside;
  db->OnSetAside = [&](const std::string&, const std::string& kept) { set_aside.push_back(kept); };
  db->SetFileName(kBox);
  EXPECT_EQ(db->Count(), 1);
  ASSERT_EQ(set_aside.size(), 1u);
  EXPECT_TRUE(env.fs.Exists(set_aside[0]));
  // Nothing of the dead run is left beside the new, still unflushed, one.
  EXPECT_TRUE(db->ListWorkFiles().empty());
}

TEST(QDBWorkFiles, AProtectedMailboxIsRecoveredOnlyWithItsPasswordAndKeepsIt) {
  QdbEnv env;
  {
    auto db = env.Engine();
    db->SetFileName(kBox);
    db->AddItem("old", "a");
    db->SetPassword("pw");
    db->SetFileName("");
  }
  const std::string before = env.fs.GetFile(kBox);
  const std::string work = Crash(env, kBox, {"b"}, "pw");
  auto db = env.Engine();
  int asked = 0;
  db->OnDemandPassword = [&](std::string& pw) {
    ++asked;
    pw = "wrong";
  };
  EXPECT_THROW(db->SetFileName(kBox), EQDBInvalidPW);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(env.fs.GetFile(kBox), before);
  EXPECT_TRUE(env.fs.Exists(work));  // untouched, still waiting
  asked = 0;
  db = env.Engine();
  db->OnDemandPassword = [&](std::string& pw) {
    ++asked;
    pw = "pw";
  };
  db->SetFileName(kBox);
  EXPECT_EQ(asked, 1);  // asked once for both the recovery and the opening
  EXPECT_EQ(db->Count(), 2);
  EXPECT_FALSE(env.fs.Exists(work));
  db->SetFileName("");
  EXPECT_THROW(Keys(env, kBox), EQDBInvalidPW);
  EXPECT_EQ(Keys(env, kBox, "pw"), (std::vector<std::string>{"a", "b"}));
}

TEST(QDBWorkFiles, APairWithoutIdentityIsNeverTakenAutomatically) {
  QdbEnv env;
  // The index section alone, as an earlier build wrote it.
  platform::CreateDirectories(env.fs, env.work);
  env.fs.PutFile("/home/work/QDBold000.tmp", "body");
  env.fs.PutFile("/home/work/QIXold000.tmp",
                 Le32(1) + std::string("a\0", 2) + Le32(0) + Le32(4) + Le32(0));
  auto db = env.Engine();
  const auto listed = db->ListWorkFiles();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].mailbox, "");
  EXPECT_EQ(listed[0].entries, 1);
  db->SetFileName(kBox);
  EXPECT_EQ(db->Count(), 0);
  EXPECT_TRUE(env.fs.Exists("/home/work/QDBold000.tmp"));
  db->SetFileName("");
  // By hand it still recovers.
  db->RecoverWorkFiles("/mail/old.rvm", "/home/work/QDBold000.tmp");
  ASSERT_TRUE(db->FindKey("a"));
  EXPECT_EQ(db->GetItem(), "body");
}

TEST(QDBWorkFiles, SaveAsMovesThePairToTheNewMailbox) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName(kBox);
  db->AddItem("one", "a");
  db->SaveAs("/mail/renamed.rvm");
  db->AddItem("two", "b");
  db->FlushIndex();
  db->Abandon();
  auto next = env.Engine();
  next->SetFileName(kBox);
  EXPECT_EQ(next->Count(), 0);  // the old name gets nothing
  next->SetFileName("/mail/renamed.rvm");
  EXPECT_EQ(next->Count(), 2);
}

TEST(QDBWorkFiles, SettingAsideMovesEveryOrphanOfTheMailboxAndKeepsNamesApart) {
  QdbEnv env;
  const std::string a = Crash(env, kBox, {"a"});
  auto db = env.Engine();
  const auto first = db->SetAsideWorkFiles(kBox);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], platform::JoinPath(db->KeptFolder(), platform::BaseName(a)));
  // A later pair under the same name (the name was free again) gets a
  // suffix in the kept folder instead of replacing the first.
  const std::string b = Crash(env, kOther, {"b"});
  env.fs.Rename(platform::DirName(b) + "/QIX" + platform::BaseName(b).substr(3),
                platform::DirName(a) + "/QIX" + platform::BaseName(a).substr(3));
  env.fs.Rename(b, a);
  const auto second = db->SetAsideWorkFiles(kOther);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0], first[0]);
  const auto kept = db->OrphanedWorkFiles(kBox, true);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].data_path, first[0]);
  EXPECT_EQ(db->OrphanedWorkFiles(kOther, true).size(), 1u);
  EXPECT_TRUE(db->ListWorkFiles().empty());
}

}  // namespace
}  // namespace rp
