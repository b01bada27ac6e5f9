/*
 * Checks the helpers shared by the rules code: RuleMatches compares a criteria string with a
 * field's text by comparison type, RuleFieldText takes that text from a message, and
 * DescribeRuleFolder names a target mailbox path through a folder view. The match cases run as one
 * parameterized table, and each row names its own test. The folder tests use RulesFixture's file
 * system and folder view. The last test builds a cMailTree over the same files and checks that
 * cTreeRuleFolders and the fixture's view describe every node alike.
 */
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "rules/unitRulesSharedUtils.h"

namespace rp {
namespace {

// One row of the RuleMatches table: the comparison type, the criteria, the field text it is tested
// against and the expected answer; name labels the row in failure output and becomes the test's
// suffix.
struct MatchCase {
  const char* name;
  int type;
  const char* criteria;
  const char* text;
  bool matches;
};

// The rows fix the edge rules. Case folding covers ASCII letters only. An empty criteria matches
// only an empty field under kCmpIs, and never matches under kCmpContains, even against empty text.
// The type values -1 and 4, named as below and above the range, match nothing.
const MatchCase kMatchCases[] = {
    {"is equal texts", kCmpIs, "Hello", "Hello", true},
    {"is folds ascii capitals", kCmpIs, "JOHN <JOHN@EXAMPLE.COM>", "john <john@example.com>", true},
    {"is does not fold accented capitals", kCmpIs, "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", false},
    {"is does not fold latin-1 capitals", kCmpIs, "\xC9", "\xE9", false},
    {"is different texts", kCmpIs, "Hello", "Hello!", false},
    {"is empty criteria matches empty field", kCmpIs, "", "", true},
    {"is empty criteria does not match text", kCmpIs, "", "x", false},
    {"is not different texts", kCmpIsNot, "a", "b", true},
    {"is not equal except case", kCmpIsNot, "ABC", "abc", false},
    {"is not empty criteria on text", kCmpIsNot, "", "x", true},
    {"contains inside", kCmpContains, "SALE", "big sale today", true},
    {"contains absent", kCmpContains, "sale", "big deal", false},
    {"contains empty criteria never matches", kCmpContains, "", "anything", false},
    {"contains empty criteria on empty text", kCmpContains, "", "", false},
    {"does not contain absent", kCmpDoesNotContain, "sale", "big deal", true},
    {"does not contain present", kCmpDoesNotContain, "Sale", "a SALE", false},
    {"does not contain empty criteria always matches", kCmpDoesNotContain, "", "anything", true},
    {"type below range never matches", -1, "a", "a", false},
    {"type above range never matches", 4, "a", "a", false},
};

class RuleMatchesTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RuleMatchesTable, ComparesAsTheTableSays) {
  const MatchCase& c = GetParam();
  // Streaming the row name makes a failure report say which row broke.
  EXPECT_EQ(RuleMatches(c.type, c.criteria, c.text), c.matches) << c.name;
}

// The name generator turns each row's text into a test name; gtest allows only letters, digits and
// underscores, so every other character becomes '_', e.g. "is not equal except case" gives
// "is_not_equal_except_case", and row names must stay unique after that mapping.
INSTANTIATE_TEST_SUITE_P(Cases, RuleMatchesTable, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(RuleFieldText, NamesEachFieldAndJoinsTheBodyWithCrLf) {
  cDA3Message m;
  m.From = "Ann <ann@example.com>";
  m.Subject = "subj";
  m.SendTo = "to@example.com";
  m.Sender = "sender@example.com";
  m.CC = "cc@example.com";
  m.Account = "Work";
  m.Body = {"line one", "line two"};
  EXPECT_EQ(RuleFieldText(m, kFieldAuthor), m.From);
  EXPECT_EQ(RuleFieldText(m, kFieldSubject), m.Subject);
  EXPECT_EQ(RuleFieldText(m, kFieldRecipient), m.SendTo);
  EXPECT_EQ(RuleFieldText(m, kFieldSender), m.Sender);
  EXPECT_EQ(RuleFieldText(m, kFieldCC), m.CC);
  EXPECT_EQ(RuleFieldText(m, kFieldAccount), m.Account);
  // Every body line is followed by CR LF, the last included, so two lines end in a trailing
  // "\r\n".
  EXPECT_EQ(RuleFieldText(m, kFieldBody), "line one\r\nline two\r\n");
  // Field numbers outside the known fields yield an empty string instead of failing.
  EXPECT_EQ(RuleFieldText(m, 7), "");
  EXPECT_EQ(RuleFieldText(m, -1), "");
}

// Because the body is joined with CR LF, a contains-criteria that crosses a line break must carry
// the same pair; a bare LF or a space in its place does not match.
TEST(RuleFieldText, BodyCriteriaSpanningALineBreakNeedsTheCrLfPair) {
  cDA3Message m;
  m.Body = {"end of one", "start of two"};
  const std::string body = RuleFieldText(m, kFieldBody);
  EXPECT_TRUE(RuleMatches(kCmpContains, "one\r\nstart", body));
  EXPECT_FALSE(RuleMatches(kCmpContains, "one\nstart", body));
  EXPECT_FALSE(RuleMatches(kCmpContains, "one start", body));
}

using RuleFolderTest = test::RulesFixture;

// A mailbox is named by its file name without ".rvm", a ".FLD/" folder by its name without that
// suffix, and the root "/mail/" by the fixed caption "Ravenpost Mail".
TEST_F(RuleFolderTest, DescribesAMailboxByItsCaption) {
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/Junk.rvm"), "Junk");
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/Sent Items.rvm"), "Sent Items");
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/Jobs.FLD/Work.rvm"), "Work");
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/Jobs.FLD/"), "Jobs");
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/"), "Ravenpost Mail");
}

// A path with no node in the tree is described by its last path component followed by " <--
// invalid file!"; an empty path leaves only the marker after an empty name.
TEST_F(RuleFolderTest, DescribesAPathWithoutANodeAsAnInvalidFile) {
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/Gone.rvm"), "Gone.rvm <-- invalid file!");
  EXPECT_EQ(DescribeRuleFolder(folders, "/elsewhere/Junk.rvm"), "Junk.rvm <-- invalid file!");
  // A mailbox inside a directory that is not a ".FLD" folder is not in the tree.
  fs.CreateDirectory("/mail/plain");
  // The file does exist in the file system, so the invalid-file answer shows that the description
  // depends on the tree, not on the files.
  fs.PutFile("/mail/plain/X.rvm", "");
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/plain/X.rvm"), "X.rvm <-- invalid file!");
  // Paths compare case-sensitively.
  EXPECT_EQ(DescribeRuleFolder(folders, "/mail/junk.rvm"), "junk.rvm <-- invalid file!");
  EXPECT_EQ(DescribeRuleFolder(folders, ""), " <-- invalid file!");
}

// MailboxExists is true only for an existing file path; a folder, a missing file and an empty path
// all give false. The inbox and sent-items paths sit directly under the mail root.
TEST_F(RuleFolderTest, OnlyAFileCountsAsAnExistingMailbox) {
  EXPECT_TRUE(folders.MailboxExists("/mail/Junk.rvm"));
  EXPECT_FALSE(folders.MailboxExists("/mail/Jobs.FLD"));
  EXPECT_FALSE(folders.MailboxExists("/mail/Missing.rvm"));
  EXPECT_FALSE(folders.MailboxExists(""));
  EXPECT_EQ(folders.InboxPath(), "/mail/Inbox.rvm");
  EXPECT_EQ(folders.SentItemsPath(), "/mail/Sent Items.rvm");
}

}  // namespace
}  // namespace rp

