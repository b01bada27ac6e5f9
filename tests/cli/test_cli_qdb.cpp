// ravenpost-cli qdb, run as a user's script would.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "store/QDB.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

// Each instance owns a fresh temporary folder. Run prepends "--home", home and "qdb" at call time,
// so changing home between calls, as ReadingCommandsWriteNothing does, takes effect; in is fed as
// standard input, which is where put takes the value.
struct QdbCli {
  test::TempDir dir;
  std::string home = dir.file("home");
  std::string box = dir.file("box.rvm");
  test::ProcessResult Run(std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), {"--home", home, "qdb"});
    return test::RunProcess(RP_CLI, args, in);
  }
};

TEST(CliQdb, CreatePutGetKeysInfo) {
  QdbCli c;
  ASSERT_EQ(c.Run({"create", c.box}).exit_code, 0);
  // A newly created, empty mailbox file is expected to be exactly 21 bytes, and a second create on
  // the same path fails with 1.
  EXPECT_EQ(test::ReadFileBytes(c.box).size(), 21u);
  EXPECT_EQ(c.Run({"create", c.box}).exit_code, 1);  // exists already
  EXPECT_EQ(c.Run({"put", c.box, "DA3Message_2"}, "two").exit_code, 0);
  EXPECT_EQ(c.Run({"put", c.box, "DA3Message_10", "--compress"}, std::string(5000, 'x')).exit_code,
            0);
  // The lower-case key replaces the value stored under "DA3Message_2" instead of adding an item.
  EXPECT_EQ(c.Run({"put", c.box, "da3message_2"}, "TWO").exit_code,
            0);  // replaces, keys ignore case
  auto keys = c.Run({"keys", c.box});
  // Keys keep their first spelling and come out in string order, so "DA3Message_10" sorts before
  // "DA3Message_2" ('1' < '2').
  EXPECT_EQ(keys.out, "DA3Message_10\nDA3Message_2\n");
  auto get = c.Run({"get", c.box, "DA3Message_2"});
  EXPECT_EQ(get.exit_code, 0);
  EXPECT_EQ(get.out, "TWO");
  EXPECT_EQ(c.Run({"get", c.box, "DA3Message_10"}).out, std::string(5000, 'x'));
  auto missing = c.Run({"get", c.box, "nope"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(c.Run({"del", c.box, "nope"}).exit_code, 2);
  auto info = c.Run({"info", c.box});
  EXPECT_EQ(info.exit_code, 0);
  // Two items, since the replacement did not add one; only the --compress put counts as
  // compressed.
  EXPECT_NE(info.out.find("items: 2\nhidden: 0\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("compressed: 1\npassword: no\ncase-sensitive: no\n"), std::string::npos)
      << info.out;
  EXPECT_EQ(c.Run({"del", c.box, "DA3Message_10"}).exit_code, 0);
  EXPECT_EQ(c.Run({"pack", c.box}).exit_code, 0);
  info = c.Run({"info", c.box});
  // After the delete and pack, data-bytes 3 is the length of "TWO" alone: packing drops the space
  // of the deleted item and the replaced value.
  EXPECT_NE(info.out.find("items: 1\nhidden: 0\ndata-bytes: 3\nunused-bytes: 0\n"),
            std::string::npos)
      << info.out;
}

TEST(CliQdb, ReadingCommandsWriteNothing) {
  QdbCli c;
  ASSERT_EQ(c.Run({"put", c.box, "k"}, "v").exit_code, 0);
  const std::string before = test::ReadFileBytes(c.box);
  test::TempDir other_home;
  // A home that does not exist yet lets the check below prove that none of the reading commands
  // made a work folder or lock.
  c.home = other_home.path() + "/fresh";
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"keys", c.box},
                                             {"info", c.box},
                                             {"get", c.box, "k"},
                                             {"export", c.box, c.dir.file("out")}}) {
    EXPECT_EQ(c.Run(args).exit_code, 0) << args[0];
  }
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(c.home));  // no work folder, no lock
  EXPECT_EQ(test::ReadFileBytes(c.box), before);
  EXPECT_EQ(test::ReadFileBytes(c.dir.file("out/k")), "v");
}

