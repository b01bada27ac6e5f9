/*
 * These tests cover outgoing-rule handling: turning a rule into a sentence, applying the list to a
 * composed message, warning about missing folders, playing sounds, and storing rules in an INI
 * file. Each test builds rules with the Rule helper and adds them to a cOutgoingRules that uses
 * the fixture's fake file system, folders, dialogs and sounds. It then checks either the returned
 * cOutgoingRule or what the fakes recorded. Storage is checked by reading the raw file text, or by
 * loading a second cOutgoingRules over the same IniFile.
 */
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "rules/unitOutgoingRulesSupport.h"

namespace rp {
namespace {

// Tests that read the raw text from the fake file system use this same path, so it must match the
// IniFile below.
const char* kPath = "/home/DA3_OutgoingRules.ini";

// Fills the five fields every rule stores. SoundFile is left as default-constructed, so sound
// tests set it afterwards.
cOutgoingRule Rule(const std::string& criteria, int type, int field, int action,
                   const std::string& dest = "") {
  cOutgoingRule r;
  r.Criteria = criteria;
  r.CriteriaType = type;
  r.CriteriaField = field;
  r.ActionType = action;
  r.MoveDestination = dest;
  return r;
}

class OutgoingRulesTest : public test::RulesFixture {
 protected:
  // Members are built in the order they are declared, and rules holds this file, so file must stay
  // declared first.
  platform::IniFile file{fs, kPath};
  cOutgoingRules rules{file, folders, dialogs, sounds};

  // A message as the composer stores it: Sender is empty.
  cDA3Message Composed(const std::string& subject) {
    // With Account "Home", an account rule for "home" can match while a rule for the From address
    // cannot.
    return test::SampleMessage(subject)
        .WithFrom("Me <me@example.com>")
        .WithTo("you@example.com")
        .WithAccount("Home");
  }
};

TEST_F(OutgoingRulesTest, DescribesEachAction) {
  // A destination that the fake folders know is named by its mailbox name without ".rvm". An
  // unknown path is shown as its file name plus the invalid marker.
  EXPECT_EQ(rules.DescribeOutgoingRule(
                Rule("invoice", kCmpContains, kFieldSubject, kOutActionCopy, "/mail/Invoices.rvm")),
            "If the SUBJECT contains invoice then copy to folder Invoices");
  EXPECT_EQ(rules.DescribeOutgoingRule(
                Rule("Home", kCmpIs, kFieldAccount, kOutActionMove, "/mail/x.rvm")),
            "If the ACCOUNT ON WHICH IT WAS RECEIVED is Home then move to folder x.rvm <-- invalid "
            "file!");
  // Sent Items and Play Sound describe no folder: the first ends right after "then", and the
  // second names only the sound's file name.
  EXPECT_EQ(rules.DescribeOutgoingRule(Rule("a", kCmpIs, kFieldCC, kOutActionSentItems)),
            "If the CC FIELD is a then ");
  cOutgoingRule sound = Rule("a", kCmpIs, kFieldSubject, kOutActionPlaySound);
  sound.SoundFile = "/s/chime.wav";
  EXPECT_EQ(rules.DescribeOutgoingRule(sound), "If the SUBJECT is a then Play a sound: chime.wav");
}

TEST_F(OutgoingRulesTest, NoMatchGoesToSentItemsWithEmptyTexts) {
  rules.AddOutgoingRule(Rule("zzz", kCmpContains, kFieldSubject, kOutActionMove, "/mail/Junk.rvm"));
  // The fallback result carries no criteria or destination, so it cannot be mistaken for a stored
  // rule.
  cOutgoingRule r = rules.ApplyOutgoingRules(Composed("hello"));
  EXPECT_EQ(r.ActionType, kOutActionSentItems);
  EXPECT_EQ(r.MoveDestination, "");
  EXPECT_EQ(r.Criteria, "");
}

TEST_F(OutgoingRulesTest, CopyRuleMatchesAnyAsciiCaseOfItsWord) {
  rules.AddOutgoingRule(
      Rule("invoice", kCmpContains, kFieldSubject, kOutActionCopy, "/mail/Invoices.rvm"));
  // "invoice" finds "INVOICE", so Contains ignores ASCII case.
  cOutgoingRule r = rules.ApplyOutgoingRules(Composed("Your INVOICE for May"));
  EXPECT_EQ(r.ActionType, kOutActionCopy);
  EXPECT_EQ(r.MoveDestination, "/mail/Invoices.rvm");
}

TEST_F(OutgoingRulesTest, SenderRuleSeesTheEmptySenderOfAComposedMessage) {
  rules.AddOutgoingRule(Rule("x@y", kCmpIs, kFieldSender, kOutActionMove, "/mail/Junk.rvm"));
  // The composed Sender is empty, so "is x@y" fails and "is not x@y" matches.
  EXPECT_EQ(rules.ApplyOutgoingRules(Composed("s")).ActionType, kOutActionSentItems);
  rules.ReplaceOutgoingRule(0,
                            Rule("x@y", kCmpIsNot, kFieldSender, kOutActionMove, "/mail/Junk.rvm"));
  EXPECT_EQ(rules.ApplyOutgoingRules(Composed("s")).ActionType, kOutActionMove);
}

TEST_F(OutgoingRulesTest, AccountRuleComparesTheAccountName) {
  rules.AddOutgoingRule(
      Rule("me@example.com", kCmpIs, kFieldAccount, kOutActionMove, "/mail/Junk.rvm"));
  EXPECT_EQ(rules.ApplyOutgoingRules(Composed("s")).ActionType, kOutActionSentItems);
  rules.ReplaceOutgoingRule(0,
                            Rule("home", kCmpIs, kFieldAccount, kOutActionMove, "/mail/Junk.rvm"));
  // "home" matches "Home", while the From address was not compared at all.
  EXPECT_EQ(rules.ApplyOutgoingRules(Composed("s")).ActionType, kOutActionMove);
}

TEST_F(OutgoingRulesTest, MissingFolderWarnsAndFallsBackToSentItems) {
  rules.AddOutgoingRule(Rule("s", kCmpContains, kFieldSubject, kOutActionMove, "/mail/Gone.rvm"));
  rules.AddOutgoingRule(Rule("s", kCmpContains, kFieldSubject, kOutActionCopy, ""));
  // Only one dialog appears, so evaluation stops at the first matching rule, even though the
  // second rule's empty destination would warn too.
  cOutgoingRule r = rules.ApplyOutgoingRules(Composed("s"));
  EXPECT_EQ(r.ActionType, kOutActionSentItems);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, "Invalid rule");
  EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::kWarning);
  EXPECT_EQ(
      dialogs.shown[0].text,
      "A rule corresponding to a sent message points to an invalid folder:\r\n/mail/Gone.rvm\r\n"
      "Please review the rule from (menu) Configure -> outgoing rules");
  // Deleting rule 0 moves the empty-destination rule to the front, which shows that an empty path
  // also raises the warning.
  rules.DeleteOutgoingRule(0);
  EXPECT_EQ(rules.ApplyOutgoingRules(Composed("s")).ActionType, kOutActionSentItems);
  EXPECT_EQ(dialogs.shown.size(), 2u);  // an empty destination is missing too
}

