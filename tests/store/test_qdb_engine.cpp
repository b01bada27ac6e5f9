// TQDB over an in-memory file system: file layout, items, cache, work files.
#include <gtest/gtest.h>
#include <cctype>

#include <string>
#include <vector>

#include "platform/MemFileSystem.h"
#include "platform/Text.h"
#include "store/QDB.h"
#include "test_qdb_support.h"

namespace rp {
namespace {

using test::Le32;
using test::QdbEnv;

// Builds the bytes of a newly created, empty mailbox. The sections are the "QDB\0" tag, a data
// length of 0, the "QIX\0" tag, an index length of 5, an entry count of 0 and one zero byte. The
// index length 5 covers the 4-byte count plus that last byte, so the total is 4+4+4+4+4+1 = 21.
std::string Empty21() {
  return std::string("QDB\0", 4) + Le32(0) + std::string("QIX\0", 4) + Le32(5) + Le32(0) +
         std::string(1, '\0');
}

TEST(QDBFile, NewMailboxIs21BytesAndClosesTo20Or21) {
  // Both settings start from the same 21-byte file, so any difference after the close comes only
  // from SaveOnClose.
  for (bool save : {true, false}) {
    QdbEnv env;
    auto db = env.Engine();
    db->SetFileName("/mail/new.rvm");
    EXPECT_EQ(env.fs.GetFile("/mail/new.rvm"), Empty21());
    EXPECT_EQ(db->Count(), 0);
    db->SetSaveOnClose(save);
    // An empty name closes the open file.
    db->SetFileName("");
    // With SaveOnClose the close rewrites the index as count only: the index length becomes 4 and
    // the zero byte goes, giving 20 bytes. Without it the file keeps the 21 bytes it was created
    // with.
    std::string want =
        save ? std::string("QDB\0", 4) + Le32(0) + std::string("QIX\0", 4) + Le32(4) + Le32(0)
             : Empty21();
    EXPECT_EQ(env.fs.GetFile("/mail/new.rvm"), want) << "SaveOnClose " << save;
    EXPECT_TRUE(env.WorkFiles().empty());
  }
}

// A name with no extension gets ".QDB" appended, and both FileName() and the created file use the
// extended name.
TEST(QDBFile, NameWithoutExtensionGetsQDB) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/plain");
  EXPECT_EQ(db->FileName(), "/mail/plain.QDB");
  EXPECT_TRUE(env.fs.Exists("/mail/plain.QDB"));
}

TEST(QDBFile, ClosedFileIsByteForByteTheFormat) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  db->AddItem("BBB", "b");
  db->AddItem("aa", "a");
  db->SetFileName("");
  // Blobs in write order; entries in descending key order.
  std::string want = std::string("QDB\0", 4) + Le32(5) + "BBBaa" + std::string("QIX\0", 4) +
                     Le32(4 + 2 * 14) + Le32(2) + std::string("b\0", 2) + Le32(0) + Le32(3) +
                     Le32(0) + std::string("a\0", 2) + Le32(3) + Le32(2) + Le32(0);
  EXPECT_EQ(env.fs.GetFile("/mail/box.rvm"), want);
}

TEST(QDBFile, FileWrittenElsewhereIsRead) {
  // Hidden entry first, then items in descending order, one compressed.
  QdbEnv env;
  // The data section is one setting byte at offset 0, "first" at offsets 1 to 5, and the
  // compressed blob from offset 6.
  std::string blob = QDBCompressBlob("hello hello hello hello");
  std::string data = std::string("\x01") + "first" + blob;
  // The index count is 3, but the QDBCaseSensitive entry (position 0, size 1) is a setting, so
  // Count() reports 2. The blob's entry carries 2 in its third word, while the plain item "a"
  // carries 0.
  std::string index = Le32(3) + std::string("QDBCaseSensitive\0", 17) + Le32(0) + Le32(1) +
                      Le32(1) + std::string("b\0", 2) + Le32(6) +
                      Le32(static_cast<int32_t>(blob.size())) + Le32(2) + std::string("a\0", 2) +
                      Le32(1) + Le32(5) + Le32(0);
  env.fs.PutFile("/mail/x.rvm", std::string("QDB\0", 4) + Le32(static_cast<int32_t>(data.size())) +
                                    data + std::string("QIX\0", 4) +
                                    Le32(static_cast<int32_t>(index.size())) + index);
  auto db = env.Engine();
  db->SetFileName("/mail/x.rvm");
  // The setting's byte is 1, so the file opens case-sensitive.
  EXPECT_TRUE(db->CaseSensitive());
  ASSERT_EQ(db->Count(), 2);
  // After opening, the current item is the first in ascending key order.
  EXPECT_EQ(db->Key(), "a");
  EXPECT_EQ(db->GetItem(), "first");
  ASSERT_TRUE(db->FindKey("b"));
  EXPECT_EQ(db->GetItem(), "hello hello hello hello");
  EXPECT_FALSE(db->FindKey("B"));  // case-sensitive file
}

