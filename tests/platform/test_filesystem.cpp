/*
 * Tests the file-system layer on two implementations: the in-memory MemFileSystem and the kernel's
 * DefaultFileSystem inside a TempDir. MemFileSystem tracks what was synced, so Crash can drop
 * unsynced data and CrashAtSync can stop an operation at a numbered sync. AtomicWriteFile is
 * crashed at each of its sync points in turn. Locking, temp-file names, absolute paths and ranged
 * copies are checked on one or both file systems. Clock's day counts and date formatting are
 * checked against the calendar and against snprintf.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/HomeLock.h"
#include "platform/MemFileSystem.h"
#include "tests/support/TempDir.h"

namespace rp::platform {
namespace {

TEST(MemFileSystem, CrashDropsWhatWasNotSynced) {
  MemFileSystem fs;
  fs.CreateDirectory("/d");
  auto f = fs.Open("/d/a", OpenMode::kCreate);
  f->WriteAt(0, "hello", 5);
  f->Sync();
  // Syncing a file's data does not make its name durable; SyncDirectory does. So "/d/a" keeps
  // "hello" but loses the later " world", and "/d/b" disappears because its folder was never
  // synced after it was created.
  fs.SyncDirectory("/d");
  f->WriteAt(5, " world", 6);
  auto g = fs.Open("/d/b", OpenMode::kCreate);
  g->WriteAt(0, "x", 1);
  g->Sync();  // data synced, but its name never was
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/d/a"), "hello");
  EXPECT_FALSE(fs.Exists("/d/b"));
  // Handles opened before Crash throw IoError on any later use.
  EXPECT_THROW(f->Size(), IoError);  // handles of the dead process are gone
}

TEST(MemFileSystem, CrashAtSyncStopsTheOperationThere) {
  MemFileSystem fs;
  // With CrashAtSync(2), the first sync passes and the second throws SimulatedCrash. SyncPoints
  // counts both, including the one that crashed.
  fs.CrashAtSync(2);
  auto f = fs.Open("/a", OpenMode::kCreate);
  f->Sync();
  EXPECT_THROW(f->Sync(), SimulatedCrash);
  EXPECT_EQ(fs.SyncPoints(), 2);
}

TEST(AtomicWriteFile, OldContentSurvivesACrashAtEverySyncPoint) {
  // Each round crashes AtomicWriteFile at sync k. The loop ends at the first k past its last sync,
  // where the write completes and the new content must be in place. Every earlier round must leave
  // either the whole old content or the whole new content.
  for (long k = 1;; ++k) {
    MemFileSystem fs;
    fs.CreateDirectory("/d");
    fs.PutFile("/d/f", "old");
    fs.CrashAtSync(k);
    bool crashed = false;
    try {
      AtomicWriteFile(fs, "/d/f", "new contents");
    } catch (const SimulatedCrash&) {
      crashed = true;
    }
    // Crash runs even when the write finished, so the check sees only what was made durable, not
    // what merely sits in memory.
    fs.Crash();
    std::string got = fs.GetFile("/d/f");
    EXPECT_TRUE(got == "old" || got == "new contents") << "crash at sync " << k << ": " << got;
    if (!crashed) {
      EXPECT_EQ(got, "new contents");
      break;
    }
  }
}

TEST(PosixFileSystem, ExclusiveLockIsSeenByOthers) {
  test::TempDir dir;
  FileSystem& fs = DefaultFileSystem();
  // The first Acquire gets the lock. A second Acquire, given 100, still fails while it is held.
  // Resetting the first lock frees the file, and a new Acquire succeeds.
  auto lock = HomeLock::Acquire(fs, dir.path(), 0);
  ASSERT_TRUE(lock);
  EXPECT_TRUE(fs.IsLocked(HomeLock::LockPath(dir.path())));
  EXPECT_FALSE(HomeLock::Acquire(fs, dir.path(), 100));
  lock.reset();
  EXPECT_FALSE(fs.IsLocked(HomeLock::LockPath(dir.path())));
  EXPECT_TRUE(HomeLock::Acquire(fs, dir.path(), 0));
}

TEST(PosixFileSystem, TempFilesKeepTheirPrefixAndAtomicWriteReplaces) {
  test::TempDir dir;
  FileSystem& fs = DefaultFileSystem();
  // Afterwards, the folder must hold only this temp file and x; the two replacements of x leave no
  // extra file behind.
  auto t = fs.CreateTemp(dir.path(), "QDB", ".tmp");
  EXPECT_EQ(BaseName(t->path()).substr(0, 3), "QDB");
  EXPECT_EQ(t->path().substr(t->path().size() - 4), ".tmp");
  AtomicWriteFile(fs, dir.file("x"), "one");
  AtomicWriteFile(fs, dir.file("x"), "two");
  EXPECT_EQ(ReadFile(fs, dir.file("x")), "two");
  size_t files = fs.ListDirectory(dir.path()).size();
  EXPECT_EQ(files, 2u);  // the temp file and x: nothing left behind
}

TEST(FileSystem, AbsolutePathDropsDotStepsAndTakesRelativePathsFromItsOwnStart) {
  // The in-memory files have no working folder: a relative path starts at
  // the root. The kernel's start at the process's working folder.
  MemFileSystem mem;
  const struct {
    const char* in;
    const char* out;
  } rows[] = {{"/a/b/../c.rvm", "/a/c.rvm"},
              {"/a//./b", "/a/b"},
              {"mail/x.rvm", "/mail/x.rvm"},
              {"/", "/"}};
  // ".." removes b, "//" and "." collapse, a relative path hangs from "/", and the root stays "/".
  for (const auto& r : rows) EXPECT_EQ(mem.AbsolutePath(r.in), r.out) << r.in;
  const std::string here = DefaultFileSystem().AbsolutePath(".");
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here[0], '/');
  // A relative path resolves against the working folder: "x/../y.rvm" becomes that folder followed
  // by "y.rvm".
  EXPECT_EQ(DefaultFileSystem().AbsolutePath("x/../y.rvm"), WithTrailingSlash(here) + "y.rvm");
  EXPECT_EQ(DefaultFileSystem().AbsolutePath("/a/./b"), "/a/b");
}

TEST(FileSystem, CopyFromCopiesARangeAndRefusesAShortSource) {
  // The kernel's files copy in the kernel, the in-memory ones through a
  // buffer; both put the same bytes at the same place and report a source
  // that ends early.
  test::TempDir dir;
  MemFileSystem mem;
  mem.CreateDirectory("/d");
  std::string bytes(1500000, '\0');
  // The byte value depends on i, so a copy taken from or placed at the wrong offset shows up in
  // the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 1000);
  // The same steps run on both file systems: in "/d" in memory, and in the temp folder on the
  // kernel's.
  for (FileSystem* fs : {&DefaultFileSystem(), static_cast<FileSystem*>(&mem)}) {
    const std::string folder = fs == &mem ? "/d" : dir.path();
    auto src = fs->Open(folder + "/src", OpenMode::kCreateAlways);
    src->WriteAt(0, bytes.data(), bytes.size());
    auto dst = fs->Open(folder + "/dst", OpenMode::kCreateAlways);
    dst->WriteAt(0, "head", 4);
    // Going by the expected content, the call reads from source offset 8 and writes at destination
    // offset 4 for size-8 bytes, so "head" stays and dst is size-4 bytes long.
    dst->CopyFrom(*src, 8, 4, bytes.size() - 8);
    EXPECT_EQ(ReadFile(*fs, folder + "/dst"), "head" + bytes.substr(8));
    try {
      // This asks for size bytes starting at offset 100, which runs 100 bytes past the source's
      // end. Both file systems must throw IoError with EIO.
      dst->CopyFrom(*src, 100, 0, bytes.size());
      ADD_FAILURE() << "a short source was not reported";
    } catch (const IoError& e) {
      EXPECT_EQ(e.error(), EIO);
    }
  }
}

// Day 0 is 30 December 1899. Noon on 1 January 1900 is 2 days plus 0.5, which gives 2.5. 29
// February 2000 is day 36585.
TEST(Clock, DayCountsMatchTheCalendar) {
  EXPECT_DOUBLE_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime({1900, 1, 1, 12, 0, 0, 0}), 2.5);
  EXPECT_DOUBLE_EQ(EncodeDateTime({2000, 2, 29, 0, 0, 0, 0}), 36585.0);
  DateParts p = DecodeDateTime(EncodeDateTime({2026, 12, 13, 23, 59, 58, 0}));
  EXPECT_EQ(FormatDateTime(EncodeDateTime({2026, 12, 13, 23, 59, 58, 0})), "2026-12-13 23:59:58");
  EXPECT_EQ(p.second, 58);
  // For -1.25, the whole part -1 gives 29 December 1899, and the quarter day counts forward from
  // that midnight to 06:00.
  EXPECT_EQ(FormatDateTime(-1.25), "1899-12-29 06:00:00");
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
}

TEST(Clock, FormattedDatesAreThePrintfForm) {
  // The formatter writes its digits by hand; every value must still give
  // exactly what "%04d-%02d-%02d %02d:%02d:%02d" gives, also for years
  // outside four digits and for the ISO form.
  const TDateTime cases[] = {0.0,
                             -1.25,
                             EncodeDateTime({1, 1, 1, 0, 0, 0, 0}),
                             EncodeDateTime({9999, 12, 31, 23, 59, 59, 999}),
                             EncodeDateTime({9999, 12, 31, 23, 59, 59, 0}) + 1.0,
                             -700000.5,
                             -800000.0,
                             46000.999999999,
                             EncodeDateTime({2026, 1, 2, 3, 4, 5, 600})};
  // Each value is checked in both the plain and the ISO ('T') form. The cases include year 1, a
  // day past 31 December 9999 (a five-digit year), dates far before 1899, and a value just short
  // of a whole day. AppendDateTime must add the same text after the existing "x".
  for (TDateTime t : cases) {
    for (bool iso : {false, true}) {
      const DateParts p = DecodeDateTime(t);
      char want[64];
      std::snprintf(want, sizeof want, "%04d-%02d-%02d%c%02d:%02d:%02d", p.year, p.month, p.day,
                    iso ? 'T' : ' ', p.hour, p.minute, p.second);
      EXPECT_EQ(FormatDateTime(t, iso), want) << t;
      std::string appended = "x";
      AppendDateTime(appended, t, iso);
      EXPECT_EQ(appended, std::string("x") + want) << t;
    }
  }
}

}  // namespace
}  // namespace rp::platform
