/*
 * Runs the incoming or outgoing rule list against one message without acting, then turns the
 * outcome into report lines. Each rule goes through Check, which takes the field text with
 * RuleFieldText and the verdict with RuleMatches; the first match is kept in run.Rule, and that
 * rule's action is then resolved with its fallbacks. DryRunReport reads only the finished
 * cRuleDryRun and uses Shown, Escaped and Tsv to keep each text on one line. MailboxNameBelow
 * turns a mailbox path into the name a report shows.
 */
#include "rules/unitRuleDryRun.h"

#include "platform/Text.h"
#include "shell/unitUtils.h"

namespace rp {

namespace {

// Records one rule's comparison: the field and comparison words (empty when out of range), the
// compared text, the criteria and the verdict.
cRuleCheck Check(int field, int type, const std::string& criteria, const cDA3Message& msg) {
  cRuleCheck c;
  c.CriteriaField = field;
  c.CriteriaType = type;
  c.FieldWord = CriteriaFieldWord(field);
  c.TypeWord = CriteriaTypeWord(type);
  c.Text = RuleFieldText(msg, field);
  c.Criteria = criteria;
  c.Matched = RuleMatches(type, criteria, c.Text);
  // Both texts are lowered with LowerAscii, as RuleMatches lowers them, so find lands on the hit:
  // criteria "Bob" in "Hi bob" gives offset 3.
  if (c.Matched && type == kCmpContains) c.Offset = LowerAscii(c.Text).find(LowerAscii(criteria));
  return c;
}

// CR and LF written as \r and \n, so that a text stays on its line.
std::string Escaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    if (ch == '\r')
      out += "\\r";
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out;
}

// The part of a compared text the report shows: a body is cut to the 30
// bytes either side of the match, or to its first 60 bytes without one.
std::string Shown(const cRuleCheck& c) {
  // Fields other than the body are shown whole.
  if (c.CriteriaField != kFieldBody) return Escaped(c.Text);
  constexpr size_t kSide = 30;
  // No offset means a body that did not match, or one matched by is, is not or does not contain;
  // it shows its first 60 bytes, and substr stops early on a shorter body.
  if (!c.Offset) return Escaped(c.Text.substr(0, 2 * kSide));
  // With offset 100 and a 5-byte criteria the window is bytes 70 to 135; with offset 10 the start
  // clamps to 0, giving 0 to 45. substr stops at the text's end when end runs past it.
  const size_t start = *c.Offset > kSide ? *c.Offset - kSide : 0;
  const size_t end = *c.Offset + c.Criteria.size() + kSide;
  return Escaped(c.Text.substr(start, end - start));
}

// Blanks TAB, CR and LF so that a rule text cannot split the tab-separated rule lines of the
// report.
std::string Tsv(const std::string& s) {
  std::string out = s;
  for (char& ch : out)
    if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
  return out;
}

}  // namespace

cRuleDryRun DryRunIncomingRules(cIncomingRules& rules, IRuleFolders& folders,
                                const cDA3Message& msg) {
  cRuleDryRun run;
  const auto& list = rules.Rules();
  // Every rule is checked, even after the first match, so that the report can list each rule's
  // verdict; only the first match sets run.Rule.
  for (size_t i = 0; i < list.size(); ++i) {
    const cIncomingRule& r = list[i];
    cRuleCheck c = Check(r.CriteriaField, r.CriteriaType, r.Criteria, msg);
    c.RuleText = rules.DescribeIncomingRule(r);
    if (c.Matched && run.Rule < 0) run.Rule = static_cast<int>(i);
    run.Checks.push_back(std::move(c));
  }
  // With no match the message would be downloaded into the Inbox.
  if (run.Rule < 0) {
    run.Action = kInActionDownload;
    run.Destination = folders.InboxPath();
    return run;
  }
  const cIncomingRule& r = list[static_cast<size_t>(run.Rule)];
  run.Action = r.ActionType;
  switch (r.ActionType) {
    case kInActionDownload:
    case kInActionKeepOnServer:
      // A destination that is not an existing mailbox file keeps the action, files into the Inbox,
      // and keeps the path for the warning line.
      if (folders.MailboxExists(r.DownloadDestination)) {
        run.Destination = r.DownloadDestination;
      } else {
        run.InvalidFolder = true;
        run.InvalidPath = r.DownloadDestination;
        run.Destination = folders.InboxPath();
      }
      break;
    // A sound rule reports as a plain download into the Inbox, with the sound file added.
    case kInActionPlaySound:
      run.Action = kInActionDownload;
      run.Destination = folders.InboxPath();
      run.SoundFile = r.SoundFile;
      break;
    // Other actions leave Destination empty, so the report prints no destination line.
    default:
      break;
  }
  return run;
}