TEST(QDBFile, IndexInTheWrongOrderIsSortedOnLoading) {
  QdbEnv env;
  // Entries a, c, b are neither descending nor sorted. Each is one byte of "ABC", at positions 0,
  // 2 and 1.
  std::string index = Le32(3) + std::string("a\0", 2) + Le32(0) + Le32(1) + Le32(0) +
                      std::string("c\0", 2) + Le32(2) + Le32(1) + Le32(0) + std::string("b\0", 2) +
                      Le32(1) + Le32(1) + Le32(0);
  env.fs.PutFile("/mail/x.rvm", std::string("QDB\0", 4) + Le32(3) + "ABC" +
                                    std::string("QIX\0", 4) +
                                    Le32(static_cast<int32_t>(index.size())) + index);
  auto db = env.Engine();
  db->SetFileName("/mail/x.rvm");
  std::vector<std::string> keys;
  db->GetKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  // This file has no case setting, so case is ignored and "C" finds key "c", whose byte is "C".
  ASSERT_TRUE(db->FindKey("C"));
  EXPECT_EQ(db->GetItem(), "C");
}

TEST(QDBItems, CaseInsensitiveDuplicateKeyIsRefusedAndIndexKept) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  db->AddItem("one", "DA3Message_1");
  try {
    // Keys are compared ignoring case by default, so "da3message_1" collides with "DA3Message_1".
    // The refused add leaves the count at 1 and the current item unchanged.
    db->AddItem("two", "da3message_1");
    FAIL() << "duplicate accepted";
  } catch (const EQDBIndexError& e) {
    EXPECT_STREQ(e.what(), "Duplicate keys are not allowed");
  }
  EXPECT_EQ(db->Count(), 1);
  EXPECT_EQ(db->GetItem(), "one");
  // A case-sensitive file takes both.
  db->SetSetting("QDBCaseSensitive", "\x01");
  db->AddItem("two", "da3message_1");
  EXPECT_EQ(db->Count(), 2);
  // Going back to ignoring case would merge two items: refused.
  EXPECT_THROW(db->SetSetting("QDBCaseSensitive", std::string(1, '\0')), EQDBIndexError);
  EXPECT_TRUE(db->CaseSensitive());
}

// A changed item's new blob goes to the end of the data, whatever its size:
// the old blob is never overwritten, so a write that fails half way cannot
// damage the item.
TEST(QDBItems, ChangeMovesTheBlobAndNeverOverwritesIt) {
  // new_size is measured against the original 10-byte item. flushed_before decides whether that
  // item is already on record in a flushed index when it changes.
  struct Case {
    const char* name;
    size_t new_size;
    bool flushed_before;
  } cases[] = {
      {"same_size_unflushed", 10, false}, {"smaller_unflushed", 4, false},
      {"larger_unflushed", 11, false},    {"same_size_after_flush", 10, true},
      {"smaller_after_flush", 4, true},
  };
  for (const auto& c : cases) {
    QdbEnv env;
    auto db = env.Engine();
    db->SetFileName("/mail/box.rvm");
    db->AddItem(std::string(10, 'a'), "k1");
    db->AddItem("other", "k2");
    if (c.flushed_before) db->FlushIndex();
    ASSERT_TRUE(db->FindKey("k1"));
    // The blob's offset before the change; it must differ afterwards in every case, even when the
    // new body is smaller.
    const int32_t before = db->CurrentIndex().position;
    db->ChangeItem(std::string(c.new_size, 'b'));
    EXPECT_NE(db->CurrentIndex().position, before) << c.name;
    EXPECT_EQ(db->CurrentIndex().size, static_cast<int32_t>(c.new_size)) << c.name;
    db->SetCacheSize(db->CacheSize());  // empties the cache: read from the file
    EXPECT_EQ(db->GetItem(), std::string(c.new_size, 'b')) << c.name;
    db->Pack();
    // After Pack only the live blobs remain: the new body plus "other" (5 bytes). For example,
    // new_size 4 gives 9 bytes.
    EXPECT_EQ(db->GetStats().data_bytes, c.new_size + 5) << c.name;
    // Closing and reopening checks that the moved blob and its index entry reached the file.
    db->SetFileName("");
    db->SetFileName("/mail/box.rvm");
    ASSERT_TRUE(db->FindKey("k1"));
    EXPECT_EQ(db->GetItem(), std::string(c.new_size, 'b')) << c.name;
  }
}

