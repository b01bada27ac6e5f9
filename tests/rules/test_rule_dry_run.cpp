/*
 * These tests cover the dry run, which evaluates incoming or outgoing rules against a message
 * without showing a dialog or playing a sound, and the report built from its result.
 * DryRunIncomingRules and DryRunOutgoingRules return a cRuleDryRun. It holds one check per
 * evaluated rule, with the field word, comparison word, compared text, criteria and match offset.
 * It also holds the index of the rule that fired, the action, the destination and any invalid
 * folder. DryRunReport turns that result into text lines, optionally starting with one
 * tab-separated row per rule. Some tests then run ApplyIncomingRules or ApplyOutgoingRules on the
 * same message and require the same action, so the dry run and the real evaluation have to change
 * together.
 */
#include <gtest/gtest.h>

#include "RulesFixture.h"
#include "rules/unitRuleDryRun.h"

namespace rp {
namespace {

// Sender is left empty and Account is "Work". The two body lines become "Hello Bob,\r\nthe invoice
// is attached.\r\n" when compared.
cDA3Message Message() {
  cDA3Message m;
  ResetMessage(m, platform::Now(platform::SystemClock()));
  m.From = "Ann Example <ann@example.org>";
  m.Subject = "Big SALE today";
  m.SendTo = "bob@example.org";
  m.Sender = "";
  m.CC = "carol@example.org";
  m.Account = "Work";
  m.Body = {"Hello Bob,", "the invoice is attached."};
  return m;
}

cIncomingRule In(const std::string& criteria, int type, int field, int action,
                 const std::string& dest = "") {
  cIncomingRule r;
  r.Criteria = criteria;
  r.CriteriaType = type;
  r.CriteriaField = field;
  r.ActionType = action;
  r.DownloadDestination = dest;
  return r;
}

cOutgoingRule Out(const std::string& criteria, int type, int field, int action,
                  const std::string& dest = "") {
  cOutgoingRule r;
  r.Criteria = criteria;
  r.CriteriaType = type;
  r.CriteriaField = field;
  r.ActionType = action;
  r.MoveDestination = dest;
  return r;
}

// Passed to DryRunReport so that destinations are written as mailbox names below /mail/, for
// example "Jobs/Work" for "/mail/Jobs.FLD/Work.rvm".
std::string Name(const std::string& path) {
  return MailboxNameBelow("/mail/", path);
}

class RuleDryRunTest : public test::RulesFixture {
 protected:
  platform::IniFile in_file{fs, "/home/DA3_IncomingRules.ini"};
  platform::IniFile out_file{fs, "/home/DA3_OutgoingRules.ini"};
  cIncomingRules incoming{in_file, folders, dialogs, sounds};
  cOutgoingRules outgoing{out_file, folders, dialogs, sounds};

