/*
 * Tests the scrambled storage of passwords in INI files and the salted-hash startup password, all
 * on an in-memory file system. Each IniFile is opened on a path in a MemFileSystem, and a second
 * IniFile on the same path reads the value back from the stored content, which is how the round
 * trips are checked. The startup password tests cover hashing, exact matching, the rewriting of a
 * scrambled value as a hash on the first correct check, and stored values that are absent or
 * malformed.
 */
#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "shell/unitEncryptSupport.h"

namespace rp {
namespace {

TEST(ScrambledValues, EveryByteValueSurvivesTheSettingsFile) {
  platform::MemFileSystem fs;
  // Each entry is awkward for an INI line: empty, only blanks, blanks at both ends, quotes, = and
  // ;, a percent escape, CR LF, and a lone NUL byte.
  std::vector<std::string> passwords = {"",    " ",    "  lead and trail  ", "\"quoted\"", "a=b;c",
                                        "%41", "\r\n", std::string(1, '\0')};
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Three 255-byte strings between them cover every byte value: 0 to 254, 1 to 255, and 255 down
  // to 1.
  passwords.push_back(all.substr(0, 255));
  passwords.push_back(all.substr(1));
  std::string reversed(all.rbegin(), all.rend());
  passwords.push_back(reversed.substr(0, 255));
  for (size_t i = 0; i < passwords.size(); ++i) {
    {
      platform::IniFile ini(fs, "/a.ini");
      WriteScrambled(ini, "Acc", "Password", passwords[i]);
    }
    platform::IniFile again(fs, "/a.ini");  // read back from the bytes on disk
    EXPECT_EQ(ReadScrambled(again, "Acc", "Password"), passwords[i]) << "password #" << i;
    // A single section after the write shows that no stored byte broke the value onto a line of
    // its own.
    EXPECT_EQ(again.ReadSections().size(), 1u);
  }
}

TEST(ScrambledValues, StoredFormHidesThePasswordAndEmptyStaysEmpty) {
  EXPECT_EQ(EncodeScrambledValue(""), "");
  EXPECT_NE(EncodeScrambledValue("secret"), "secret");
  EXPECT_EQ(ScrambleBytes(ScrambleBytes("secret", false), true), "secret");
  // The stored form of CR, LF, NUL and % must contain none of the first three, so the value stays
  // on one line of the file.
  for (char c : EncodeScrambledValue(std::string("\r\n\0%", 4)))
    EXPECT_FALSE(c == '\r' || c == '\n' || c == '\0');
}

TEST(StartupPassword, StoredAsASaltedHashAndCheckedExactly) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/o.ini");
  SetStartupPassword(ini, "Open Sesame", 1000);
  const std::string stored = ini.ReadRaw("Options", "StartupPwd");
  EXPECT_TRUE(IsStartupPasswordHash(stored));
  EXPECT_EQ(stored.find("Open Sesame"), std::string::npos);
  EXPECT_TRUE(CheckStartupPassword(ini, "Open Sesame"));
  EXPECT_FALSE(CheckStartupPassword(ini, "open sesame"));
  EXPECT_FALSE(CheckStartupPassword(ini, ""));
  SetStartupPassword(ini, "Open Sesame", 1000);
  // Setting the same password twice must give a different stored value.
  EXPECT_NE(ini.ReadRaw("Options", "StartupPwd"), stored);  // fresh salt
}

TEST(StartupPassword, AScrambledValueIsAcceptedOnceAndRewrittenAsAHash) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/o.ini");
  WriteScrambled(ini, "Options", "StartupPwd", "old");
  EXPECT_FALSE(IsStartupPasswordHash(ini.ReadRaw("Options", "StartupPwd")));
  EXPECT_FALSE(CheckStartupPassword(ini, "wrong"));
  // A wrong attempt leaves the scrambled value in place. Only the right password below turns it
  // into a hash, and the check after that passes against the hash.
  EXPECT_FALSE(IsStartupPasswordHash(ini.ReadRaw("Options", "StartupPwd")));
  EXPECT_TRUE(CheckStartupPassword(ini, "old"));
  EXPECT_TRUE(IsStartupPasswordHash(ini.ReadRaw("Options", "StartupPwd")));
  EXPECT_TRUE(CheckStartupPassword(ini, "old"));
}

TEST(StartupPassword, NoStoredPasswordMatchesNothing) {
  platform::MemFileSystem fs;
  platform::IniFile ini(fs, "/o.ini");
  EXPECT_FALSE(CheckStartupPassword(ini, "anything"));
  // A stored value that starts with the PBKDF2 marker but has no valid hash after it matches no
  // password either.
  ini.WriteRaw("Options", "StartupPwd", "%PBKDF2-SHA256%garbage");
  EXPECT_FALSE(CheckStartupPassword(ini, "anything"));
}

}  // namespace
}  // namespace rp
