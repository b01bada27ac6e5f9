// The fast paths of the file-system seam: a whole-file view and a batch sync.
// Every file system answers them; the kernel's takes its shortcuts (a mapping,
// one syncfs), the others the way that works through their ordinary calls.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/FileSystem.h"
#include "platform/MemFileSystem.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

TEST(FastPaths, KernelFileViewShowsTheFileAndLaterWritesWithinIt) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  const std::string path = dir.file("data");
  platform::AtomicWriteFile(fs, path, "header and body");
  auto view = fs.ViewFile(path);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Bytes(), "header and body");
  fs.Open(path, platform::OpenMode::kReadWrite)->WriteAt(0, "HEADER", 6);
  EXPECT_EQ(view->Bytes(), "HEADER and body");  // a shared mapping
}

TEST(FastPaths, ViewOfAnOpenFileShowsThatFileWhenItsPathNamesAnotherOne) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  const std::string path = dir.file("data");
  platform::AtomicWriteFile(fs, path, "the file opened");
  auto f = fs.Open(path, platform::OpenMode::kRead);
  platform::AtomicWriteFile(fs, path, "the file put in its place");
  auto view = f->View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Bytes(), "the file opened");
}

TEST(FastPaths, AGuardedReadOfAViewPastTheEndOfAFileCutShortStopsTheReadNotTheProcess) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  const std::string path = dir.file("data");
  platform::AtomicWriteFile(fs, path, std::string(3 * 65536, 'x'));
  auto view = fs.Open(path, platform::OpenMode::kRead)->View();
  ASSERT_NE(view, nullptr);
  fs.Open(path, platform::OpenMode::kReadWrite)->Truncate(100);
  const std::string_view bytes = view->Bytes();
  volatile char got = 0;
  volatile bool finished = false;
  // Past the new end: SIGBUS, which stops the read.
  EXPECT_FALSE(view->ReadGuarded([&] {
    got = bytes[2 * 65536];
    finished = true;
  }));
  EXPECT_FALSE(finished);
  // The same thread reads on; within the new end all is well.
  EXPECT_TRUE(view->ReadGuarded([&] { got = bytes[10]; }));
  EXPECT_EQ(got, 'x');
  EXPECT_FALSE(view->ReadGuarded([&] { got = bytes[65536]; }));
  // What read throws passes through.
  EXPECT_THROW(view->ReadGuarded([] { throw std::runtime_error("read failed"); }),
               std::runtime_error);
  // Released pages are read again from the file.
  view->Release(0, bytes.size());
  EXPECT_TRUE(view->ReadGuarded([&] { got = bytes[20]; }));
  EXPECT_EQ(got, 'x');
}

TEST(FastPaths, NoViewOfAMissingOrEmptyFile) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  EXPECT_EQ(fs.ViewFile(dir.file("missing")), nullptr);
  platform::AtomicWriteFile(fs, dir.file("empty"), "");
  EXPECT_EQ(fs.ViewFile(dir.file("empty")), nullptr);
}

TEST(FastPaths, InMemoryFilesAreReadPieceByPiece) {
  platform::MemFileSystem fs;
  fs.PutFile("/a", "bytes");
  EXPECT_EQ(fs.ViewFile("/a"), nullptr);
}

TEST(FastPaths, BatchSyncOfInMemoryFilesSyncsEachFileThenEachFolder) {
  platform::MemFileSystem fs;
  platform::CreateDirectories(fs, "/m/sub");
  fs.Open("/m/a", platform::OpenMode::kCreate)->WriteAt(0, "a", 1);
  fs.Open("/m/b", platform::OpenMode::kCreate)->WriteAt(0, "b", 1);
  fs.Open("/m/sub/c", platform::OpenMode::kCreate)->WriteAt(0, "c", 1);
  const long before = fs.SyncPoints();
  platform::SyncFiles(fs, {"/m/a", "/m/b", "/m/sub/c"});
  EXPECT_EQ(fs.SyncPoints() - before, 3 + 2);  // three files, two folders
  fs.Crash();
  EXPECT_EQ(fs.GetFile("/m/sub/c"), "c");
}

TEST(FastPaths, BatchSyncOnTheKernelsFileSystemKeepsTheFiles) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::DefaultFileSystem();
  fs.Open(dir.file("x"), platform::OpenMode::kCreate)->WriteAt(0, "x", 1);
  platform::SyncFiles(fs, {dir.file("x")});
  EXPECT_EQ(platform::ReadFile(fs, dir.file("x")), "x");
  EXPECT_THROW(platform::SyncFiles(fs, {dir.file("gone")}), platform::IoError);
}

}  // namespace
}  // namespace rp