TEST(QDBItems, DeleteMovesToThePreviousItem) {
  // at is the index deleted among a, b, c; want_index and want_key give where the cursor lands.
  struct Case {
    const char* name;
    int at;
    int want_index;
    const char* want_key;
  } cases[] = {{"first", 0, 0, ""}, {"middle", 1, 0, "a"}, {"last", 2, 1, "b"}};
  for (const auto& c : cases) {
    QdbEnv env;
    auto db = env.Engine();
    db->SetFileName("/mail/box.rvm");
    for (const char* k : {"a", "b", "c"}) db->AddItem(k, k);
    int before = 0, after = 0, deleted = 0;
    db->BeforeDelete = [&] { ++before; };
    db->AfterDelete = [&] { ++after; };
    db->OnDeleted = [&] { ++deleted; };
    db->GoToItem(c.at);
    db->DeleteItem();
    EXPECT_EQ(db->Count(), 2) << c.name;
    EXPECT_EQ(db->ItemIndex(), c.want_index) << c.name;
    EXPECT_EQ(db->Key(), c.want_key) << c.name;
    // Only the sum is checked: the three handlers together run three times per delete.
    EXPECT_EQ(before + after + deleted, 3) << c.name;
  }
}

TEST(QDBItems, GoToItemErrors) {
  QdbEnv env;
  auto db = env.Engine();
  // With no file assigned, GoToItem raises EQDBNoFile. An open but empty file raises EQDBNoData,
  // whose message names the file.
  EXPECT_THROW(db->GoToItem(0), EQDBNoFile);
  db->SetFileName("/mail/box.rvm");
  try {
    db->GoToItem(0);
    FAIL();
  } catch (const EQDBNoData& e) {
    EXPECT_EQ(std::string(e.what()), "File /mail/box.rvm is empty");
  }
  db->AddItem("x", "a");
  db->AddItem("y", "b");
  // With two items the valid indexes are 0 and 1. Below 0, at Count() and far past it all throw.
  for (int bad : {-1, 2, 100}) {
    try {
      db->GoToItem(bad);
      FAIL() << bad;
    } catch (const EQDBOutOfBounds& e) {
      EXPECT_STREQ(e.what(), "The list index is out of bounds");
    }
  }
  int warned = 0;
  // Once WarnOutOfBounds is set, an index past the end calls it instead of throwing and lands on
  // the last item, index 1.
  db->WarnOutOfBounds = [&] { ++warned; };
  db->GoToItem(2);
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(db->ItemIndex(), 1);
}

TEST(QDBItems, NoFileErrors) {
  QdbEnv env;
  auto db = env.Engine();
  std::string out;
  // Every item, flush and pack operation refuses to run without an assigned file.
  EXPECT_THROW(db->AddItem("x", "k"), EQDBNoFile);
  EXPECT_THROW(db->GetItem(out), EQDBNoFile);
  EXPECT_THROW(db->ChangeItem("x"), EQDBNoFile);
  EXPECT_THROW(db->DeleteItem(), EQDBNoFile);
  EXPECT_THROW(db->FlushIndex(), EQDBNoFile);
  EXPECT_THROW(db->Pack(), EQDBNoFile);
  try {
    // No FAIL follows, so only the message is checked if it throws.
    db->CompressFile();
  } catch (const EQDBNoFile& e) {
    EXPECT_STREQ(e.what(), "Illegal operation - no file assigned");
  }
}

