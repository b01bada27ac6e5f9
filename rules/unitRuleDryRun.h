// The rule dry run: which rule would act on a message and why, without
// acting. For each rule in list order it records whether the rule matched,
// the field word, the text compared, the comparison, the criteria and, for
// "contains", where the criteria was found; then the first rule that
// matches, and the action and destination that would result once a missing
// destination mailbox falls back as the real evaluation does.
//
// Nothing is filed, no sound is played and no message box is shown: the
// invalid-folder warning becomes a field of the result. Only the matching
// step (RuleFieldText, RuleMatches) is shared with ApplyIncomingRules and
// ApplyOutgoingRules, which carry out those side effects.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "store/unitCRV3Message.h"

namespace rp {

// How one rule fared against the message.
struct cRuleCheck {
  bool Matched = false;
  int CriteriaField = 0;
  int CriteriaType = 0;
  std::string RuleText;   // DescribeIncomingRule / DescribeOutgoingRule
  std::string FieldWord;  // "SUBJECT"...; empty for a field out of range
  std::string TypeWord;   // "contains"...; empty for a comparison out of range
  std::string Text;       // the message text the rule compared
  std::string Criteria;
  // For "contains" that matched: the byte offset (from 0) in Text where the
  // criteria starts, letters A-Z folded as the comparison folds them.
  std::optional<size_t> Offset;
};

struct cRuleDryRun {
  std::vector<cRuleCheck> Checks;  // one per rule, in list order
  int Rule = -1;                   // 0-based index of the first match; -1 for none
  // The first matching rule's destination named no mailbox file, so the
  // fallback applied; InvalidPath is that destination as the rule holds it.
  bool InvalidFolder = false;
  std::string InvalidPath;
  int Action = 0;           // the action after the fallback
  std::string Destination;  // the mailbox path the message would be filed in; empty for none
  std::string SoundFile;    // the file a "Play a sound" rule would play; empty for none
};

// The dry run of the incoming rules. The result follows ApplyIncomingRules:
// no match gives action 1 into the Inbox; action 1 or 2 with no mailbox at
// its destination keeps its action and goes to the Inbox; "Play a sound"
// gives action 1 into the Inbox with SoundFile set; actions 0 and 3 file
// nothing; an out-of-range action comes back unchanged and files nothing.
cRuleDryRun DryRunIncomingRules(cIncomingRules& rules, IRuleFolders& folders,
                                const cDA3Message& msg);
// The dry run of the outgoing rules, following ApplyOutgoingRules: no match
// gives action 2 (Sent Items); action 0 or 1 with no mailbox at its
// destination gives action 2; "Play a sound" gives action 2 with SoundFile
// set; action 0 files into the rule's mailbox, action 1 copies there (the
// destination shown) before the move into Sent Items.
cRuleDryRun DryRunOutgoingRules(cOutgoingRules& rules, IRuleFolders& folders,
                                const cDA3Message& msg);

// The report, one "name: value" line each (without line ends):
//   with all, first one line per rule: position from 1, TAB, "match" or
//   "no match", TAB, the rule text (TAB, CR, LF inside it as blanks);
//   "rule: N" or "rule: none"; "text: <rule text>" (not for none);
//   `why: FIELD "text" comparison "criteria"` (+ " at offset N" for a
//   "contains" match) or "why: no rule matched";
//   "warning: invalid folder PATH" when the fallback applied;
//   "action: N"; "destination: NAME" when the action files the message,
//   NAME given by mailbox_name (a mailbox path to the name to show);
//   "sound: FILE" when a sound would be played.
// Texts inside the quotes show CR and LF as \r and \n; a body is cut to the
// 30 bytes either side of the match (its first 60 bytes without one).
std::vector<std::string> DryRunReport(
    const cRuleDryRun& run, bool all,
    const std::function<std::string(const std::string&)>& mailbox_name);

// The name a mailbox path has below the mail folder (with a trailing "/"),
// as the command-line tools write it: folders without their extension,
// separated by "/", then the mailbox's caption ("Jobs/Clients/Work"). A
// path outside the mail folder, or not of the mailbox form, is returned
// as it is.
std::string MailboxNameBelow(const std::string& mail_folder, const std::string& path);

}  // namespace rp