namespace rp {
namespace {

using TreeRuleFolderTest = test::RulesFixture;

// The tree is built over the fixture's files before cTreeRuleFolders wraps it, so its answers come
// from the tree's nodes rather than from the file system.
TEST_F(TreeRuleFolderTest, AnswersFromTheMailTreeNodes) {
  platform::CreateDirectories(fs, "/work");
  cMailTree tree(fs, "/mail/", "/work/");
  tree.BuildMailTree();
  cTreeRuleFolders tf(tree);
  EXPECT_EQ(DescribeRuleFolder(tf, "/mail/Junk.rvm"), "Junk");
  EXPECT_EQ(DescribeRuleFolder(tf, "/mail/Jobs.FLD/Work.rvm"), "Work");
  EXPECT_EQ(DescribeRuleFolder(tf, "/mail/Jobs.FLD/"), "Jobs");
  EXPECT_EQ(DescribeRuleFolder(tf, "/mail/Gone.rvm"), "Gone.rvm <-- invalid file!");
  EXPECT_EQ(tf.InboxPath(), "/mail/Inbox.rvm");
  EXPECT_EQ(tf.SentItemsPath(), "/mail/Sent Items.rvm");
  EXPECT_TRUE(tf.MailboxExists("/mail/Junk.rvm"));
  // A ".FLD/" folder path does not count as a mailbox here either.
  EXPECT_FALSE(tf.MailboxExists("/mail/Jobs.FLD/"));
  EXPECT_FALSE(tf.MailboxExists(""));
  // Both views of the tree agree on every node.
  for (const cMailNode* node : tree.Nodes())
    EXPECT_EQ(DescribeRuleFolder(tf, tree.NodePath(node)),
              DescribeRuleFolder(folders, tree.NodePath(node)))
        << tree.NodePath(node);
}

}  // namespace
}  // namespace rp
