// The contact record and its section in a group file.
#include <gtest/gtest.h>

#include "addressbook/unitCContact.h"
#include "addressbook/unitContactsSupport.h"
#include "tests/addressbook/AddressBookFixture.h"

namespace rp {
namespace {

using test::AddressBookTest;

// Every field gets a distinct non-default value, with ShowOnContactPane false and Gender 2, so a
// lost or swapped key shows up in the exact-text and round-trip checks.
cContact FullContact() {
  cContact c;
  c.Name = "Ann Example";
  c.NickName = "Annie";
  c.Email = "ann@example.org";
  c.SecondaryEmail = "ann@work.example";
  c.HomePage = "https://ann.example";
  c.ShowOnContactPane = false;
  c.HomeAddress = "1 Main St";
  c.HomeStateOrProvince = "Kent";
  c.HomeCountry = "UK";
  c.HomePhone = "111";
  c.HomeFax = "112";
  c.HomeMobile = "113";
  c.WorkCompany = "Acme";
  c.WorkAddress = "2 High St";
  c.WorkStateOrProvince = "Kent, UK";
  c.WorkPhone = "221";
  c.WorkFax = "222";
  c.workPager = "223";
  c.BirthDate = "1980-01-02";
  c.Anniversary = "2005-06-07";
  c.ICQNumber = "12345";
  c.Gender = 2;
  c.UseAccount = "Home";
  c.UseSignature = "Short";
  c.Notes = "line A\r\nline B";
  return c;
}

// WriteContact writes the name as a bracketed section header, then one key per field in a fixed
// order with CRLF line ends. Booleans are written as 0/1, and line breaks in Notes become #13#10.
// After Open() rereads the file the record must compare equal, and section and key lookups ignore
// case.
TEST_F(AddressBookTest, AllKeysAreWrittenInOrderAndReadBack) {
  const cContact c = FullContact();
  WriteContact(*s->ContactsFile, c);
  EXPECT_EQ(MainFile(),
            "[Ann Example]\r\nNickName=Annie\r\nEmail=ann@example.org\r\n"
            "SecondaryEmail=ann@work.example\r\nHomePage=https://ann.example\r\n"
            "ShowOnContactPane=0\r\nHomeAddress=1 Main St\r\nHomeStateOrProvince=Kent\r\n"
            "HomeCountry=UK\r\nHomePhone=111\r\nHomeFax=112\r\nHomeMobile=113\r\n"
            "WorkCompany=Acme\r\nWorkAddress=2 High St\r\nWorkStateOrProvince=Kent, UK\r\n"
            "WorkPhone=221\r\nWorkFax=222\r\nworkPager=223\r\nBirthDate=1980-01-02\r\n"
            "Anniversary=2005-06-07\r\nICQNumber=12345\r\nGender=2\r\nUseAccount=Home\r\n"
            "UseSignature=Short\r\nNotes=line A#13#10line B\r\n");
  Open();
  EXPECT_EQ(ReadContact(*s->ContactsFile, "Ann Example"), c);
  // Key names fold case.
  EXPECT_EQ(s->ContactsFile->ReadString("ann example", "email"), "ann@example.org");
}

// Even a record with only a name gets every key in ContactKeys, empty ones included, with
// ShowOnContactPane defaulting to 1 and Gender to 0. The size check pins the list at 24, so a new
// field also has to be counted here.
TEST_F(AddressBookTest, ANewRecordWritesEveryKeyEmpty) {
  cContact c;
  c.Name = "Bob";
  WriteContact(*s->ContactsFile, c);
  const std::string text = MainFile();
  for (const auto& key : ContactKeys())
    EXPECT_NE(text.find("\r\n" + key + "="), std::string::npos) << key;
  EXPECT_NE(text.find("ShowOnContactPane=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Gender=0\r\n"), std::string::npos);
  EXPECT_EQ(ContactKeys().size(), 24u);
}

// One Notes case: the value as typed, the exact text expected after "Notes=" in the file, and the
// value read back after a reopen.
struct FieldCase {
  const char* name;
  std::string notes_in;    // what the editor gives
  std::string stored;      // the value in the file
  std::string notes_back;  // what reads back
};

class NotesTest : public AddressBookTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(NotesTest, LineBreaksSurviveAsOneLine) {
  const auto& p = GetParam();
  cContact c;
  c.Name = "N";
  c.Notes = p.notes_in;
  WriteContact(*s->ContactsFile, c);
  EXPECT_NE(MainFile().find("Notes=" + p.stored + "\r\n"), std::string::npos) << MainFile();
  Open();
  EXPECT_EQ(ReadContact(*s->ContactsFile, "N").Notes, p.notes_back);
}

// CRLF, lone LF and lone CR are each stored as #13#10 and read back as CRLF, so Notes always
// returns CRLF breaks. A literal "#13#10" typed into the note is not escaped, so it reads back as
// a break. Leading blanks survive because the stored value is quoted, and a 3000-character note is
// kept whole, unlike one-line fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotesTest,
    ::testing::Values(FieldCase{"CrLf", "A\r\nB\r\n", "A#13#10B#13#10", "A\r\nB\r\n"},
                      FieldCase{"LoneLfOfTheEditor", "A\nB", "A#13#10B", "A\r\nB"},
                      FieldCase{"LoneCr", "A\rB", "A#13#10B", "A\r\nB"},
                      FieldCase{"LiteralMarkerReadsAsABreak", "x#13#10y", "x#13#10y", "x\r\ny"},
                      FieldCase{"LeadingBlanksKept", "  indented", "\"  indented\"", "  indented"},
                      FieldCase{"LongerThanTheSettingsCut", std::string(3000, 'n'),
                                std::string(3000, 'n'), std::string(3000, 'n')}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
  const char* name;
  std::string in;
  std::string out;
};

// This test needs no file system, so it uses plain TestWithParam instead of the fixture.
class FieldCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(FieldCutTest, OneLineFieldsAreCleanedAndCut) {
  EXPECT_EQ(CleanContactField(GetParam().in), GetParam().out);
}

// CleanContactField cuts at 255 bytes and backs off to the start of any multi-byte UTF-8 sequence
// that would cross that limit. For example, 253 bytes plus a three-byte sequence would need 256
// bytes, so the sequence is dropped, while 253 plus a two-byte sequence fits in 255 and stays. CR,
// LF, tab and other control bytes each become one space, so "\r\n" yields two.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldCutTest,
    ::testing::Values(CutCase{"Short", "abc", "abc"},
                      CutCase{"Exactly255", std::string(255, 'a'), std::string(255, 'a')},
                      CutCase{"Ascii256", std::string(256, 'a'), std::string(255, 'a')},
                      // "é" is two bytes; at bytes 254..255 it would be split, so it goes.
                      CutCase{"NeverSplitsAUtf8Character", std::string(254, 'a') + "\xC3\xA9",
                              std::string(254, 'a')},
                      CutCase{"ThreeByteCharacterAtTheEdge",
                              std::string(253, 'a') + "\xE2\x80\xA2" + "z", std::string(253, 'a')},
                      CutCase{"WholeCharacterThatFits", std::string(253, 'a') + "\xC3\xA9" + "z",
                              std::string(253, 'a') + "\xC3\xA9"},
                      CutCase{"LineBreaksAndControlsBecomeBlanks", "a\r\nb\tc\x01", "a  b c "}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading a hand-written file trims unquoted values and cuts the 300-byte nickname to 255. Gender
// falls back to 0 on non-numeric text, and a missing ShowOnContactPane counts as shown. Quotes
// around a value are stripped while its inner spaces are kept. The lowercase key "email" still
// matches.
TEST_F(AddressBookTest, HandWrittenFileReadsWithDefaultsAndCuts) {
  fs.PutFile("/home/DA3_Contacts.ini",
             "[Carol]\r\nemail=  carol@example.org  \r\nNickName=" + std::string(300, 'x') +
                 "\r\nGender=abc\r\nHomePage=\"  spaced  \"\r\n");
  Open();
  const cContact c = ReadContact(*s->ContactsFile, "Carol");
  EXPECT_EQ(c.Email, "carol@example.org");
  EXPECT_EQ(c.NickName, std::string(255, 'x'));
  EXPECT_EQ(c.Gender, 0);
  EXPECT_TRUE(c.ShowOnContactPane);  // no key: shown
  EXPECT_EQ(c.HomePage, "  spaced  ");
  EXPECT_EQ(ListContactPane(*s), std::vector<std::string>{"Carol"});
}

// A value that starts and ends with quotes, or one with a leading blank, must be written so that
// the reader strips nothing, and both come back exactly as set.
TEST_F(AddressBookTest, ValuesThatLookQuotedRoundTrip) {
  cContact c;
  c.Name = "Q";
  c.NickName = "\"quoted\"";
  c.HomeAddress = " lead";
  WriteContact(*s->ContactsFile, c);
  Open();
  const cContact back = ReadContact(*s->ContactsFile, "Q");
  EXPECT_EQ(back.NickName, "\"quoted\"");
  EXPECT_EQ(back.HomeAddress, " lead");
}

// With writes failing from the first one, WriteContact throws platform::IoError. Afterwards the
// file keeps its old bytes and the in-memory object has no Dan section, so memory is not left
// ahead of disk.
TEST_F(AddressBookTest, FailedWriteLeavesTheFileAndTheObjectAsOnDisk) {
  WriteContact(*s->ContactsFile, FullContact());
  const std::string before = MainFile();
  cContact other;
  other.Name = "Dan";
  fs.FailWritesAfter(0);
  EXPECT_THROW(WriteContact(*s->ContactsFile, other), platform::IoError);
  fs.ClearFaults();
  EXPECT_EQ(MainFile(), before);
  EXPECT_FALSE(s->ContactsFile->SectionExists("Dan"));
}

}  // namespace
}  // namespace rp
