#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "shell/unitParamStrSupport.h"
#include "shell/unitUtils.h"

namespace rp {
namespace {

struct ReplaceCase {
  const char* name;
  const char* text;
  const char* pattern;
  const char* replacement;
  const char* expected;
};

const ReplaceCase kReplaceCases[] = {
    {"EveryOccurrence", "$APPDIR/a;$APPDIR/b", "$APPDIR", "/h", "/h/a;/h/b"},
    {"CaseSensitive", "$appdir/Mail/", "$APPDIR", "/h", "$appdir/Mail/"},
    {"ReplacementHoldingPatternIsNotSearchedAgain", "ab", "a", "aa", "aab"},
    {"ReplacementCreatingPatternIsNotSearched", "aab", "ab", "b", "ab"},
    {"EmptyPatternChangesNothing", "abc", "", "x", "abc"},
    {"NoOccurrence", "abc", "z", "x", "abc"},
    {"ToEmpty", "a-b-c", "-", "", "abc"},
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, Replaces) {
  const auto& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTest, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.CreateDirectory("/home");
    fs.CreateDirectory("/home/My $APPDIR Client");
  }
  platform::MemFileSystem fs;
};

TEST_F(SettingsTest, ResolveLocationExpandsTheMacroOnly) {
  const std::string home = "/home/My $APPDIR Client/";
  fs.PutFile(home + "DA3_Options.ini",
             "[Locations]\r\nMail=$APPDIR/Mail/\r\nAttachments=$APPDIR$APPDIR/\r\n"
             "Signatures=$appdir/S/\r\nContacts=/abs/C/\r\n");
  auto s = OpenSettingsFiles(fs, "/home/My $APPDIR Client");
  EXPECT_EQ(s->HomeFolder, home);
  ResolveLocations(*s);
  EXPECT_EQ(s->MailFolder, "/home/My $APPDIR Client/Mail/");
  EXPECT_EQ(s->AttachmentsFolder, "/home/My $APPDIR Client/home/My $APPDIR Client/");
  EXPECT_EQ(s->SignaturesFolder, "$appdir/S/");
  EXPECT_EQ(s->ContactsFolder, "/abs/C/");
}

TEST_F(SettingsTest, FetchedIdsLoadAndAreSavedWithCrLf) {
  auto s = OpenSettingsFiles(fs, "/home");
  EXPECT_TRUE(s->FetchedUIDList.empty());
  s->FetchedUIDList = {"uid-1", "uid-2"};
  CloseSettingsFiles(*s);
  EXPECT_EQ(fs.GetFile("/home/popUIDL.dat"), "uid-1\r\nuid-2\r\n");
  auto again = OpenSettingsFiles(fs, "/home");
  EXPECT_EQ(again->FetchedUIDList, (std::vector<std::string>{"uid-1", "uid-2"}));
}

TEST_F(SettingsTest, RenameSectionRenamesTheFirstMatchOnly) {
  fs.PutFile("/home/DA3_Accounts.ini",
             "[Work]\r\nEmail=a@b\r\n[Home]\r\nEmail=c@d\r\n[work]\r\nX=1\r\n");
  auto s = OpenSettingsFiles(fs, "/home");
  RenameSection(*s->AccountsFile, "WORK", "Office");
  EXPECT_EQ(s->AccountsFile->ReadString("Office", "Email"), "a@b");
  EXPECT_EQ(fs.GetFile("/home/DA3_Accounts.ini"),
            "[Office]\r\nEmail=a@b\r\n[Home]\r\nEmail=c@d\r\n[work]\r\nX=1\r\n");
  RenameSection(*s->AccountsFile, "Nobody", "X");
  EXPECT_EQ(s->AccountsFile->ReadSections(), (std::vector<std::string>{"Office", "Home", "work"}));
}

TEST_F(SettingsTest, ContactGroupsAreTheMcgFiles) {
  fs.CreateDirectory("/home/C");
  fs.PutFile("/home/C/Friends.mcg", "");
  fs.PutFile("/home/C/Work.MCG", "");
  fs.PutFile("/home/C/notes.txt", "");
  fs.PutFile("/home/DA3_Options.ini", "[Locations]\r\nContacts=/home/C/\r\n");
  auto s = OpenSettingsFiles(fs, "/home");
  ResolveLocations(*s);
  LoadContactGroups(*s);
  std::vector<std::string> groups = s->ContactGroups;
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"Friends", "Work"}));
}

TEST(CommandLine, OptionsAndRequests) {
  auto cl =
      ParseCommandLine({"-FORCEHOMEDIR", "/data/rp", "-newmail", "mailto:someone?Subject=Hello"});
  EXPECT_EQ(*cl.HomeFolder, "/data/rp/");
  ASSERT_TRUE(cl.PendingRequest);
  EXPECT_EQ(cl.PendingRequest->MailTo, "someone");
  EXPECT_EQ(cl.PendingRequest->Subject, "Hello");
  EXPECT_EQ(cl.PendingRequest->FocusField, 4);

  auto plain = ParseCommandLine({"-NewMail", "mailto:a@b"});
  EXPECT_EQ(plain.PendingRequest->MailTo, "a@b");
  EXPECT_EQ(plain.PendingRequest->FocusField, 3);

  auto odd = ParseCommandLine({"-NewMail", "xxxxxxxa@b"});
  EXPECT_EQ(odd.PendingRequest->MailTo, "a@b");  // first seven characters dropped regardless

  auto files = ParseCommandLine({"/tmp/One.pdf", "/tmp/Two.PDF"});
  EXPECT_EQ(files.PendingRequest->AttachFile, "/tmp/Two.PDF");
  EXPECT_EQ(files.PendingRequest->FocusField, 0);

  auto dangling = ParseCommandLine({"-ForceHomeDir"});
  EXPECT_FALSE(dangling.HomeFolder);
  EXPECT_FALSE(dangling.PendingRequest);
}

}  // namespace
}  // namespace rp
