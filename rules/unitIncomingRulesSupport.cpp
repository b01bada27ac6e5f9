/*
 * Keeps the incoming rule list in memory and in step with its ini file. LoadIncomingRules fills
 * rules_ from the file's sections, and every edit (add, replace, delete, swap) changes rules_
 * first and then calls SaveIncomingRules, which rewrites the whole file. ApplyIncomingRules walks
 * rules_ in order and returns an adjusted copy of the first matching rule, so the caller always
 * gets an action it can carry out. Index checks run before anything changes, so a bad index throws
 * with rules_ and the file untouched.
 */
#include "rules/unitIncomingRulesSupport.h"

#include <stdexcept>
#include <utility>

#include "platform/Desktop.h"
#include "shell/unitUtils.h"

namespace rp {

namespace {

// Rejects index == size as well, so on an empty list every index throws.
void CheckIndex(size_t index, size_t size) {
  if (index >= size) throw std::out_of_range("incoming rule index out of range");
}

}  // namespace

void cIncomingRules::LoadIncomingRules() {
  const std::vector<std::string> sections = file_.ReadSections();
  // assign resets every slot to the struct defaults before the reads, so keys missing from a
  // section take those defaults and nothing from an earlier load stays behind; a file with no
  // sections gives an empty list.
  rules_.assign(sections.size(), cIncomingRule{});
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string& sec = sections[i];
    cIncomingRule& r = rules_[i];
    r.Criteria = file_.ReadString(sec, "Criteria", "");
    r.CriteriaType = file_.ReadInteger(sec, "CriteriaType", 0);
    r.CriteriaField = file_.ReadInteger(sec, "CriteriaField", 1);
    r.ActionType = file_.ReadInteger(sec, "ActionType", 1);
    r.DownloadDestination = file_.ReadString(sec, "DownloadDestination", "");
    r.SoundFile = file_.ReadString(sec, "SoundFile", "");
  }
}

void cIncomingRules::SaveIncomingRules() {
  // Held for the whole method so that the erase and all the writes below go out as the one write
  // the header promises.
  platform::IniFile::BatchUpdate batch(file_);
  // Erasing every section first drops leftovers; without it, deleting the last of three rules
  // would leave the old "Rule #3" in the file to be loaded again.
  for (const std::string& sec : file_.ReadSections()) file_.EraseSection(sec);
  for (size_t i = 0; i < rules_.size(); ++i) {
    const cIncomingRule& r = rules_[i];
    // Sections are renumbered on each save from 1: index 0 becomes "Rule #1", index 2 becomes
    // "Rule #3", whatever the names were when loaded.
    const std::string sec = "Rule #" + std::to_string(i + 1);
    file_.WriteString(sec, "Criteria", r.Criteria);
    file_.WriteInteger(sec, "CriteriaType", r.CriteriaType);
    file_.WriteInteger(sec, "CriteriaField", r.CriteriaField);
    file_.WriteInteger(sec, "ActionType", r.ActionType);
    file_.WriteString(sec, "DownloadDestination", r.DownloadDestination);
    // The key is left out when empty; LoadIncomingRules reads a missing SoundFile as "", so the
    // value survives the round trip.
    if (!r.SoundFile.empty()) file_.WriteString(sec, "SoundFile", r.SoundFile);
  }
}

void cIncomingRules::AddIncomingRule(const cIncomingRule& rule) {
  rules_.push_back(rule);
  SaveIncomingRules();
}

void cIncomingRules::ReplaceIncomingRule(size_t index, const cIncomingRule& rule) {
  CheckIndex(index, rules_.size());
  rules_[index] = rule;
  SaveIncomingRules();
}

void cIncomingRules::DeleteIncomingRule(size_t index) {
  CheckIndex(index, rules_.size());
  // Swapping the last rule into the gap changes the order: deleting index 0 of {A, B, C} gives {C,
  // B}, and since the first match wins, C now runs before B.
  if (index != rules_.size() - 1) std::swap(rules_[index], rules_.back());
  rules_.pop_back();
  SaveIncomingRules();
}