TEST(QDBCache, ItemOfExactlyCacheSizeIsNeverCached) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  // With a cache size of 100 bytes, the 100-byte item is too big to cache and the 99-byte one
  // fits.
  db->SetCacheSize(100);
  db->AddItem(std::string(100, 'x'), "big");
  db->AddItem(std::string(99, 'y'), "small");
  // Sets the hit percentage back to zero before counting.
  db->SetCacheFrequency(0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(db->FindKey("big"));
    EXPECT_EQ(db->GetItem().size(), 100u);
  }
  EXPECT_EQ(db->CacheFrequency(), 0);  // two reads, no hit
  ASSERT_TRUE(db->FindKey("small"));
  db->GetItem();  // "small" was cached by AddItem: a hit
  // One hit in three reads is 1*100/3, truncated to 33.
  EXPECT_EQ(db->CacheFrequency(), 33);
  db->SetCacheFrequency(12345);
  // The value set does not read back: after setting 12345 the frequency reads 0.
  EXPECT_EQ(db->CacheFrequency(), 0);
}

TEST(QDBCache, LeastRecentlyUsedIsEvicted) {
  TCacheList c;
  // The limit counts bytes of values. Each "1234" is 4 bytes, so the third put brings the total to
  // 12.
  c.SetLimit(10);
  c.Put("a", "1234");
  c.Put("b", "1234");
  std::string out;
  EXPECT_TRUE(c.Get("a", out));  // "a" is now newer than "b"
  c.Put("c", "1234");            // 12 > 10: "b" goes
  EXPECT_FALSE(c.Get("b", out));
  EXPECT_TRUE(c.Get("a", out));
  EXPECT_TRUE(c.Get("c", out));
  // Two 4-byte values are left.
  EXPECT_EQ(c.Total(), 8u);
}

TEST(QDBClose, SaveOnCloseFalseDropsChangesAfterFlushButKeepsTheirBytes) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  db->AddItem("kept", "a");
  // The flush puts "kept" into the saved index.
  db->FlushIndex();
  db->AddItem("dropped", "b");
  db->SetSaveOnClose(false);
  // Closing without saving drops the index entry added after the flush, but not the bytes already
  // written to the data.
  db->SetFileName("");
  db->SetSaveOnClose(true);
  db->SetFileName("/mail/box.rvm");
  EXPECT_EQ(db->Count(), 1);
  EXPECT_FALSE(db->FindKey("b"));
  // "kept" is 4 bytes and the dropped "dropped" is 7.
  EXPECT_EQ(db->GetStats().data_bytes, 4u + 7u);  // the blob is there as unused space
}

TEST(QDBPassword, RoundTripAndWrongPassword) {
  QdbEnv env;
  {
    auto db = env.Engine();
    // The password is set before opening, so the new file is created encrypted.
    db->SetPassword("s3cret");
    db->SetFileName("/mail/box.rvm");
    db->AddItem("private text", "a");
    db->SetFileName("");
  }
  const std::string bytes = env.fs.GetFile("/mail/box.rvm");
  // With a password, bytes 4 to 7 hold "QPW\0" where an unprotected file holds the data length.
  EXPECT_EQ(bytes.substr(4, 4), std::string("QPW\0", 4));
  EXPECT_EQ(bytes.find("private text"), std::string::npos);
  {
    auto db = env.Engine();
    db->SetPassword("wrong");
    // A wrong password fails the open without leaving a file name or work files, and without
    // touching the file's bytes.
    try {
      db->SetFileName("/mail/box.rvm");
      FAIL();
    } catch (const EQDBInvalidPW& e) {
      EXPECT_STREQ(e.what(), "The password you have provided is invalid");
    }
    EXPECT_EQ(db->FileName(), "");
    EXPECT_TRUE(env.WorkFiles().empty());
    EXPECT_EQ(env.fs.GetFile("/mail/box.rvm"), bytes);
  }
  for (bool read_only : {false, true}) {
    auto db = env.Engine();
    db->SetReadOnly(read_only);
    // The password is asked for during the open, and the same answer works for read-write and
    // read-only opens.
    db->OnDemandPassword = [](std::string& pw) { pw = "s3cret"; };
    db->SetFileName("/mail/box.rvm");
    ASSERT_TRUE(db->FindKey("a"));
    EXPECT_EQ(db->GetItem(), "private text");
    db->SetFileName("");
  }
}

