/*
 * Tests cIncomingRules on the fixture's in-memory mail folders. It covers rule descriptions, the
 * rule ApplyIncomingRules returns for a message, and saving and loading rules through the IniFile
 * at kPath. A second cIncomingRules built on the same file and then loaded shows what was saved.
 * Warnings about missing folders go to the recording dialogs, and sound rules go to the recording
 * player; the tests inspect both lists. With no matching rule, or when a folder is missing, the
 * returned rule files the message into the Inbox.
 */
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "rules/unitIncomingRulesSupport.h"

namespace rp {
namespace {

// The rules file sits in the fixture's "/home" folder.
const char* kPath = "/home/DA3_IncomingRules.ini";

// Sets only the five fields that are saved per rule. dest stays empty for actions that need no
// folder.
cIncomingRule Rule(const std::string& criteria, int type, int field, int action,
                   const std::string& dest = "") {
  cIncomingRule r;
  r.Criteria = criteria;
  r.CriteriaType = type;
  r.CriteriaField = field;
  r.ActionType = action;
  r.DownloadDestination = dest;
  return r;
}

class IncomingRulesTest : public test::RulesFixture {
 protected:
  // Members are built in declaration order, so file exists before rules is constructed from it.
  platform::IniFile file{fs, kPath};
  cIncomingRules rules{file, folders, dialogs, sounds};