TEST_F(OutgoingRulesTest, SoundRulePlaysItsFileAndGoesToSentItems) {
  cOutgoingRule sound =
      Rule("s", kCmpContains, kFieldSubject, kOutActionPlaySound, "/mail/Junk.rvm");
  sound.SoundFile = "/s/chime.wav";
  rules.AddOutgoingRule(sound);
  // The Junk destination is dropped: after playing its sound, the rule still sends the message to
  // Sent Items.
  cOutgoingRule r = rules.ApplyOutgoingRules(Composed("s"));
  EXPECT_EQ(r.ActionType, kOutActionSentItems);
  EXPECT_EQ(r.MoveDestination, "");
  EXPECT_EQ(sounds.played, std::vector<std::string>{"/s/chime.wav"});
  cOutgoingRules reloaded(file, folders, dialogs, sounds);
  reloaded.LoadOutgoingRules();
  EXPECT_EQ(reloaded.Rules()[0].SoundFile, "/s/chime.wav");
}

TEST_F(OutgoingRulesTest, DeletingTheFirstOfTwoLeavesTheSecondAsRuleOne) {
  rules.AddOutgoingRule(Rule("A", 0, 1, 0, "/mail/Junk.rvm"));
  rules.AddOutgoingRule(Rule("B", 2, 0, 1, "/mail/Invoices.rvm"));
  rules.DeleteOutgoingRule(0);
  ASSERT_EQ(rules.Rules().size(), 1u);
  EXPECT_EQ(rules.Rules()[0].Criteria, "B");
  // The file is rewritten with sections renumbered from #1. Values are written as the raw numbers
  // given, and no SoundFile key appears for a rule without one.
  EXPECT_EQ(fs.GetFile(kPath),
            "[Rule #1]\r\nCriteria=B\r\nCriteriaType=2\r\nCriteriaField=0\r\nActionType=1\r\n"
            "MoveDestination=/mail/Invoices.rvm\r\n");
}

TEST_F(OutgoingRulesTest, LoadUsesTheOutgoingDefaults) {
  // Section #2 comes first and supplies Criteria x, so the rules are loaded in file order rather
  // than by section number. Missing keys default to ActionType 0 and CriteriaField 1.
  fs.PutFile(kPath, "[Rule #2]\r\nCriteria=x\r\n[Rule #1]\r\nActionType=1\r\n");
  file.Reload();
  rules.LoadOutgoingRules();
  ASSERT_EQ(rules.Rules().size(), 2u);
  EXPECT_EQ(rules.Rules()[0].Criteria, "x");
  EXPECT_EQ(rules.Rules()[0].ActionType, 0);
  EXPECT_EQ(rules.Rules()[0].CriteriaField, 1);
  EXPECT_EQ(rules.Rules()[1].ActionType, 1);
}

}  // namespace
}  // namespace rp
