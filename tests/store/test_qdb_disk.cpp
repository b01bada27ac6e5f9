// TQDB on the real file system: work files are locked while in use, so a
// live mailbox is never offered for recovery, and a closed file reopens.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "store/QDB.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

TEST(QDBDisk, LiveWorkFileIsLockedAndClosedMailboxReopens) {
  test::TempDir dir;
  auto& fs = platform::DefaultFileSystem();
  const std::string work = dir.file("work");
  {
    TQDB db(fs, work);
    db.SetFileName(dir.file("box.rvm"));
    db.AddItem("hello", "DA3Message_1");
    db.FlushIndex();
    EXPECT_TRUE(fs.IsLocked(db.DataWorkFile()));
    TQDB other(fs, work);
    EXPECT_EQ(other.FindWorkFile(), "");
    // The same name spelled another way is the open file: nothing happens.
    db.SetFileName(dir.path() + "/work/../box.rvm");
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.Count(), 1);
  }
  EXPECT_TRUE(fs.ListDirectory(work).empty());
  TQDB db(fs, work);
  db.SetReadOnly(true);
  db.SetFileName(dir.file("box.rvm"));
  ASSERT_TRUE(db.FindKey("da3message_1"));
  EXPECT_EQ(db.GetItem(), "hello");
}

}  // namespace
}  // namespace rp
