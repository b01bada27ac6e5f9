// vCard reading as common programs write it, writing, and the round trip
// through a group file.
#include <gtest/gtest.h>

#include "addressbook/unitContactsSupport.h"
#include "addressbook/unitVCard.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tests/addressbook/AddressBookFixture.h"

namespace rp {
namespace {

using test::AddressBookTest;

// Reads a sample file under the RP_TEST_DATA directory through the real file system, not the
// fixture's.
std::string Fixture(const std::string& name) {
  return platform::ReadFile(platform::DefaultFileSystem(),
                            std::string(RP_TEST_DATA) + "/addressbook/" + name);
}

// A version 2.1 card whose name and address must arrive as UTF-8, whether quoted-printable or in
// ISO-8859-1. Its two-line note arrives with a CRLF between the lines, and typed phone entries
// fill separate home, mobile and work-fax fields.
TEST(VCardRead, Version21WithQuotedPrintableAndCharsets) {
  const auto r = ReadVCards(Fixture("vcard21-quoted-printable.vcf"));
  ASSERT_EQ(r.Contacts.size(), 1u);
  const cContact& c = r.Contacts[0];
  EXPECT_EQ(c.Name, "J\xC3\xBCrgen M\xC3\xBCller");
  EXPECT_EQ(c.HomePhone, "+49 30 1234");
  EXPECT_EQ(c.HomeMobile, "+49 170 5555");
  EXPECT_EQ(c.WorkFax, "+49 30 9999");
  EXPECT_EQ(c.Email, "juergen@example.de");
  EXPECT_EQ(c.HomeAddress,
            "Hauptstra\xC3\x9F"
            "e 5, Berlin");  // ISO-8859-1 converted
  EXPECT_EQ(c.HomeCountry, "Deutschland");
  EXPECT_EQ(c.Notes, "Erste Zeile\r\nZweite Zeile");
  EXPECT_EQ(c.WorkCompany, "Beispiel GmbH");
}

// Folded lines are joined before parsing, so the long note comes back whole. Escaped commas stay
// inside values, and typed properties send home and work email, phone, fax and pager to separate
// fields.
TEST(VCardRead, Version30FoldedWithEscapesAndGroups) {
  const auto r = ReadVCards(Fixture("vcard30-folded-escaped.vcf"));
  ASSERT_EQ(r.Contacts.size(), 1u);
  const cContact& c = r.Contacts[0];
  EXPECT_EQ(c.Name, "Jane Doe");
  EXPECT_EQ(c.NickName, "JD");
  EXPECT_EQ(c.WorkCompany, "Acme, Inc.");
  EXPECT_EQ(c.Email, "jane@home.example");
  EXPECT_EQ(c.SecondaryEmail, "jane@acme.example");
  EXPECT_EQ(c.WorkPhone, "+1 555 0100");
  EXPECT_EQ(c.HomeFax, "+1 555 0101");
  EXPECT_EQ(c.workPager, "+1 555 0102");
  EXPECT_EQ(c.WorkAddress, "1 Infinite Loop, Cupertino");
  EXPECT_EQ(c.WorkStateOrProvince, "CA, USA");
  EXPECT_EQ(c.HomePage, "https://jane.example/");
  EXPECT_EQ(c.BirthDate, "1985-04-12");
  EXPECT_EQ(c.Anniversary, "2010-06-01");
  EXPECT_EQ(c.ICQNumber, "123456");
  EXPECT_EQ(c.Notes,
            "Line one\r\nLine two with a long text that goes on and on so that the line must be "
            "folded by the writer");
}

// The first card's name must arrive with its multi-byte characters intact. Only two email fields
// exist, so a third address is dropped, and the second card in the file becomes a separate
// contact.
TEST(VCardRead, Version40WithUriPhonesAndANameFromN) {
  const auto r = ReadVCards(Fixture("vcard40-two-cards.vcf"));
  ASSERT_EQ(r.Contacts.size(), 2u);
  const cContact& c = r.Contacts[0];
  EXPECT_EQ(c.Name,
            "Ren\xC3\xA9"
            "e O\xE2\x80\x99"
            "Brien");
  EXPECT_EQ(c.Email, "renee@example.ie");
  EXPECT_EQ(c.SecondaryEmail, "renee@home.example");  // a third address has no field
  EXPECT_EQ(c.HomeMobile, "+353-87-555-0199");
  EXPECT_EQ(c.Gender, 2);
  EXPECT_EQ(c.ICQNumber, "998877");
  EXPECT_EQ(r.Contacts[1].Name, "Yuki Tanaka");
}

// The email text that mimics a header is kept, but on one line. The nickname is cut to 255 bytes
// as in group files, a file: address is dropped from HomePage, and exactly three problems must be
// reported.
TEST(VCardRead, HostileCardsAreCleanedOrSkipped) {
  const auto r = ReadVCards(Fixture("hostile.vcf"));
  // The names with a line break and a "]" are skipped; the card without its
  // END line is not taken.
  ASSERT_EQ(r.Contacts.size(), 1u);
  const cContact& c = r.Contacts[0];
  EXPECT_EQ(c.Name, "Mallory");
  EXPECT_EQ(c.Email, "mallory@example.org Bcc: victim@example.org");  // no line break
  EXPECT_EQ(c.NickName, std::string(255, 'x'));
  EXPECT_EQ(c.HomePage, "");  // a file: address is not a home page
  EXPECT_EQ(r.Problems.size(), 3u);
}

// "NOTE:" plus 69 bytes puts a three-byte UTF-8 sequence at octets 75 to 77, so a fold at 75 would
// split it. The first line therefore ends after 74 bytes, and every folded line stays within 75.
// Reading the folded text inside a minimal card must give back the note unchanged.
TEST(VCardWrite, FoldsAt75OctetsWithoutSplittingACharacter) {
  const std::string line = "NOTE:" + std::string(69, 'a') + "\xE2\x80\xA2" + std::string(80, 'b');
  const std::string folded = FoldVCardLine(line);
  // The bullet would straddle octet 75: the first line stops before it.
  EXPECT_EQ(folded.substr(0, 76), "NOTE:" + std::string(69, 'a') + "\r\n");
  for (const auto& l : SplitLines(folded)) EXPECT_LE(l.size(), 75u);
  EXPECT_EQ(ReadVCards("BEGIN:VCARD\r\nFN:x\r\n" + folded + "END:VCARD\r\n").Contacts[0].Notes,
            line.substr(5));
}

// The first contact carries commas, semicolons, quotes, a backslash, padded text, blank lines, a
// literal #13#10 and a long note, all of which vCard escaping and folding must carry. The main
// file is removed and reopened empty, then the cards are read and re-added. The new file must
// match the old one byte for byte, with no problems reported.
TEST_F(AddressBookTest, ExportThenImportGivesTheSameGroupFile) {
  cContact a;
  a.Name = "Ann, the \"first\"; one";
  a.NickName = " padded ";
  a.SecondaryEmail = "only-second@x";
  a.HomePage = "http://ann.example";
  a.ShowOnContactPane = false;
  a.HomeAddress = "1 Main St; Flat 2";
  a.HomeStateOrProvince = "Kent";
  a.HomeCountry = "UK";
  a.HomePhone = "1";
  a.HomeFax = "2";
  a.HomeMobile = "3";
  a.WorkCompany = "Acme; Ltd";
  a.WorkAddress = "2 High St";
  a.WorkStateOrProvince = "Essex, UK";
  a.WorkPhone = "4";
  a.WorkFax = "5";
  a.workPager = "6";
  a.BirthDate = "1980";
  a.Anniversary = "2000";
  a.ICQNumber = "777";
  a.Gender = 1;
  a.UseAccount = "Work";
  a.UseSignature = "Sig\\1";
  a.Notes = "x\r\n\r\ny #13#10 \xE2\x80\xA2" + std::string(300, 'n');
  AddContact(*s->ContactsFile, a);
  cContact b;
  b.Name = "Bob";
  b.Email = "bob@x";
  AddContact(*s->ContactsFile, b);
  const std::string before = MainFile();

  std::vector<cContact> all;
  for (const auto& n : ContactNames(*s->ContactsFile))
    all.push_back(ReadContact(*s->ContactsFile, n));
  const std::string card = WriteVCards(all);
  for (const auto& l : SplitLines(card)) EXPECT_LE(l.size(), 75u);

  fs.Remove("/home/DA3_Contacts.ini");
  Open();
  const auto read = ReadVCards(card);
  EXPECT_TRUE(read.Problems.empty());
  for (const auto& c : read.Contacts) AddContact(*s->ContactsFile, c);
  EXPECT_EQ(MainFile(), before);
}

}  // namespace
}  // namespace rp
