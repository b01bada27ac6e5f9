/*
 * Checks the shell helpers against fixed expectations: ReplaceAll over a table, the settings files
 * in an in-memory file system, command-line parsing and the mailto link parser. Settings tests
 * write their ini files before calling OpenSettingsFiles, and call ResolveLocations before reading
 * any folder field or calling LoadContactGroups. The command-line and mailto tests need no fixture
 * and compare only the returned request.
 */
#include <gtest/gtest.h>

#include "platform/MemFileSystem.h"
#include "shell/unitParamStrSupport.h"
#include "shell/unitUtils.h"

namespace rp {
namespace {

// One row of the ReplaceAll table; name becomes the instance's test name, so it may hold only
// letters, digits and underscores.
struct ReplaceCase {
  const char* name;
  const char* text;
  const char* pattern;
  const char* replacement;
  const char* expected;
};

// The scan resumes after each inserted replacement: in ab with a to aa the result is aab, not an
// endless loop, and in aab with ab to b the match at index 1 gives a plus b, and that new ab is
// not matched again.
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

// Each instance is named after its row, such as Cases/ReplaceAllTest.Replaces/ToEmpty.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTest, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The home folder's own name holds $APPDIR, so a second expansion inside the inserted home path
// would show in the results.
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
  // The home folder is stored with a trailing slash added.
  EXPECT_EQ(s->HomeFolder, home);
  ResolveLocations(*s);
  // $APPDIR stands for the home path without its trailing slash: $APPDIR$APPDIR/ gives that path
  // twice and then one slash.
  EXPECT_EQ(s->MailFolder, "/home/My $APPDIR Client/Mail/");
  EXPECT_EQ(s->AttachmentsFolder, "/home/My $APPDIR Client/home/My $APPDIR Client/");
  // The macro match is case-sensitive, and a value without it is kept unchanged.
  EXPECT_EQ(s->SignaturesFolder, "$appdir/S/");
  EXPECT_EQ(s->ContactsFolder, "/abs/C/");
}

TEST_F(SettingsTest, FetchedIdsLoadAndAreSavedWithCrLf) {
  auto s = OpenSettingsFiles(fs, "/home");
  EXPECT_TRUE(s->FetchedUIDList.empty());
  s->FetchedUIDList = {"uid-1", "uid-2"};
  // Closing writes the ids one per line, each ended by CR LF; opening again reads them back in the
  // same order.
  CloseSettingsFiles(*s);
  EXPECT_EQ(fs.GetFile("/home/popUIDL.dat"), "uid-1\r\nuid-2\r\n");
  auto again = OpenSettingsFiles(fs, "/home");
  EXPECT_EQ(again->FetchedUIDList, (std::vector<std::string>{"uid-1", "uid-2"}));
}

TEST_F(SettingsTest, RenameSectionRenamesTheFirstMatchOnly) {
  fs.PutFile("/home/DA3_Accounts.ini",
             "[Work]\r\nEmail=a@b\r\n[Home]\r\nEmail=c@d\r\n[work]\r\nX=1\r\n");
  auto s = OpenSettingsFiles(fs, "/home");
  // Section names match in any case, so WORK finds [Work]; only that first match is renamed, the
  // later [work] is kept, and the file on disk changes at once.
  RenameSection(*s->AccountsFile, "WORK", "Office");
  EXPECT_EQ(s->AccountsFile->ReadString("Office", "Email"), "a@b");
  EXPECT_EQ(fs.GetFile("/home/DA3_Accounts.ini"),
            "[Office]\r\nEmail=a@b\r\n[Home]\r\nEmail=c@d\r\n[work]\r\nX=1\r\n");
  // An unknown name changes nothing, and the section order stays as in the file.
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
  // Only files in the resolved Contacts folder with an mcg extension in any case count, named
  // without it; the order is not fixed, hence the sort.
  LoadContactGroups(*s);
  std::vector<std::string> groups = s->ContactGroups;
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::string>{"Friends", "Work"}));
}

TEST(CommandLine, OptionsAndRequests) {
  auto cl =
      ParseCommandLine({"-FORCEHOMEDIR", "/data/rp", "-newmail", "mailto:someone?Subject=Hello"});
  // Option names match in any case, and the folder gets a trailing slash.
  EXPECT_EQ(*cl.HomeFolder, "/data/rp/");
  ASSERT_TRUE(cl.PendingRequest);
  EXPECT_EQ(cl.PendingRequest->MailTo, "someone");
  EXPECT_EQ(cl.PendingRequest->Subject, "Hello");
  // The expected focus is 4 here, where a subject is given, and 3 in the plain case below, which
  // has none.
  EXPECT_EQ(cl.PendingRequest->FocusField, 4);

  auto plain = ParseCommandLine({"-NewMail", "mailto:a@b"});
  EXPECT_EQ(plain.PendingRequest->MailTo, "a@b");
  EXPECT_EQ(plain.PendingRequest->FocusField, 3);

  // Something that is not a mail link makes no request and leaves an
  // earlier one in place.
  auto odd = ParseCommandLine({"-NewMail", "xxxxxxxa@b"});
  EXPECT_FALSE(odd.PendingRequest);
  // A request made by an earlier file argument survives the later link that is not a mail link.
  auto kept = ParseCommandLine({"/tmp/Keep.pdf", "-NewMail", "http://a@b"});
  EXPECT_EQ(kept.PendingRequest->AttachFile, "/tmp/Keep.pdf");

  // Of several file arguments the last one is kept.
  auto files = ParseCommandLine({"/tmp/One.pdf", "/tmp/Two.PDF"});
  EXPECT_EQ(files.PendingRequest->AttachFile, "/tmp/Two.PDF");
  EXPECT_EQ(files.PendingRequest->FocusField, 0);

  // An option missing its value sets neither field.
  auto dangling = ParseCommandLine({"-ForceHomeDir"});
  EXPECT_FALSE(dangling.HomeFolder);
  EXPECT_FALSE(dangling.PendingRequest);
}