void cIncomingRules::SwapIncomingRules(size_t a, size_t b) {
  CheckIndex(a, rules_.size());
  CheckIndex(b, rules_.size());
  std::swap(rules_[a], rules_[b]);
  SaveIncomingRules();
}

// Builds "If the <field> <comparison> <criteria> then <action>"; the criteria text goes in
// untranslated, and an unknown action leaves the sentence ending in "then ".
std::string cIncomingRules::DescribeIncomingRule(const cIncomingRule& rule) {
  std::string text = Translate("If the") + " ";
  text += Translate(CriteriaFieldWord(rule.CriteriaField));
  text += " " + Translate(CriteriaTypeWord(rule.CriteriaType));
  text += " " + rule.Criteria + " " + Translate("then") + " ";
  switch (rule.ActionType) {
    case kInActionDelete:
      text += Translate("Delete from server and don't download");
      break;
    case kInActionDownload:
      text +=
          Translate("Download to folder ") + DescribeRuleFolder(folders_, rule.DownloadDestination);
      break;
    case kInActionKeepOnServer:
      text += Translate("Download but do not delete from server");
      break;
    case kInActionIgnore:
      text += Translate("Ignore message");
      break;
    case kInActionPlaySound:
      text += Translate("Play a sound: ") + platform::BaseName(rule.SoundFile);
      break;
    default:
      break;
  }
  return text;
}

cIncomingRule cIncomingRules::ApplyIncomingRules(const cDA3Message& msg) {
  for (const cIncomingRule& rule : rules_) {
    // Each rule reads its own field of the message, so successive rules may compare different
    // parts of the same message.
    if (!RuleMatches(rule.CriteriaType, rule.Criteria, RuleFieldText(msg, rule.CriteriaField)))
      continue;
    cIncomingRule result = rule;
    if (result.ActionType == kInActionDownload || result.ActionType == kInActionKeepOnServer) {
      // A missing mailbox file warns the user and redirects to the Inbox, but the action keeps its
      // value, so "keep on server" still holds.
      if (!folders_.MailboxExists(result.DownloadDestination)) {
        dialogs_.MessageBox(
            Translate("Invalid rule"),
            Translate("A rule corresponding to a received message points to an invalid folder:") +
                "\r\n" + result.DownloadDestination + "\r\n" +
                Translate("Please review the rule from (menu) Configure -> incoming rules"),
            MsgIcon::kWarning, MsgButtons::kOk);
        result.DownloadDestination = folders_.InboxPath();
      }
    } else if (result.ActionType == kInActionPlaySound) {
      // An empty SoundFile plays nothing, yet the rule still turns into a download into the Inbox.
      if (!result.SoundFile.empty()) sound_.Play(result.SoundFile);
      result.ActionType = kInActionDownload;
      result.DownloadDestination = folders_.InboxPath();
    }
    return result;
  }
  // No rule matched: download into the Inbox with empty criteria texts.
  cIncomingRule none;
  none.ActionType = kInActionDownload;
  none.DownloadDestination = folders_.InboxPath();
  return none;
}

void cIncomingRules::BlockSender(const cDA3Message& msg) {
  cIncomingRule rule;
  // Criteria is the From text exactly as stored on the message, compared with "is" on the author
  // field.
  rule.Criteria = msg.From;
  rule.CriteriaType = kCmpIs;
  rule.CriteriaField = kFieldAuthor;
  rule.ActionType = kInActionDelete;
  // The rule is saved to the file before the message box appears.
  AddIncomingRule(rule);
  dialogs_.MessageBox(
      Translate("Rule created"),
      Translate("Person blocked successfuly, all mail from that address will in the future be "
                "deleted without downloading.") +
          "\r\n\r\n" +
          Translate("if you wish to remove this rule in the future, go to \"Manage -> incoming "
                    "rules\" and remove this rule."),
      MsgIcon::kInformation, MsgButtons::kOk);
}

}  // namespace rp