  // The list is emptied by deleting index 0 until none remain, so each run sees exactly one rule
  // and run.Rule is either 0 or -1.
  cRuleDryRun RunOne(const cIncomingRule& r, const cDA3Message& m = Message()) {
    while (!incoming.Rules().empty()) incoming.DeleteIncomingRule(0);
    incoming.AddIncomingRule(r);
    return DryRunIncomingRules(incoming, folders, m);
  }
};

// Offset is set only for a Contains match. For example, "example.ORG" is found at 17 because "Ann
// Example <ann@" takes 17 characters. Is, Is not and Does not contain give no offset.
TEST_F(RuleDryRunTest, EachFieldAndComparisonSaysWhatItComparedAndWhereItFoundIt) {
  const std::string body = "Hello Bob,\r\nthe invoice is attached.\r\n";
  struct Case {
    int field;
    int type;
    const char* criteria;
    bool matched;
    std::string text;
    std::optional<size_t> offset;
  } cases[] = {
      {kFieldAuthor,
       kCmpIs,
       "ANN EXAMPLE <ann@example.org>",
       true,
       "Ann Example <ann@example.org>",
       {}},
      {kFieldAuthor, kCmpContains, "example.ORG", true, "Ann Example <ann@example.org>", 17},
      {kFieldSubject, kCmpContains, "sale", true, "Big SALE today", 4},
      {kFieldSubject, kCmpIsNot, "Big SALE today", false, "Big SALE today", {}},
      {kFieldRecipient, kCmpDoesNotContain, "bob", false, "bob@example.org", {}},
      {kFieldRecipient, kCmpDoesNotContain, "zed", true, "bob@example.org", {}},
      {kFieldSender, kCmpIs, "", true, "", {}},
      {kFieldSender, kCmpIsNot, "x", true, "", {}},
      {kFieldCC, kCmpContains, "carol", true, "carol@example.org", 0},
      {kFieldAccount, kCmpIs, "work", true, "Work", {}},
      {kFieldAccount, kCmpContains, "home", false, "Work", {}},
      {kFieldBody, kCmpContains, "INVOICE", true, body, 16},
      {kFieldBody, kCmpContains, "bob,\r\nthe", true, body, 6},
      {kFieldBody, kCmpContains, "bob, the", false, body, {}},
      // An empty criteria is found nowhere.
      {kFieldSubject, kCmpContains, "", false, "Big SALE today", {}},
      {kFieldSubject, kCmpDoesNotContain, "", true, "Big SALE today", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + "/" + std::to_string(c.type) + " " + c.criteria);
    cRuleDryRun run = RunOne(In(c.criteria, c.type, c.field, kInActionIgnore));
    ASSERT_EQ(run.Checks.size(), 1u);
    const cRuleCheck& k = run.Checks[0];
    EXPECT_EQ(k.Matched, c.matched);
    // run.Rule is the zero-based index of the rule that fired, or -1 when none did.
    EXPECT_EQ(run.Rule, c.matched ? 0 : -1);
    EXPECT_EQ(k.FieldWord, CriteriaFieldWord(c.field));
    EXPECT_EQ(k.TypeWord, CriteriaTypeWord(c.type));
    EXPECT_EQ(k.Text, c.text);
    EXPECT_EQ(k.Criteria, c.criteria);
    EXPECT_EQ(k.Offset, c.offset);
  }
  // Sixteen evaluations, and the dry run never raised a dialog.
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(RuleDryRunTest, ReportNamesTheRuleTheReasonTheActionAndTheMailbox) {
  incoming.AddIncomingRule(In("nothing", kCmpContains, kFieldSubject, kInActionIgnore));
  incoming.AddIncomingRule(
      In("sale", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Jobs.FLD/Work.rvm"));
  incoming.AddIncomingRule(In("big", kCmpContains, kFieldSubject, kInActionDelete));
  // Rules 2 and 3 both match, but the summary names rule 2. Every rule still gets its own row,
  // numbered from 1.
  cRuleDryRun run = DryRunIncomingRules(incoming, folders, Message());
  EXPECT_EQ(DryRunReport(run, true, Name),
            (std::vector<std::string>{
                "1\tno match\tIf the SUBJECT contains nothing then Ignore message",
                "2\tmatch\tIf the SUBJECT contains sale then Download to folder Work",
                "3\tmatch\tIf the SUBJECT contains big then Delete from server and don't download",
                "rule: 2",
                "text: If the SUBJECT contains sale then Download to folder Work",
                "why: SUBJECT \"Big SALE today\" contains \"sale\" at offset 4",
                "action: 1",
                "destination: Jobs/Work",
            }));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(RuleDryRunTest, NoMatchReportsTheDefaultOfEachKind) {
  incoming.AddIncomingRule(In("zzz", kCmpIs, kFieldSubject, kInActionDelete));
  outgoing.AddOutgoingRule(Out("zzz", kCmpIs, kFieldSubject, kOutActionMove, "/mail/Junk.rvm"));
  // With no row list requested, only the summary is printed. The defaults are action 1 to Inbox
  // for incoming and action 2 to Sent Items for outgoing.
  EXPECT_EQ(DryRunReport(DryRunIncomingRules(incoming, folders, Message()), false, Name),
            (std::vector<std::string>{"rule: none", "why: no rule matched", "action: 1",
                                      "destination: Inbox"}));
  EXPECT_EQ(DryRunReport(DryRunOutgoingRules(outgoing, folders, Message()), false, Name),
            (std::vector<std::string>{"rule: none", "why: no rule matched", "action: 2",
                                      "destination: Sent Items"}));
}

// The dry run must come to what the real evaluation does, for every kind of
// outcome, while showing no box and playing nothing.
TEST_F(RuleDryRunTest, IncomingResultAgreesWithTheRealEvaluation) {
  cIncomingRule sound = In("sale", kCmpContains, kFieldSubject, kInActionPlaySound);
  sound.SoundFile = "/sounds/ding.wav";
  struct Case {
    cIncomingRule rule;
    bool invalid;
    const char* report_tail;
  } cases[] = {
      {In("sale", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Junk.rvm"), false,
       "destination: Junk"},
      {In("sale", kCmpContains, kFieldSubject, kInActionKeepOnServer, "/mail/Gone.rvm"), true,
       "destination: Inbox"},
      {In("sale", kCmpContains, kFieldSubject, kInActionDownload, ""), true, "destination: Inbox"},
      {In("sale", kCmpContains, kFieldSubject, kInActionDownload, "/mail/Jobs.FLD/"), true,
       "destination: Inbox"},
      {In("sale", kCmpContains, kFieldSubject, kInActionDelete, "/mail/Gone.rvm"), false,
       "action: 0"},
      {In("sale", kCmpContains, kFieldSubject, kInActionIgnore), false, "action: 3"},
      {In("sale", kCmpContains, kFieldSubject, 9), false, "action: 9"},
      {sound, false, "sound: /sounds/ding.wav"},
  };
  // The fakes are cleared at the end of each pass, because the real evaluation records into the
  // same dialogs and sounds that the next dry run must find empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(incoming.DescribeIncomingRule(c.rule));
    const cRuleDryRun run = RunOne(c.rule);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(run.InvalidFolder, c.invalid);
    EXPECT_EQ(DryRunReport(run, false, Name).back(), c.report_tail);

    // The real evaluation runs after the dry-run checks, so any dialog seen so far could only have
    // come from the dry run.
    const cIncomingRule real = incoming.ApplyIncomingRules(Message());
    EXPECT_EQ(dialogs.shown.size(), c.invalid ? 1u : 0u);
    EXPECT_EQ(run.Action, real.ActionType);
    // Only Download and Keep on Server file the message. For any other action the dry run leaves
    // Destination empty, whatever the rule names.
    const bool files =
        real.ActionType == kInActionDownload || real.ActionType == kInActionKeepOnServer;
    EXPECT_EQ(run.Destination, files ? real.DownloadDestination : "");
    if (c.invalid) {
      EXPECT_EQ(run.InvalidPath, c.rule.DownloadDestination);
      // The warning is the fourth line, after rule, text and why.
      EXPECT_EQ(DryRunReport(run, false, Name)[3],
                "warning: invalid folder " + c.rule.DownloadDestination);
    }
    dialogs.shown.clear();
    sounds.played.clear();
  }
}

TEST_F(RuleDryRunTest, OutgoingResultAgreesWithTheRealEvaluation) {
  cOutgoingRule sound = Out("sale", kCmpContains, kFieldSubject, kOutActionPlaySound);
  sound.SoundFile = "/sounds/ding.wav";
  struct Case {
    cOutgoingRule rule;
    bool invalid;
    int action;
    const char* destination;
  } cases[] = {
      {Out("sale", kCmpContains, kFieldSubject, kOutActionMove, "/mail/Junk.rvm"), false, 0,
       "/mail/Junk.rvm"},
      {Out("sale", kCmpContains, kFieldSubject, kOutActionCopy, "/mail/Invoices.rvm"), false, 1,
       "/mail/Invoices.rvm"},
      {Out("sale", kCmpContains, kFieldSubject, kOutActionCopy, "/mail/Gone.rvm"), true, 2,
       "/mail/Sent Items.rvm"},
      {Out("sale", kCmpContains, kFieldSubject, kOutActionMove, ""), true, 2,
       "/mail/Sent Items.rvm"},
      {sound, false, 2, "/mail/Sent Items.rvm"},
      {Out("sale", kCmpContains, kFieldSubject, 7, "/mail/Junk.rvm"), false, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(outgoing.DescribeOutgoingRule(c.rule));
    while (!outgoing.Rules().empty()) outgoing.DeleteOutgoingRule(0);
    outgoing.AddOutgoingRule(c.rule);
    const cRuleDryRun run = DryRunOutgoingRules(outgoing, folders, Message());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(run.InvalidFolder, c.invalid);
    EXPECT_EQ(run.Action, c.action);
    EXPECT_EQ(run.Destination, c.destination);

    const cOutgoingRule real = outgoing.ApplyOutgoingRules(Message());
    EXPECT_EQ(dialogs.shown.size(), c.invalid ? 1u : 0u);
    EXPECT_EQ(run.Action, real.ActionType);
    dialogs.shown.clear();
    sounds.played.clear();
  }
}

TEST_F(RuleDryRunTest, OutOfRangeValuesFromAHandEditedFileAreShownEmpty) {
  // CriteriaType 7 and CriteriaField 12 are outside the known values, which a file edited by hand
  // can contain.
  fs.PutFile("/home/DA3_IncomingRules.ini",
             "[Rule #1]\r\nCriteria=sale\r\nCriteriaType=7\r\nCriteriaField=1\r\nActionType=3\r\n"
             "[Rule #2]\r\nCriteria=x\r\nCriteriaType=1\r\nCriteriaField=12\r\nActionType=0\r\n");
  platform::IniFile edited(fs, "/home/DA3_IncomingRules.ini");
  cIncomingRules rules(edited, folders, dialogs, sounds);
  rules.LoadIncomingRules();
  cRuleDryRun run = DryRunIncomingRules(rules, folders, Message());
  ASSERT_EQ(run.Checks.size(), 2u);
  EXPECT_FALSE(run.Checks[0].Matched);  // a comparison out of range never matches
  EXPECT_EQ(run.Checks[0].TypeWord, "");
  // A field out of range compares an empty text, which "is not" x.
  EXPECT_TRUE(run.Checks[1].Matched);
  // The empty field word leaves two spaces in the rule text and an empty name before the quoted
  // text in the why line.
  EXPECT_EQ(DryRunReport(run, false, Name),
            (std::vector<std::string>{"rule: 2",
                                      "text: If the  is not x then Delete from server "
                                      "and don't download",
                                      "why:  \"\" is not \"x\"", "action: 0"}));
}

TEST_F(RuleDryRunTest, ABodyIsShownAroundTheMatchWithLineBreaksWritten) {
  cDA3Message m = Message();
  // The body is compared as 50 'a', CR LF, "NEEDLE here", CR LF, 50 'b', CR LF.
  m.Body = {std::string(50, 'a'), "NEEDLE here", std::string(50, 'b')};
  cRuleDryRun run = RunOne(In("a\r\nneedle", kCmpContains, kFieldBody, kInActionIgnore), m);
  ASSERT_EQ(run.Rule, 0);
  // The last 'a' sits at offset 49, so the match starts there and crosses the line break.
  EXPECT_EQ(run.Checks[0].Offset, 49u);
  // The excerpt keeps 30 characters on each side of the 9-character match: offsets 19 to 48, then
  // the match, then " here", CR LF and 23 'b'. Line breaks are written as \r\n.
  EXPECT_EQ(DryRunReport(run, false, Name)[2],
            "why: BODY \"" + std::string(30, 'a') + "a\\r\\nNEEDLE here\\r\\n" +
                std::string(23, 'b') + "\" contains \"a\\r\\nneedle\" at offset 49");

  run = RunOne(In("zzz", kCmpDoesNotContain, kFieldBody, kInActionIgnore), m);
  // With no offset, the excerpt starts at the text's beginning and keeps 60 characters: 50 'a', CR
  // LF and "NEEDLE h".
  EXPECT_EQ(DryRunReport(run, false, Name)[2],
            "why: BODY \"" + std::string(50, 'a') + "\\r\\nNEEDLE h\" does not contain \"zzz\"");
}

TEST(MailboxNameBelow, NamesMailboxesAsTheCommandLineDoes) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/mail/Inbox.rvm", "Inbox"},
      {"/mail/Jobs.FLD/Clients.FLD/Work.rvm", "Jobs/Clients/Work"},
      {"/elsewhere/Inbox.rvm", "/elsewhere/Inbox.rvm"},
      {"/mail/Jobs/Work.rvm", "/mail/Jobs/Work.rvm"},
      {"/mail/.rvm", "/mail/.rvm"},
      {"/mail/Jobs.FLD/", "/mail/Jobs.FLD/"},
  };
  // A name is shortened only when the path is below the base, ends in ".rvm" with a non-empty
  // name, and passes through ".FLD" folders. Otherwise the path comes back unchanged.
  for (const Case& c : cases) EXPECT_EQ(MailboxNameBelow("/mail/", c.path), c.name) << c.path;
}

}  // namespace
}  // namespace rp
