/*
 * Checks cSessionLog and cProtocolLog over an in-memory file system: where the log file lives,
 * when opening starts it afresh, how opens and closes are counted so one handle serves several
 * users, and that protocol traffic gets direction prefixes with secrets masked. The fixture makes
 * /home and a fresh log for each test, and Text reads the whole file back. Last, cRemoteAccess is
 * shown to be unavailable, so hanging up does nothing even when the option asks for it.
 */
#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "shell/unitOptions.h"
#include "transport/unitLoggingSupport.h"
#include "transport/unitRasSupport.h"

namespace rp {
namespace {

class LoggingTest : public ::testing::Test {
 protected:
  LoggingTest() { platform::CreateDirectories(fs, "/home"); }
  std::string Text() { return fs.GetFile(path); }

  platform::MemFileSystem fs;
  // Declared after fs and before log, so both already exist when log is built from them.
  std::string path = LogFilePath("/home/");
  cSessionLog log{fs, path};
};

TEST_F(LoggingTest, LivesInTheHomeFolder) {
  EXPECT_EQ(path, "/home/ravenpost.log");
}

TEST_F(LoggingTest, SizeRuleStartsAfreshOnlyAboveTheLimit) {
  struct Case {
    size_t size;
    bool kept;
  } cases[] = {{102400, true}, {102401, false}, {10, true}};
  for (const auto& c : cases) {
    // Each row writes its own file before opening, so no row depends on what the previous row
    // left.
    fs.PutFile(path, std::string(c.size, 'x'));
    log.OpenLog();
    log.WriteLog("new");
    log.CloseLog();
    // Appending "new" adds 3 bytes: a kept 102400-byte file ends at 102403, while a restarted one
    // holds just the 3.
    EXPECT_EQ(Text().size(), c.kept ? c.size + 3 : 3u) << c.size;
  }
}

TEST_F(LoggingTest, SharedHandleStaysOpenUntilTheLastUserCloses) {
  log.OpenLog();  // get-mail session
  log.OpenLog();  // send window
  // Users counts the opens not yet matched by a close; the file stays open while it is above zero.
  EXPECT_EQ(log.Users(), 2);
  log.WriteLog("a");
  log.CloseLog();
  EXPECT_TRUE(log.IsOpen());
  log.WriteLog("b");
  log.CloseLog();
  EXPECT_FALSE(log.IsOpen());
  // A write while no user holds the log is dropped, not kept for later, so "c" never reaches the
  // file.
  log.WriteLog("c");  // closed: dropped
  EXPECT_EQ(Text(), "ab");
}

TEST_F(LoggingTest, SecondOpenerStillAppliesTheSizeRule) {
  log.OpenLog();
  log.WriteLog(std::string(102401, 'y'));
  // The second open checks the size again even though the log is already open: the first user's
  // 102401 bytes are over the limit, so the file starts afresh and only "fresh" remains.
  log.OpenLog();
  log.WriteLog("fresh");
  EXPECT_EQ(Text(), "fresh");
  log.CloseLog();
  log.CloseLog();
}

TEST_F(LoggingTest, NothingIsCreatedUntilOpened) {
  log.WriteLog("x");
  // A write before any OpenLog must not create the file.
  EXPECT_FALSE(fs.Exists(path));
}

TEST_F(LoggingTest, WritesAppendUnchangedAndAFullDiskDoesNotThrow) {
  log.OpenLog();
  log.WriteLog(LogStartedText("POP3", platform::EncodeDateTime({2024, 3, 5, 14, 7, 9, 0})));
  // A one-byte space limit makes the next write fail; the log swallows the failure and the text
  // already written stays intact.
  fs.SetSpaceLimit(1);
  EXPECT_NO_THROW(log.WriteLog("lost"));
  log.CloseLog();
  EXPECT_EQ(Text(), "\r\nPOP3 LOGGING STARTED - 2024-03-05 14:07:09\r\n");
}

TEST_F(LoggingTest, ProtocolTrafficCarriesDirectionPrefixes) {
  log.OpenLog();
  cProtocolLog p(log);
  p.Outgoing("USER ann\r\n");
  p.Incoming("+OK\r\n");
  // Chunks without a line end each get their own prefix, so a prefix marks each call, not each
  // line.
  p.Incoming("chunk one");
  p.Incoming("chunk two");
  EXPECT_EQ(Text(),
            "[OUTGOING] USER ann\r\n[INCOMING] +OK\r\n[INCOMING] chunk one[INCOMING] chunk two");
}

TEST(ProtocolMasking, SecretsNeverReachTheLog) {
  platform::MemFileSystem fs;
  cSessionLog log(fs, "/x.log");
  struct Step {
    bool out;
    const char* text;
    const char* logged;
  } steps[] = {
      {true, "USER ann\r\n", "USER ann\r\n"},
      {true, "PASS hunter2\r\n", "PASS *******\r\n"},
      {true, "pass hunter2\r\n", "PASS *******\r\n"},
      {true, "APOP ann c4c9334bac560ecc979e58001b3e22fb\r\n", "APOP ann *******\r\n"},
      {true, "AUTH LOGIN\r\n", "AUTH LOGIN\r\n"},
      {false, "334 VXNlcm5hbWU6\r\n", "334 *******\r\n"},
      {true, "YW5u\r\n", "*******\r\n"},
      {false, "334 UGFzc3dvcmQ6\r\n", "334 *******\r\n"},
      {true, "aHVudGVyMg==\r\n", "*******\r\n"},
      {false, "235 2.7.0 Authentication successful\r\n", "235 2.7.0 Authentication successful\r\n"},
      {true, "MAIL FROM:<ann@example.com>\r\n", "MAIL FROM:<ann@example.com>\r\n"},
      {true, "AUTH PLAIN AGFubgBodW50ZXIy\r\n", "AUTH PLAIN *******\r\n"},
      {false, "535 5.7.8 failed\r\n", "535 5.7.8 failed\r\n"},
      {true, "AUTH PLAIN\r\n", "AUTH PLAIN\r\n"},  // POP3 SASL: challenge "+ "
      {false, "+ \r\n", "+ *******\r\n"},
      {true, "AGFubgBodW50ZXIy\r\n", "*******\r\n"},
      {false, "+OK logged in\r\n", "+OK logged in\r\n"},
      {true, "STAT\r\n", "STAT\r\n"},
  };
  // The rows are one conversation run in order through a single cProtocolLog: after "AUTH LOGIN"
  // the 334 challenges and the client's next lines are masked whole, and after a bare "AUTH PLAIN"
  // so are the "+ " challenge and the reply to it, while "STAT" after a success passes unchanged.
  // The masker therefore carries state from one step to the next, and reordering the rows changes
  // what is masked.
  cProtocolLog p(log);
  for (const auto& s : steps)
    EXPECT_EQ(s.out ? p.MaskOutgoing(s.text) : p.MaskIncoming(s.text), s.logged) << s.text;
}

TEST(RemoteAccess, IsUnavailableAndHangingUpDoesNothing) {
  platform::MemFileSystem fs;
  platform::IniFile options(fs, "/o.ini");
  options.WriteBool("Options", "HangUpAfterOp", true);
  cRemoteAccess ras;
  ras.LoadRemoteAccess(options);
  EXPECT_TRUE(ras.Loaded());
  EXPECT_FALSE(ras.Available());
  // HangUpAfterOp is on, yet nothing is hung up, because remote access is not available.
  EXPECT_FALSE(ras.HangUpIfConfigured(options));
}

}  // namespace
}  // namespace rp