TEST(QDBReadOnly, ReadOnlyFileWritesNothing) {
  QdbEnv env;
  {
    auto db = env.Engine();
    db->SetFileName("/mail/box.rvm");
    db->AddItem("x", "a");
  }
  const std::string bytes = env.fs.GetFile("/mail/box.rvm");
  // The read-only mark is set in the file system; the engine picks it up on opening without
  // SetReadOnly.
  env.fs.SetReadOnlyFile("/mail/box.rvm", true);
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  EXPECT_TRUE(db->ReadOnly());
  // The rejected add names the file in its message.
  try {
    db->AddItem("y", "b");
    FAIL();
  } catch (const EQDBReadOnly& e) {
    EXPECT_EQ(std::string(e.what()), "/mail/box.rvm is marked as read-only");
  }
  EXPECT_EQ(db->GetItem(), "x");
  // A read-only open makes no work files, so after closing the mailbox is the only file and its
  // bytes are unchanged.
  EXPECT_TRUE(env.WorkFiles().empty());
  db->SetFileName("");
  EXPECT_EQ(env.fs.GetFile("/mail/box.rvm"), bytes);
  EXPECT_EQ(env.fs.AllFiles().size(), 1u);
}

TEST(QDBCompress, CompressFileCompressesEveryItemAndStaysOn) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  std::vector<std::string> bodies;
  for (int i = 0; i < 30; ++i) {
    // 30 distinct bodies of 205 to 232 bytes, so each item has something to compress.
    bodies.push_back(std::string(200 + i, 'a' + i % 26) + "tail " + std::to_string(i));
    db->AddItem(bodies.back(), "DA3Message_" + std::to_string(i));
  }
  int navigations = 0;
  db->OnNavigate = [&] { ++navigations; };
  std::vector<int> kinds;
  db->ProgressUpdate = [&](int, int kind) { kinds.push_back(kind); };
  db->CompressFile();
  // The whole CompressFile run raises one navigation event and reports progress of kinds 5 and 3
  // among others.
  EXPECT_EQ(navigations, 1);
  EXPECT_TRUE(db->Compression());
  EXPECT_EQ(db->GetStats().compressed, 30u);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 5), kinds.end());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 3), kinds.end());
  db->ProgressUpdate = nullptr;
  db->OnNavigate = nullptr;
  db->AddItem("later", "z");
  ASSERT_TRUE(db->FindKey("z"));
  // Compression stays on after CompressFile, so items added later are stored compressed too.
  EXPECT_TRUE(db->CurrentIndex().flags & kQDBCompressed);
  db->SetFileName("");
  db->SetFileName("/mail/box.rvm");
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(db->FindKey("DA3Message_" + std::to_string(i)));
    EXPECT_EQ(db->GetItem(), bodies[i]);
  }
}

TEST(QDBRecover, MissingIndexWorkFileFailsAndChangesNothing) {
  QdbEnv env;
  env.fs.PutFile("/home/work/QDBabc123.tmp", "data");
  auto db = env.Engine();
  try {
    // The index work file's name comes from the data work file's by swapping the "QDB" prefix for
    // "QIX", giving QIXabc123.tmp here.
    db->RecoverWorkFiles("/mail/out.rvm", "/home/work/QDBabc123.tmp");
    FAIL();
  } catch (const EQDBFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not find the file /home/work/QIXabc123.tmp");
  }
  // The failed recovery creates no target and leaves the data work file where it was.
  EXPECT_FALSE(env.fs.Exists("/mail/out.rvm"));
  EXPECT_TRUE(env.fs.Exists("/home/work/QDBabc123.tmp"));
  // Nor is it offered for recovery.
  EXPECT_EQ(db->FindWorkFile(), "");
}

