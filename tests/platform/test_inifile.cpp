/*
 * Tests how IniFile reads and writes its settings dialect over an in-memory file system. Two
 * tables drive parameterized tests: string reads from given file text, and integer parsing of a
 * single value. GoogleTest names each instance after the row's name. The other tests check several
 * things: each write reaches the file at once with CRLF line ends, unknown lines and section order
 * survive edits, a BatchUpdate writes once at its end, and a write that runs out of space leaves
 * the old file whole.
 */
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "platform/MemFileSystem.h"

namespace rp::platform {
namespace {

// One read: the file text, the section and key to look up, and the expected result.
struct ReadCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;  // ReadString with default "DEF"
};

// The rows cover case-insensitive names and blanks trimmed unless quoted; a lone opening quote is
// kept as text. They also cover LF and CR line ends, first-wins duplicates across keys and across
// same-named sections, and a ';' line that defines no key.
const ReadCase kReadCases[] = {
    {"MissingKeyGivesDefault", "[S]\r\nA=1\r\n", "S", "B", "DEF"},
    {"MissingSectionGivesDefault", "[S]\r\nA=1\r\n", "T", "A", "DEF"},
    {"SectionNameIgnoresCase", "[Options]\r\nA=1\r\n", "OPTIONS", "A", "1"},
    {"KeyNameIgnoresCase", "[S]\r\nTrashPrompt=0\r\n", "S", "trashprompt", "0"},
    {"BlanksAroundValueAreTrimmed", "[S]\r\nA =  x y  \r\n", "S", "A", "x y"},
    {"QuotesKeepBlanks", "[S]\r\nQ=\"> \"\r\n", "S", "Q", "> "},
    {"LoneQuoteIsKept", "[S]\r\nQ=\"abc\r\n", "S", "Q", "\"abc"},
    {"LfLineEndsAreRead", "[S]\nA=1\nB=2\n", "S", "B", "2"},
    {"CrLineEndsAreRead", "[S]\rA=1\rB=2\r", "S", "B", "2"},
    {"FirstOfDuplicateKeysWins", "[S]\r\nA=1\r\nA=2\r\n", "S", "A", "1"},
    {"FirstOfDuplicateSectionsWins", "[S]\r\nA=1\r\n[s]\r\nA=2\r\n", "S", "A", "1"},
    {"EqualsInValueIsKept", "[S]\r\nA=b=c\r\n", "S", "A", "b=c"},
    {"CommentLineIsNoKey", "[S]\r\n;A=1\r\n", "S", ";A", "DEF"},
    {"EmptyValueIsEmpty", "[S]\r\nA=\r\n", "S", "A", ""},
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsAsTheDialectSays) {
  MemFileSystem fs;
  fs.PutFile("/h.ini", GetParam().file);
  IniFile ini(fs, "/h.ini");
  EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "DEF"), GetParam().expected);
}