TEST(CommandLine, ARelativeFileIsMadeAbsoluteAgainstTheStartFolder) {
  struct Row {
    const char* arg;
    const char* start;
    const char* want;
  };
  // A relative name is joined to the start folder with or without its slash and its . and .. parts
  // are folded; an absolute name, or an empty start folder, leaves it as given.
  const Row rows[] = {
      {"Report.PDF", "/home/ann/Docs", "/home/ann/Docs/Report.PDF"},
      {"./sub/../Report.pdf", "/home/ann/", "/home/ann/Report.pdf"},
      {"/abs/Report.pdf", "/home/ann", "/abs/Report.pdf"},
      {"Report.pdf", "", "Report.pdf"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arg);
    auto cl = ParseCommandLine({r.arg}, r.start);
    ASSERT_TRUE(cl.PendingRequest);
    EXPECT_EQ(cl.PendingRequest->AttachFile, r.want);
  }
}

TEST(MailtoLink, FieldsEscapesAndHostileInput) {
  struct Row {
    const char* name;
    const char* link;
    const char* to;
    const char* cc;
    const char* bcc;
    const char* subject;
    const char* body;
    int focus;
  };
  // Escapes decode as UTF-8, with an invalid byte read as Windows-1252; a to field is appended
  // after a comma and a blank; an encoded CR or LF becomes a blank except in the body; attach
  // fields and unknown fields are dropped; a malformed escape and a plus stay literal.
  const Row rows[] = {
      {"plain address", "mailto:ann@example.org", "ann@example.org", "", "", "", "", 3},
      {"upper-case scheme", "MAILTO:ann@example.org?Subject=Hi", "ann@example.org", "", "", "Hi",
       "", 4},
      {"escapes as UTF-8", "mailto:ann@example.org?subject=Gr%C3%BC%C3%9Fe%20aus%20K%C3%B6ln",
       "ann@example.org", "", "", "Grüße aus Köln", "", 4},
      {"several recipients and a to field",
       "mailto:ann@example.org,bob@example.org?to=carol@example.org",
       "ann@example.org,bob@example.org, carol@example.org", "", "", "", "", 3},
      {"cc, bcc and a body with line breaks",
       "mailto:ann@example.org?cc=bob@example.org&bcc=eve@example.org&body=One%0D%0ATwo",
       "ann@example.org", "bob@example.org", "eve@example.org", "", "One\r\nTwo", 3},
      {"an encoded CR LF in the subject becomes blanks",
       "mailto:ann@example.org?subject=Hi%0D%0ABcc:%20all@example.org", "ann@example.org", "", "",
       "Hi  Bcc: all@example.org", "", 4},
      {"a control character in a recipient", "mailto:ann@example.org%0Aeve@example.org",
       "ann@example.org eve@example.org", "", "", "", "", 3},
      {"attach and unknown fields are ignored",
       "mailto:ann@example.org?attach=/etc/passwd&x-foo=1&attachment=%2Fetc%2Fshadow",
       "ann@example.org", "", "", "", "", 3},
      {"a broken escape stays as it is", "mailto:ann@example.org?subject=100%&body=%zz",
       "ann@example.org", "", "", "100%", "%zz", 4},
      {"no address, only a subject", "mailto:?subject=Hello", "", "", "", "Hello", "", 4},
      {"a plus stays a plus", "mailto:ann+news@example.org?subject=a+b", "ann+news@example.org", "",
       "", "a+b", "", 4},
      {"an invalid UTF-8 byte read as Windows-1252", "mailto:x@example.org?subject=caf%E9",
       "x@example.org", "", "", "café", "", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto got = ParseMailtoLink(r.link);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->MailTo, r.to);
    EXPECT_EQ(got->MailCC, r.cc);
    EXPECT_EQ(got->MailBCC, r.bcc);
    EXPECT_EQ(got->Subject, r.subject);
    EXPECT_EQ(got->Body, r.body);
    EXPECT_EQ(got->FocusField, r.focus);
    // No link can set a file to attach, and the whole link is kept as given.
    EXPECT_TRUE(got->AttachFile.empty());
    EXPECT_EQ(got->MailLink, r.link);
  }
}

TEST(MailtoLink, AnythingButTheMailtoSchemeMakesNoRequest) {
  // The scheme and its colon must begin the text: a leading blank or a bare scheme name gives no
  // request.
  for (const char* link : {"", "mailto", "xxxxxxxa@b", "http://example.org/", "ann@example.org",
                           "file:///etc/passwd", " mailto:ann@example.org"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(ParseMailtoLink(link));
  }
}

}  // namespace
}  // namespace rp
