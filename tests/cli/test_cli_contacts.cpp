/*
 * Runs the command-line program's "contacts" commands, each test in its own temporary home that
 * SetUp points at a contacts folder before anything else runs. Run adds the --home prefix and the
 * "contacts" word to every call, and can aim a call at a second home. The tests cover group and
 * contact management with exit statuses, the layout of "show", an export and import round trip
 * that compares files byte for byte across two homes, and the skipping of bad cards. Each test's
 * steps rely on the state left by the steps before them.
 */
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "tests/support/RunProcess.h"
#include "tests/support/TempDir.h"

namespace rp {
namespace {

class CliContacts : public ::testing::Test {
 protected:
  // SetUp passes "config" first, so Run's rule below turns this into a top-level config command.
  // The export test compares contacts/Work.mcg under each home, which relies on this location.
  void SetUp() override { Run({"config", "set", "Locations", "Contacts", "$APPDIR/contacts/"}); }
  // Builds the command line in two steps. Example: {"config","set",...} first becomes
  // {"--home",P,"contacts","config","set",...}, then index 2 is erased to give
  // {"--home",P,"config","set",...}. Every caller passes at least one argument, so args[3] exists
  // after the insert. If where is null, the fixture's home is used.
  test::ProcessResult Run(std::vector<std::string> args, const std::string& in = "",
                          const test::TempDir* where = nullptr) {
    args.insert(args.begin(), {"--home", (where ? where : &home)->path(), "contacts"});
    if (args[3] == "config") args.erase(args.begin() + 2);
    return test::RunProcess(RP_CLI, args, in);
  }
  // gtest builds a new fixture for each test, so every test starts from an empty home.
  test::TempDir home;
};

TEST_F(CliContacts, GroupsAndContactsWithTheirExitStatuses) {
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  // The steps run in order, and later ones depend on earlier ones. "Fri/ends" is listed as
  // "Friends", so "friends" then clashes with it regardless of case. "ann smith" clashes with "Ann
  // Smith" in the same way. Bob is only in the group, so a plain "list" shows Ann alone. The
  // statuses used are 1 for a refused name, 2 for a missing group or contact, and 64 for wrong
  // usage.
  const Step steps[] = {
      {{"mkgroup", "Fri/ends"}, 0, ""},
      {{"mkgroup", "friends"}, 1, ""},
      {{"mkgroup", ".hidden"}, 1, ""},
      {{"groups"}, 0, "Friends\n"},
      {{"add", "Ann Smith", "--email", "ann@example.org"}, 0, ""},
      {{"add", "ann smith", "--email", "other@example.org"}, 1, ""},
      {{"add", "Bad]Name", "--email", "b@x"}, 1, ""},
      {{"add", "Bob", "--email", "bob@example.org", "--group", "Friends"}, 0, ""},
      {{"add", "Bob", "--email", "bob@example.org", "--group", "Nope"}, 2, ""},
      {{"add", "Bob"}, 64, ""},
      {{"list"}, 0, "Ann Smith\tann@example.org\t\n"},
      {{"list", "--group", "Friends"}, 0, "Bob\tbob@example.org\t\n"},
      {{"complete", "AN"}, 0, "ann@example.org\nAnn Smith <ann@example.org>\n"},
      {{"complete", "b"}, 0, "bob@example.org\nBob <bob@example.org>\n"},
      {{"rm", "Nobody"}, 2, ""},
      {{"rm", "Bob", "--group", "Friends"}, 0, ""},
      {{"rmgroup", "Friends"}, 0, ""},
      {{"rmgroup", "Friends"}, 2, ""},
      {{"groups"}, 0, ""},
      {{"frob"}, 64, ""},
  };
  for (const auto& s : steps) {
    auto r = Run(s.args);
    EXPECT_EQ(r.exit_code, s.code) << s.args[0] << " " << r.err;
    // Output is compared only on success. Every failure except a usage error must explain itself
    // on stderr.
    if (s.code == 0) EXPECT_EQ(r.out, s.out) << s.args[0];
    if (s.code != 0 && s.code != 64) EXPECT_FALSE(r.err.empty()) << s.args[0];
  }
}

TEST_F(CliContacts, ShowPrintsEveryKeyInOrderWithNotesOnOneLine) {
  ASSERT_EQ(Run({"add", "Ann", "--email", "ann@x"}).exit_code, 0);
  // Writes Notes straight into the contacts file, bypassing the command line, with an escape
  // sequence between "one" and "two".
  platform::IniFile ini(platform::DefaultFileSystem(), home.file("DA3_Contacts.ini"));
  ini.WriteString("Ann", "Notes", "one#13#10two");
  auto r = Run({"show", "Ann"});
  EXPECT_EQ(r.exit_code, 0);
  // The first four keys must come in this fixed order. The comparison cuts at the HomePage key, so
  // later keys can grow without changing this check.
  EXPECT_EQ(r.out.substr(0, r.out.find("HomePage")),
            "Name: Ann\nNickName: \nEmail: ann@x\nSecondaryEmail: \n");
  EXPECT_NE(r.out.find("\nShowOnContactPane: 1\n"), std::string::npos);
  const std::string last = "\nNotes: one\\ntwo\n";
  // Ensures that the substr call below has enough characters to take.
  ASSERT_GT(r.out.size(), last.size());
  // Notes is the last key, and its line break is printed as backslash-n, which keeps the note on
  // one line.
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST_F(CliContacts, ExportThenImportIntoAnEmptyHomeGivesTheSameFiles) {
  ASSERT_EQ(Run({"import", std::string(RP_TEST_DATA) + "/addressbook/vcard30-folded-escaped.vcf"})
                .exit_code,
            0);
  Run({"mkgroup", "Work"});
  // Both cards go into group Work instead of the main book.
  auto imp = Run({"import", std::string(RP_TEST_DATA) + "/addressbook/vcard40-two-cards.vcf",
                  "--group", "Work"});
  EXPECT_EQ(imp.out, "imported: 2\nskipped: 0\n");
  auto main = Run({"export"});
  // With a file argument the export goes to that file. The main export above goes to stdout.
  auto work = Run({"export", "--group", "Work", home.file("work.vcf")});
  ASSERT_EQ(main.exit_code, 0);
  ASSERT_EQ(work.exit_code, 0);
  // The export is vCard 4.0 with CRLF line ends.
  EXPECT_EQ(main.out.substr(0, 25), "BEGIN:VCARD\r\nVERSION:4.0\r");

  test::TempDir other;
  // The second home must be configured by hand, because SetUp only configures the fixture's home.
  Run({"config", "set", "Locations", "Contacts", "$APPDIR/contacts/"}, "", &other);
  Run({"mkgroup", "Work"}, "", &other);
  // "-" makes import read stdin, here the main export text.
  EXPECT_EQ(Run({"import", "-"}, main.out, &other).out, "imported: 1\nskipped: 0\n");
  EXPECT_EQ(Run({"import", home.file("work.vcf"), "--group", "Work"}, "", &other).exit_code, 0);
  EXPECT_EQ(test::ReadFileBytes(other.file("DA3_Contacts.ini")),
            test::ReadFileBytes(home.file("DA3_Contacts.ini")));
  EXPECT_EQ(test::ReadFileBytes(other.file("contacts/Work.mcg")),
            test::ReadFileBytes(home.file("contacts/Work.mcg")));

  // Again: every name is taken now.
  auto again = Run({"import", "-"}, main.out, &other);
  // Every name is already taken, so the one card is skipped and stderr names it.
  EXPECT_EQ(again.out, "imported: 0\nskipped: 1\n");
  EXPECT_NE(again.err.find("Jane Doe"), std::string::npos);
  // --replace overwrites the taken name instead of skipping it.
  EXPECT_EQ(Run({"import", "-", "--replace"}, main.out, &other).out, "imported: 1\nskipped: 0\n");
}

TEST_F(CliContacts, HostileCardsAreSkippedAndNamed) {
  auto r = Run({"import", std::string(RP_TEST_DATA) + "/addressbook/hostile.vcf"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "imported: 1\nskipped: 2\n");
  EXPECT_NE(r.err.find("not a web address"), std::string::npos);
  // The one card that was kept has the extra text inside its email field, yet the list still shows
  // it as a single tab-separated line.
  EXPECT_EQ(Run({"list"}).out, "Mallory\tmallory@example.org Bcc: victim@example.org\t\n");
}

}  // namespace
}  // namespace rp