TEST(QDBRecover, LiveWorkFileIsNotOfferedAndLeftoverIsRecovered) {
  QdbEnv env;
  auto live = env.Engine();
  live->SetFileName("/mail/live.rvm");
  auto other = env.Engine();
  // Another engine's live work files are locked, so they are not found.
  EXPECT_EQ(other->FindWorkFile(), "");

  auto crashed = env.Engine();
  crashed->SetFileName("/mail/box.rvm");
  crashed->AddItem("saved", "a");
  crashed->FlushIndex();
  crashed->AddItem("not flushed", "b");
  crashed->Abandon();  // as if the process died
  const std::string found = other->FindWorkFile();
  ASSERT_NE(found, "");
  // Only the index flushed before the abandon is recovered, so the unflushed "b" is lost. The work
  // files go once they are merged.
  other->RecoverWorkFiles("/mail/recovered.rvm");
  EXPECT_EQ(other->FileName(), "/mail/recovered.rvm");
  EXPECT_EQ(other->Count(), 1);
  EXPECT_EQ(other->GetItem(), "saved");
  EXPECT_FALSE(env.fs.Exists(found));
}

TEST(QDBRecover, DamagedPairDoesNotReplaceTheMailbox) {
  QdbEnv env;
  env.fs.PutFile("/home/work/QDBbad000.tmp", "abc");
  // The entry for "k" claims 99 bytes at position 0, but the data work file holds only 3.
  env.fs.PutFile("/home/work/QIXbad000.tmp",
                 Le32(1) + std::string("k\0", 2) + Le32(0) + Le32(99) + Le32(0));
  env.fs.PutFile("/mail/box.rvm", Empty21());
  auto db = env.Engine();
  // The recovery fails on the bad entry before the existing mailbox is replaced.
  EXPECT_THROW(db->RecoverWorkFiles("/mail/box.rvm", "/home/work/QDBbad000.tmp"), EQDBIndexError);
  EXPECT_EQ(env.fs.GetFile("/mail/box.rvm"), Empty21());
}

TEST(QDBSaveAs, WritesACopyAndContinuesOnIt) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  db->AddItem("one", "a");
  // SaveAs extends a bare name as SetFileName does, and the engine then works on the copy.
  db->SaveAs("/mail/copy");
  EXPECT_EQ(db->FileName(), "/mail/copy.QDB");
  db->AddItem("two", "b");
  db->SetFileName("");
  auto check = env.Engine();
  check->SetFileName("/mail/copy.QDB");
  EXPECT_EQ(check->Count(), 2);
  check->SetFileName("/mail/box.rvm");
  EXPECT_EQ(check->Count(), 0);  // the old file as it was at opening
}

TEST(QDBProgress, ReportsEveryTenthAndEndsWithZero) {
  QdbEnv env;
  auto db = env.Engine();
  db->SetFileName("/mail/box.rvm");
  // 25 items with distinct keys k100 to k124, all with the same body.
  for (int i = 0; i < 25; ++i) db->AddItem("x", "k" + std::to_string(100 + i));
  std::vector<std::pair<int, int>> reports;
  db->ProgressUpdate = [&](int p, int kind) { reports.emplace_back(p, kind); };
  std::vector<std::string> keys;
  db->GetKeys(keys);
  // 25 items: every 3 items, percent = done * 10 / 3.
  std::vector<std::pair<int, int>> want;
  // Progress comes every tenth of the items: 25/10 = 3 in integer division. That gives reports at
  // 3, 6, ... 24 done, that is 10, 20, ... 80 percent, and then a closing report of 0.
  for (int done = 3; done <= 25; done += 3) want.emplace_back(done * 10 / 3, 4);
  want.emplace_back(0, 4);
  EXPECT_EQ(reports, want);
  db->ProgressUpdate = nullptr;
}

TEST(QDBLists, StringListRules) {
  TQDBStringList<int> l;
  // In a sorted, case-insensitive list, "A" orders before "b", and "a" then collides with "A".
  l.SetSorted(true);
  l.Add("b", 1);
  l.Add("A", 2);
  l.Add("c", 3);
  EXPECT_EQ(l.Key(0), "A");
  EXPECT_THROW(l.Add("a", 4), EQDBListError);
  l.SetCaseSensitive(true);
  l.Add("a", 4);
  EXPECT_EQ(l.Count(), 4u);
  l.SetCaseSensitive(false);  // "a" equals "A" again: one goes
  EXPECT_EQ(l.Count(), 3u);
  // A list made with 2 as its argument takes two entries; a third add throws the out-of-bounds
  // error.
  TQDBStringList<int> small(2);
  small.Add("x", 0);
  small.Add("y", 0);
  try {
    small.Add("z", 0);
    FAIL();
  } catch (const EQDBListError& e) {
    EXPECT_STREQ(e.what(), "The list index is out of bounds");
  }
}