  // The criteria of the loaded rules in list order, for comparing whole lists at once.
  std::vector<std::string> Criteria() const {
    std::vector<std::string> out;
    for (auto& r : rules.Rules()) out.push_back(r.Criteria);
    return out;
  }
};

// The form is "If the <field> <comparison> <criteria> then <action>". A download names its folder
// by base name without ".rvm"; a missing file keeps ".rvm" and adds a mark. The sender field is
// quoted. Unknown action 9 gives empty action text, and unknown type 7 and field 8 give empty
// words, leaving "If the   b".
TEST_F(IncomingRulesTest, DescribesEachActionWithTheFieldAndComparisonWords) {
  struct Case {
    cIncomingRule rule;
    const char* text;
  } cases[] = {
      {Rule("sale", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Junk.rvm"),
       "If the SUBJECT contains sale then Download to folder Junk"},
      {Rule("x@y", kCmpIs, kFieldAuthor, kInActionDelete),
       "If the AUTHOR is x@y then Delete from server and don't download"},
      {Rule("me", kCmpIsNot, kFieldRecipient, kInActionKeepOnServer),
       "If the RECIPIENT is not me then Download but do not delete from server"},
      {Rule("s", kCmpDoesNotContain, kFieldSender, kInActionIgnore),
       "If the \"SENDER\" FIELD does not contain s then Ignore message"},
      {Rule("c", kCmpIs, kFieldCC, kInActionDownload, "/mail/Gone.rvm"),
       "If the CC FIELD is c then Download to folder Gone.rvm <-- invalid file!"},
      {Rule("Work", kCmpIs, kFieldAccount, kInActionDownload, "/mail/Jobs.FLD/Work.rvm"),
       "If the ACCOUNT ON WHICH IT WAS RECEIVED is Work then Download to folder Work"},
      {Rule("b", kCmpContains, kFieldBody, 9), "If the BODY contains b then "},
      {Rule("b", 7, 8, kInActionIgnore), "If the   b then Ignore message"},
  };
  for (auto& c : cases) EXPECT_EQ(rules.DescribeIncomingRule(c.rule), c.text);

  // A sound rule's description names only the base name of its file.
  cIncomingRule sound = Rule("beep", kCmpContains, kFieldSubject, kInActionPlaySound);
  sound.SoundFile = "/sounds/ding.wav";
  EXPECT_EQ(rules.DescribeIncomingRule(sound),
            "If the SUBJECT contains beep then Play a sound: ding.wav");
}

// With no rules, the message goes to "/mail/Inbox.rvm" for download and no dialog appears.
TEST_F(IncomingRulesTest, NoRulesFilesIntoTheInbox) {
  cDA3Message m;
  m.Subject = "hi";
  cIncomingRule r = rules.ApplyIncomingRules(m);
  EXPECT_EQ(r.ActionType, kInActionDownload);
  EXPECT_EQ(r.DownloadDestination, "/mail/Inbox.rvm");
  EXPECT_TRUE(dialogs.shown.empty());
}

// "Big sale" matches both contains rules, so contains ignores case. The first match, "SALE", is
// returned and the delete rule never acts; "nothing" needs an exact subject.
TEST_F(IncomingRulesTest, OnlyTheFirstMatchingRuleActs) {
  rules.AddIncomingRule(Rule("nothing", kCmpIs, kFieldSubject, kInActionIgnore));
  rules.AddIncomingRule(
      Rule("SALE", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Junk.rvm"));
  rules.AddIncomingRule(Rule("sale", kCmpContains, kFieldSubject, kInActionDelete));
  cDA3Message m;
  m.Subject = "Big sale";
  cIncomingRule r = rules.ApplyIncomingRules(m);
  EXPECT_EQ(r.ActionType, kInActionDownload);
  EXPECT_EQ(r.DownloadDestination, "/mail/Junk.rvm");
  EXPECT_EQ(r.Criteria, "SALE");
}

TEST_F(IncomingRulesTest, ActionsWithoutAFolderAreNeverCheckedForOne) {
  rules.AddIncomingRule(Rule("a", kCmpIs, kFieldSubject, kInActionDelete, "/mail/Gone.rvm"));
  rules.AddIncomingRule(Rule("b", kCmpIs, kFieldSubject, kInActionIgnore, "/mail/Gone.rvm"));
  rules.AddIncomingRule(Rule("c", kCmpIs, kFieldSubject, 17, "/mail/Gone.rvm"));
  cDA3Message m;
  // Delete (0), ignore (3) and unknown action 17 return their rule's destination unchanged,
  // although Gone.rvm does not exist, and no warning is shown.
  for (auto [subject, action] : {std::pair{"a", 0}, {"b", 3}, {"c", 17}}) {
    m.Subject = subject;
    cIncomingRule r = rules.ApplyIncomingRules(m);
    EXPECT_EQ(r.ActionType, action);
    EXPECT_EQ(r.DownloadDestination, "/mail/Gone.rvm");
  }
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(IncomingRulesTest, MissingFolderWarnsAndFilesIntoTheInbox) {
  rules.AddIncomingRule(
      Rule("x", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Gone.rvm"));
  rules.AddIncomingRule(
      Rule("x", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Junk.rvm"));
  cDA3Message m;
  m.Subject = "x";
  // Both rules match "x", but the first one's folder is missing. Each call falls back to the Inbox
  // without trying the second rule and warns again: two rounds, two dialogs.
  for (int round = 1; round <= 2; ++round) {
    cIncomingRule r = rules.ApplyIncomingRules(m);
    EXPECT_EQ(r.ActionType, kInActionDownload);
    EXPECT_EQ(r.DownloadDestination, "/mail/Inbox.rvm");          // the later rule is not tried
    ASSERT_EQ(dialogs.shown.size(), static_cast<size_t>(round));  // warned every time
  }
  const auto& box = dialogs.shown[0];
  EXPECT_EQ(box.caption, "Invalid rule");
  EXPECT_EQ(box.icon, MsgIcon::kWarning);
  EXPECT_EQ(box.buttons, MsgButtons::kOk);
  EXPECT_EQ(box.text,
            "A rule corresponding to a received message points to an invalid folder:\r\n"
            "/mail/Gone.rvm\r\n"
            "Please review the rule from (menu) Configure -> incoming rules");
  // Only the returned copy is redirected; the stored rule keeps Gone.rvm.
  EXPECT_EQ(rules.Rules()[0].DownloadDestination, "/mail/Gone.rvm");  // rule unchanged
}

TEST_F(IncomingRulesTest, EmptyDestinationAndAFolderPathCountAsMissing) {
  rules.AddIncomingRule(Rule("a", kCmpIs, kFieldSubject, kInActionDownload, ""));
  // An empty destination and an existing folder path ending in "/" both fall back to the Inbox,
  // with one warning each.
  rules.AddIncomingRule(Rule("b", kCmpIs, kFieldSubject, kInActionDownload, "/mail/Jobs.FLD/"));
  cDA3Message m;
  for (const char* s : {"a", "b"}) {
    m.Subject = s;
    EXPECT_EQ(rules.ApplyIncomingRules(m).DownloadDestination, "/mail/Inbox.rvm");
  }
  EXPECT_EQ(dialogs.shown.size(), 2u);
}

// A "keep on server" rule whose folder is gone files into the Inbox but must
// still keep the message on the server, as the user's rule says.
TEST_F(IncomingRulesTest, KeepOnServerRuleWithMissingFolderStillKeepsTheMessageOnTheServer) {
  rules.AddIncomingRule(
      Rule("keep", kCmpContains, kFieldSubject, kInActionKeepOnServer, "/mail/Gone.rvm"));
  cDA3Message m;
  m.Subject = "please keep";
  cIncomingRule r = rules.ApplyIncomingRules(m);
  // Only the destination is replaced; the action stays keep-on-server.
  EXPECT_EQ(r.ActionType, kInActionKeepOnServer);
  EXPECT_EQ(r.DownloadDestination, "/mail/Inbox.rvm");
  EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(IncomingRulesTest, KeepOnServerRuleWithExistingFolderFilesThere) {
  rules.AddIncomingRule(
      Rule("keep", kCmpContains, kFieldSubject, kInActionKeepOnServer, "/mail/Junk.rvm"));
  cDA3Message m;
  m.Subject = "keep";
  cIncomingRule r = rules.ApplyIncomingRules(m);
  EXPECT_EQ(r.ActionType, kInActionKeepOnServer);
  EXPECT_EQ(r.DownloadDestination, "/mail/Junk.rvm");
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(IncomingRulesTest, SoundRulePlaysItsFileAndFilesIntoTheInbox) {
  cIncomingRule sound = Rule("ding", kCmpContains, kFieldSubject, kInActionPlaySound);
  sound.SoundFile = "/sounds/ding.wav";
  rules.AddIncomingRule(sound);
  cDA3Message m;
  m.Subject = "ding dong";
  // The sound plays, and the returned rule turns into a plain download to the Inbox.
  cIncomingRule r = rules.ApplyIncomingRules(m);
  EXPECT_EQ(r.ActionType, kInActionDownload);
  EXPECT_EQ(r.DownloadDestination, "/mail/Inbox.rvm");
  EXPECT_EQ(sounds.played, std::vector<std::string>{"/sounds/ding.wav"});
}

TEST_F(IncomingRulesTest, BlockedSenderMatchesTheWholeAuthorTextOnly) {
  cDA3Message spam;
  spam.From = "Spammer <spam@example.com>";
  // BlockSender adds a delete rule on the whole From text, compared with "is" on the author. It
  // shows an information box and saves at once as "Rule #1".
  rules.BlockSender(spam);
  ASSERT_EQ(rules.Rules().size(), 1u);
  const cIncomingRule& r = rules.Rules()[0];
  EXPECT_EQ(r.Criteria, spam.From);
  EXPECT_EQ(r.CriteriaType, kCmpIs);
  EXPECT_EQ(r.CriteriaField, kFieldAuthor);
  EXPECT_EQ(r.ActionType, kInActionDelete);
  EXPECT_EQ(r.DownloadDestination, "");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "Rule created");
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kInformation);
  EXPECT_EQ(dialogs.shown[0].text,
            "Person blocked successfuly, all mail from that address will in the future be deleted "
            "without downloading.\r\n\r\nif you wish to remove this rule in the future, go to "
            "\"Manage -> incoming rules\" and remove this rule.");
  EXPECT_TRUE(file.SectionExists("Rule #1"));

  EXPECT_EQ(rules.ApplyIncomingRules(spam).ActionType, kInActionDelete);
  cDA3Message same_case_differs;
  same_case_differs.From = "SPAMMER <SPAM@example.com>";
  // "Is" ignores case, so the all-caps From is still deleted. The same address under another name
  // is not equal, so it is downloaded.
  EXPECT_EQ(rules.ApplyIncomingRules(same_case_differs).ActionType, kInActionDelete);
  cDA3Message other_name;
  other_name.From = "Someone Else <spam@example.com>";
  EXPECT_EQ(rules.ApplyIncomingRules(other_name).ActionType, kInActionDownload);
}

// Rules are saved as "Rule #n" sections counting from 1, with exactly these five keys in this
// order. Worked values: contains 2, body 6, download 1, is 0, author 0, delete 0.
TEST_F(IncomingRulesTest, SavesEveryRuleAsNumberedSectionsWithFiveKeysInOrder) {
  rules.AddIncomingRule(Rule("A", kCmpContains, kFieldBody, kInActionDownload, "/mail/Junk.rvm"));
  rules.AddIncomingRule(Rule("B", kCmpIs, kFieldAuthor, kInActionDelete));
  EXPECT_EQ(fs.GetFile(kPath),
            "[Rule #1]\r\nCriteria=A\r\nCriteriaType=2\r\nCriteriaField=6\r\nActionType=1\r\n"
            "DownloadDestination=/mail/Junk.rvm\r\n"
            "[Rule #2]\r\nCriteria=B\r\nCriteriaType=0\r\nCriteriaField=0\r\nActionType=0\r\n"
            "DownloadDestination=\r\n");
}

TEST_F(IncomingRulesTest, DeleteMovesTheLastRuleIntoTheGap) {
  // From A,B,C,D, deleting index 1 moves D into the gap, giving A,D,C. Deleting the last index
  // drops it, giving A,D, and the file keeps two sections. Index 2 on a two-rule list throws
  // out_of_range.
  for (const char* c : {"A", "B", "C", "D"}) rules.AddIncomingRule(Rule(c, 0, 1, 3));
  rules.DeleteIncomingRule(1);
  EXPECT_EQ(Criteria(), (std::vector<std::string>{"A", "D", "C"}));
  rules.DeleteIncomingRule(2);  // the last one: nothing moves
  EXPECT_EQ(Criteria(), (std::vector<std::string>{"A", "D"}));
  EXPECT_FALSE(file.SectionExists("Rule #3"));
  cIncomingRules reloaded(file, folders, dialogs, sounds);
  reloaded.LoadIncomingRules();
  ASSERT_EQ(reloaded.Rules().size(), 2u);
  EXPECT_EQ(reloaded.Rules()[1].Criteria, "D");
  EXPECT_THROW(rules.DeleteIncomingRule(2), std::out_of_range);
}

TEST_F(IncomingRulesTest, SwapAndReplaceAreSavedAtOnce) {
  for (const char* c : {"A", "B", "C"}) rules.AddIncomingRule(Rule(c, 0, 1, 3));
  // Swapping 0 and 2 gives C,B,A, and replacing 1 gives C,X,A; both are saved without a separate
  // call. Index 3 is past the end and throws.
  rules.SwapIncomingRules(0, 2);
  rules.ReplaceIncomingRule(1, Rule("X", 2, 6, 0));
  cIncomingRules reloaded(file, folders, dialogs, sounds);
  reloaded.LoadIncomingRules();
  ASSERT_EQ(reloaded.Rules().size(), 3u);
  EXPECT_EQ(reloaded.Rules()[0].Criteria, "C");
  EXPECT_EQ(reloaded.Rules()[1].Criteria, "X");
  EXPECT_EQ(reloaded.Rules()[1].CriteriaField, 6);
  EXPECT_EQ(reloaded.Rules()[2].Criteria, "A");
  EXPECT_THROW(rules.SwapIncomingRules(0, 3), std::out_of_range);
  EXPECT_THROW(rules.ReplaceIncomingRule(3, Rule("Y", 0, 0, 0)), std::out_of_range);
}

TEST_F(IncomingRulesTest, LoadsSectionsInFileOrderWithDefaultsAndRenumbersOnSave) {
  fs.PutFile(kPath,
             "; hand-edited\r\n[Rule #3]\r\nCriteria=third\r\nActionType=0\r\n"
             "[Rule #1]\r\nCriteria=first\r\nCriteriaType=abc\r\n"
             "[Other]\r\nCriteria=  padded  \r\nCriteriaType=0x2\r\nCriteriaField=-5\r\n");
  file.Reload();
  // Sections load in file order whatever their names, [Other] included, and Criteria loses its
  // blanks. Missing or non-numeric keys take defaults: type 0, field 1, action 1, empty
  // destination. "0x2" reads as 2, and -5 is kept.
  rules.LoadIncomingRules();
  ASSERT_EQ(rules.Rules().size(), 3u);
  EXPECT_EQ(Criteria(), (std::vector<std::string>{"third", "first", "padded"}));
  const cIncomingRule& defaults = rules.Rules()[1];
  EXPECT_EQ(defaults.CriteriaType, 0);
  EXPECT_EQ(defaults.CriteriaField, 1);
  EXPECT_EQ(defaults.ActionType, 1);
  EXPECT_EQ(defaults.DownloadDestination, "");
  EXPECT_EQ(rules.Rules()[0].ActionType, 0);
  EXPECT_EQ(rules.Rules()[2].CriteriaType, 2);
  EXPECT_EQ(rules.Rules()[2].CriteriaField, -5);  // out of range stays

  // Swapping a rule with itself changes nothing but still saves, renumbering the sections "Rule
  // #1".."Rule #3" in list order, with [Other] gone.
  rules.SwapIncomingRules(0, 0);
  EXPECT_EQ(file.ReadSections(), (std::vector<std::string>{"Rule #1", "Rule #2", "Rule #3"}));
  EXPECT_EQ(file.ReadString("Rule #1", "Criteria"), "third");
  EXPECT_EQ(file.ReadString("Rule #2", "Criteria"), "first");
}

TEST_F(IncomingRulesTest, MissingFileLoadsAsAnEmptyList) {
  // Nothing has been written to kPath yet, so the list is empty.
  rules.LoadIncomingRules();
  EXPECT_TRUE(rules.Rules().empty());
}

TEST_F(IncomingRulesTest, CriteriaLosesSurroundingBlanksThroughTheFile) {
  rules.AddIncomingRule(Rule("  spaced  ", kCmpContains, kFieldSubject, 3));
  cIncomingRules reloaded(file, folders, dialogs, sounds);
  reloaded.LoadIncomingRules();
  // The blanks are written, but reading the value back trims them.
  EXPECT_EQ(reloaded.Rules()[0].Criteria, "spaced");
}

TEST_F(IncomingRulesTest, SoundFileSurvivesARestart) {
  cIncomingRule sound = Rule("ding", kCmpContains, kFieldSubject, kInActionPlaySound);
  sound.SoundFile = "/sounds/ding.wav";
  rules.AddIncomingRule(sound);
  cIncomingRules reloaded(file, folders, dialogs, sounds);
  reloaded.LoadIncomingRules();
  // The sound file is stored with a play-sound rule and read back after reload.
  EXPECT_EQ(reloaded.Rules()[0].SoundFile, "/sounds/ding.wav");
  EXPECT_EQ(reloaded.Rules()[0].ActionType, kInActionPlaySound);
}

}  // namespace
}  // namespace rp