cRuleDryRun DryRunOutgoingRules(cOutgoingRules& rules, IRuleFolders& folders,
                                const cDA3Message& msg) {
  cRuleDryRun run;
  const auto& list = rules.Rules();
  for (size_t i = 0; i < list.size(); ++i) {
    const cOutgoingRule& r = list[i];
    cRuleCheck c = Check(r.CriteriaField, r.CriteriaType, r.Criteria, msg);
    c.RuleText = rules.DescribeOutgoingRule(r);
    if (c.Matched && run.Rule < 0) run.Rule = static_cast<int>(i);
    run.Checks.push_back(std::move(c));
  }
  // Sent Items is the default; it is replaced only when a rule matched.
  run.Action = kOutActionSentItems;
  if (run.Rule >= 0) {
    const cOutgoingRule& r = list[static_cast<size_t>(run.Rule)];
    run.Action = r.ActionType;
    switch (r.ActionType) {
      case kOutActionMove:
      case kOutActionCopy:
        if (folders.MailboxExists(r.MoveDestination)) {
          run.Destination = r.MoveDestination;
        } else {
          // Unlike the incoming case, a missing destination turns the action itself into Sent
          // Items; Destination is filled in by the final step.
          run.InvalidFolder = true;
          run.InvalidPath = r.MoveDestination;
          run.Action = kOutActionSentItems;
        }
        break;
      case kOutActionPlaySound:
        run.Action = kOutActionSentItems;
        run.SoundFile = r.SoundFile;
        break;
      default:
        break;
    }
  }
  // Each case that ends as Sent Items (no match, fallback, sound, or a rule that names Sent Items)
  // gets the Sent Items path here; move and copy keep the rule's mailbox.
  if (run.Action == kOutActionSentItems) run.Destination = folders.SentItemsPath();
  return run;
}

std::vector<std::string> DryRunReport(
    const cRuleDryRun& run, bool all,
    const std::function<std::string(const std::string&)>& mailbox_name) {
  std::vector<std::string> lines;
  if (all) {
    for (size_t i = 0; i < run.Checks.size(); ++i) {
      const cRuleCheck& c = run.Checks[i];
      lines.push_back(std::to_string(i + 1) + "\t" + (c.Matched ? "match" : "no match") + "\t" +
                      Tsv(c.RuleText));
    }
  }
  // Checks holds one entry per rule, so the run.Rule index used below is always within it when it
  // is not -1.
  if (run.Rule < 0) {
    lines.push_back("rule: none");
    lines.push_back("why: " + Translate("no rule matched"));
  } else {
    const cRuleCheck& c = run.Checks[static_cast<size_t>(run.Rule)];
    lines.push_back("rule: " + std::to_string(run.Rule + 1));
    lines.push_back("text: " + Tsv(c.RuleText));
    std::string why = "why: " + c.FieldWord + " \"" + Shown(c) + "\" " + c.TypeWord + " \"" +
                      Escaped(c.Criteria) + "\"";
    // Offset is set only for a contains match, so other comparisons end after the criteria.
    if (c.Offset) why += " at offset " + std::to_string(*c.Offset);
    lines.push_back(why);
  }
  if (run.InvalidFolder) lines.push_back("warning: invalid folder " + Escaped(run.InvalidPath));
  lines.push_back("action: " + std::to_string(run.Action));
  // An empty Destination means the action files nothing; otherwise mailbox_name maps the path to
  // the name shown.
  if (!run.Destination.empty()) lines.push_back("destination: " + mailbox_name(run.Destination));
  if (!run.SoundFile.empty()) lines.push_back("sound: " + Escaped(run.SoundFile));
  return lines;
}

std::string MailboxNameBelow(const std::string& mail_folder, const std::string& path) {
  // The prefix test compares bytes, so mail_folder must end in "/" for rest to begin at a
  // component.
  if (mail_folder.empty() || !StartsWith(path, mail_folder) || !EndsWith(path, kMailboxExtension))
    return path;
  const std::string rest = path.substr(mail_folder.size());
  std::string name;
  size_t start = 0;
  while (true) {
    const size_t slash = rest.find('/', start);
    if (slash == std::string::npos) break;
    const std::string part = rest.substr(start, slash - start);
    // Every component before the last must carry the folder extension; one that does not sends
    // back the whole path unchanged. Mail folder "/m/" with path "/m/A<folder ext>/B<mailbox ext>"
    // gives "A/B".
    if (!EndsWith(part, kFolderExtension)) return path;
    name += part.substr(0, part.size() - std::string(kFolderExtension).size()) + "/";
    start = slash + 1;
  }
  const std::string last = rest.substr(start);
  const size_t ext = std::string(kMailboxExtension).size();
  // A last component that is only the extension, or shorter, has no caption, so the path comes
  // back as it is.
  if (last.size() <= ext) return path;
  return name + last.substr(0, last.size() - ext);
}

}  // namespace rp