// The lambda turns the row's name into the instance name, for example
// Cases/IniRead.ReadsAsTheDialectSays/QuotesKeepBlanks.
INSTANTIATE_TEST_SUITE_P(Cases, IniRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct IntCase {
  const char* name;
  const char* value;
  int expected;  // default 7
};

// Decimal, 0x/0X and $ hex are accepted. A bare "0x", trailing text, an empty value, a word, or
// "99999999999" (beyond a 32-bit int) all give the default 7. "$FFFFFFFF" is all one bits, read as
// -1.
const IntCase kIntCases[] = {
    {"Decimal", "42", 42},
    {"Negative", "-5", -5},
    {"HexWith0x", "0x1F", 31},
    {"HexWithUpper0X", "0XfF", 255},
    {"HexWithDollar", "$10", 16},
    {"BareZeroXIsNotHex", "0x", 7},
    {"TrailingTextGivesDefault", "12abc", 7},
    {"EmptyGivesDefault", "", 7},
    {"WordGivesDefault", "yes", 7},
    {"TooLargeGivesDefault", "99999999999", 7},
    {"DollarAllOnesIsMinusOne", "$FFFFFFFF", -1},
};

class IniInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniInt, ParsesIntegers) {
  MemFileSystem fs;
  fs.PutFile("/h.ini", std::string("[S]\r\nN=") + GetParam().value + "\r\n");
  IniFile ini(fs, "/h.ini");
  EXPECT_EQ(ini.ReadInteger("S", "N", 7), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniInt, ::testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ReadBool reads an integer: 0 is false, any other number such as 2 is true, and a non-number such
// as "x" returns the default. WriteBool stores true as "1".
TEST(IniFile, BooleansAreIntegers) {
  MemFileSystem fs;
  fs.PutFile("/h.ini", "[S]\r\nA=0\r\nB=2\r\nC=x\r\n");
  IniFile ini(fs, "/h.ini");
  EXPECT_FALSE(ini.ReadBool("S", "A", true));
  EXPECT_TRUE(ini.ReadBool("S", "B", false));
  EXPECT_TRUE(ini.ReadBool("S", "C", true));
  EXPECT_FALSE(ini.ReadBool("S", "C", false));
  ini.WriteBool("S", "D", true);
  EXPECT_EQ(ini.ReadString("S", "D"), "1");
}

// ReadString stops at 2047 of the 3000 characters, while ReadRaw returns all 3000, so the stored
// value itself is not cut.
TEST(IniFile, ValueIsCutAt2047Characters) {
  MemFileSystem fs;
  IniFile ini(fs, "/h.ini");
  ini.WriteString("S", "Long", std::string(3000, 'x'));
  EXPECT_EQ(ini.ReadString("S", "Long").size(), 2047u);
  EXPECT_EQ(ini.ReadRaw("S", "Long").size(), 3000u);
}

TEST(IniFile, WritesReachTheFileAtOnceWithCrLf) {
  MemFileSystem fs;
  fs.CreateDirectory("/home");
  IniFile ini(fs, "/home/o.ini");
  ini.WriteString("Locations", "Mail", "/m/Mail/");
  ini.WriteInteger("Options", "N", 5);
  // Sections appear in the order they were written. Reopening the file and asking for lower-case
  // "options"/"n" still finds N=5.
  EXPECT_EQ(fs.GetFile("/home/o.ini"), "[Locations]\r\nMail=/m/Mail/\r\n[Options]\r\nN=5\r\n");
  IniFile again(fs, "/home/o.ini");
  EXPECT_EQ(again.ReadInteger("options", "n", 0), 5);
}

TEST(IniFile, SectionsComeBackInFileOrderAndUnknownLinesSurvive) {
  MemFileSystem fs;
  fs.PutFile("/h.ini", "; top\r\n[B]\r\nx=1\r\n; note\r\n\r\n[A]\r\ny=2\r\n");
  IniFile ini(fs, "/h.ini");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"B", "A"}));
  ini.WriteString("B", "z", "3");
  // z=3 goes after B's last nonblank line, the "; note" comment, and before the blank line that
  // precedes [A]. The "; top" line is kept.
  EXPECT_EQ(fs.GetFile("/h.ini"), "; top\r\n[B]\r\nx=1\r\n; note\r\nz=3\r\n\r\n[A]\r\ny=2\r\n");
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  MemFileSystem fs;
  fs.PutFile("/h.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  IniFile ini(fs, "/h.ini");
  // Section and key names match regardless of case, so "a"/"X" removes x from [A], and erasing "b"
  // removes [B] with its keys.
  ini.DeleteKey("a", "X");
  ini.EraseSection("b");
  EXPECT_EQ(fs.GetFile("/h.ini"), "[A]\r\ny=2\r\n");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"y"}));
}

TEST(IniFile, LineBreaksInAValueCannotSplitTheFile) {
  MemFileSystem fs;
  IniFile ini(fs, "/h.ini");
  // Each CR and each LF in the value comes back as a blank, so the text after the break stays part
  // of A's value instead of becoming a section.
  ini.WriteString("S", "A", "one\r\n[Evil]\r\nB=2");
  IniFile again(fs, "/h.ini");
  EXPECT_FALSE(again.SectionExists("Evil"));
  EXPECT_EQ(again.ReadString("S", "A"), "one  [Evil]  B=2");
}

TEST(IniFile, RawReadKeepsEveryByteOfTheValue) {
  MemFileSystem fs;
  // ReadRaw keeps the outer blanks and the quotes. ReadString trims the blanks, then drops the
  // enclosing quotes, which leaves a.
  fs.PutFile("/h.ini", "[S]\r\nP= \"a\" \r\n");
  IniFile ini(fs, "/h.ini");
  EXPECT_EQ(ini.ReadRaw("S", "P"), " \"a\" ");
  EXPECT_EQ(ini.ReadString("S", "P"), "a");
}

TEST(IniFile, MissingOrUnreadableFileReadsEmpty) {
  MemFileSystem fs;
  // The folder does not exist, so nothing is read: the default comes back and there are no
  // sections.
  IniFile ini(fs, "/nowhere/h.ini");
  EXPECT_EQ(ini.ReadString("S", "A", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST(IniFile, BatchUpdateWritesOnceAtTheEnd) {
  MemFileSystem fs;
  IniFile ini(fs, "/h.ini");
  {
    // While batch lives, writes stay in memory and the file is not even created. Destroying batch
    // writes both keys at once.
    IniFile::BatchUpdate batch(ini);
    ini.WriteString("S", "A", "1");
    EXPECT_FALSE(fs.Exists("/h.ini"));
    ini.WriteString("S", "B", "2");
  }
  EXPECT_EQ(fs.GetFile("/h.ini"), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST(IniFile, AFailedWriteLeavesTheOldFileWhole) {
  MemFileSystem fs;
  fs.PutFile("/h.ini", "[S]\r\nA=1\r\n");
  IniFile ini(fs, "/h.ini");
  // The file is 10 bytes, so the limit is 14, and a 100-character value cannot fit. The write
  // throws IoError, and after ClearFaults the old 10 bytes are still intact.
  fs.SetSpaceLimit(fs.GetFile("/h.ini").size() + 4);
  EXPECT_THROW(ini.WriteString("S", "B", std::string(100, 'x')), IoError);
  fs.ClearFaults();
  EXPECT_EQ(fs.GetFile("/h.ini"), "[S]\r\nA=1\r\n");
}

}  // namespace
}  // namespace rp::platform