TEST(CliQdb, ExportSkipsKeysThatAreNotPlainFileNames) {
  QdbCli c;
  // Every one of these keys is accepted by put, including the empty one and those holding '.',
  // '..' or a slash.
  for (const char* key : {"../escape", "", ".", "..", "a/b", "fine"})
    ASSERT_EQ(c.Run({"put", c.box, key}, "data").exit_code, 0) << key;
  auto r = c.Run({"export", c.box, c.dir.file("out")});
  // Export exits 1 when it skips keys but still writes the plain ones, as the listing of "out"
  // shows.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("'../escape'"), std::string::npos) << r.err;
  auto listing = platform::DefaultFileSystem().ListDirectory(c.dir.file("out"));
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].name, "fine");
  // "../escape" would have landed beside "out"; nothing must exist there.
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(c.dir.file("escape")));
}

TEST(CliQdb, ImportPasswordAndRecover) {
  QdbCli c;
  test::WriteFileBytes(c.dir.file("pw"), "secret\n");
  test::WriteFileBytes(c.dir.file("empty"), "");
  platform::DefaultFileSystem().CreateDirectory(c.dir.file("in"));
  test::WriteFileBytes(c.dir.file("in/one"), "1");
  test::WriteFileBytes(c.dir.file("in/two"), "22");
  ASSERT_EQ(c.Run({"import", c.box, c.dir.file("in"), "--compress"}).exit_code, 0);
  ASSERT_EQ(c.Run({"passwd", c.box, "--new-password-file", c.dir.file("pw")}).exit_code, 0);
  auto denied = c.Run({"keys", c.box});
  EXPECT_EQ(denied.exit_code, 1);
  EXPECT_NE(denied.err.find("The password you have provided is invalid"), std::string::npos);
  auto keys = c.Run({"keys", c.box, "--password-file", c.dir.file("pw")});
  EXPECT_EQ(keys.out, "one\ntwo\n");
  EXPECT_NE(c.Run({"info", c.box, "--password-file", c.dir.file("pw")}).out.find("password: yes"),
            std::string::npos);
  // Setting an empty new password removes the password, so the get below needs no password file.
  ASSERT_EQ(c.Run({"passwd", c.box, "--password-file", c.dir.file("pw"), "--new-password-file",
                   c.dir.file("empty")})
                .exit_code,
            0);
  EXPECT_EQ(c.Run({"get", c.box, "two"}).out, "22");
  // Recovery only into a new file.
  EXPECT_EQ(c.Run({"recover", c.box, c.dir.file("QDBnone.tmp")}).exit_code, 1);
  EXPECT_EQ(c.Run({"recover", c.dir.file("new.rvm"), c.dir.file("QDBnone.tmp")}).exit_code, 1);
}

TEST(CliQdb, RecoverWritesTheMailboxLeftInWorkFiles) {
  QdbCli c;
  std::string work;
  {
    TQDB db(platform::DefaultFileSystem(),
            platform::WorkFolder(platform::WithTrailingSlash(c.home)));
    db.SetFileName(c.box);
    db.AddItem("kept", "DA3Message_1");
    // Only the flushed item is meant to survive: the second item is added after the last
    // FlushIndex, and recover later yields just DA3Message_1.
    db.FlushIndex();
    db.AddItem("never flushed", "DA3Message_2");
    work = db.DataWorkFile();
    db.Abandon();  // as a crash would leave it
  }
  const std::string out = c.dir.file("recovered.rvm");
  auto r = c.Run({"recover", out, work});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(c.Run({"keys", out}).out, "DA3Message_1\n");
  EXPECT_EQ(c.Run({"get", out, "DA3Message_1"}).out, "kept");
  // A successful recover removes the work file it took in.
  EXPECT_FALSE(platform::DefaultFileSystem().Exists(work));
}

}  // namespace
}  // namespace rp