TEST(QDBLists, KeyOrderIsBytesWithAsciiFolding) {
  // Bytes are compared, not numbers, so '1' < '2' decides. Case-sensitive comparison puts 'A' (65)
  // before 'a' (97).
  EXPECT_LT(QDBCompareKeys("DA3Message_10", "DA3Message_2", false), 0);
  EXPECT_EQ(QDBCompareKeys("Abc", "aBC", false), 0);
  EXPECT_LT(QDBCompareKeys("Abc", "aBC", true), 0);
  // 'z' is 122 and 0xC3 is 195; a byte above 127 keeps its value.
  EXPECT_LT(QDBCompareKeys("z", "\xc3\xa9", false), 0);  // bytes above 127 are not folded
  // '_' is 95. Folded to lower case it is below 'a' (97), but folded to upper case it would be
  // above 'A' (65).
  EXPECT_LT(QDBCompareKeys("_", "a", false), 0);         // folding goes to lower case
  // The same order as the shared ASCII comparison, on every pair of bytes.
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      const std::string a(1, static_cast<char>(i)), b(1, static_cast<char>(j));
      const int want = CompareTextAscii(a, b);
      // The shared comparison may return any sign-bearing value, so it is reduced to -1, 0 or 1.
      EXPECT_EQ(QDBCompareKeys(a + "x", b + "x", false), (want > 0) - (want < 0)) << i << " " << j;
    }
  // Long keys are compared a word at a time up to the first byte that
  // differs: every pair of bytes at places inside and across words, behind
  // a prefix that is the same or equal only when folded (the same letters
  // in the other case), and before tails that would decide otherwise.
  const std::string prefix = "DA3Message_abcXYZ_0123456789";
  std::string swapped = prefix;
  // XOR with 0x20 flips the case of each ASCII letter, making a prefix that equals the original
  // only when folded.
  for (char& c : swapped)
    if (std::isalpha(static_cast<unsigned char>(c))) c ^= 0x20;
  for (const std::string& other : {prefix, swapped})
    for (const size_t at : {0, 1, 7, 8, 9, 15, 16, 17, 23}) {
      for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
          // The tails "b" and "a" make a greater than b whenever the differing bytes compare
          // equal. A wrong result at that byte therefore cannot hide behind the tail.
          const std::string a = prefix.substr(0, at) + static_cast<char>(i) + "b" + prefix;
          const std::string b = other.substr(0, at) + static_cast<char>(j) + "a" + prefix;
          const int want = CompareTextAscii(a, b);
          const int got = QDBCompareKeys(a, b, false);
          if (got != (want > 0) - (want < 0)) {
            ADD_FAILURE() << "at " << at << ": " << i << " " << j
                          << (other == prefix ? "" : " folded");
            // Stops at the first mismatch, so one fault does not report for every remaining pair.
            return;
          }
        }
    }
}

TEST(QDBStreams, KeysAndIntegersRoundTrip) {
  platform::MemFileSystem fs;
  {
    auto f = fs.Open("/s", platform::OpenMode::kCreate);
    TBFStream w(f.get());
    w.WriteInt(-5);
    w.WriteKey("key");
    // A 300-byte key is longer than a stored key can be: it reads back cut to 255 bytes.
    w.WriteKey(std::string(300, 'k'));
    w.Flush();
  }
  auto f = fs.Open("/s", platform::OpenMode::kRead);
  TBFStream r(f.get());
  int32_t v;
  std::string k;
  ASSERT_TRUE(r.ReadInt(&v));
  EXPECT_EQ(v, -5);
  ASSERT_TRUE(r.ReadKey(&k));
  EXPECT_EQ(k, "key");
  ASSERT_TRUE(r.ReadKey(&k));
  EXPECT_EQ(k, std::string(255, 'k'));
  // Three values were written, so a fourth read finds the end and returns false.
  EXPECT_FALSE(r.ReadInt(&v));
}

}  // namespace
}  // namespace rp
