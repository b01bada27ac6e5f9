/*
 * Keeps the outgoing rule list in memory and in its ini file, each edit changing rules_ and then
 * rewriting the whole file through SaveOutgoingRules. ApplyOutgoingRules returns an adjusted copy
 * of the first rule whose field text matches a sent message, falling back to Sent Items whenever
 * the rule cannot be carried out as written. Index checks come before any change, so a bad index
 * throws with nothing modified.
 */
#include "rules/unitOutgoingRulesSupport.h"

#include <stdexcept>
#include <utility>

#include "platform/Desktop.h"
#include "shell/unitUtils.h"

namespace rp {

namespace {

void CheckIndex(size_t index, size_t size) {
  // index == size throws as well, so an empty list rejects every index.
  if (index >= size) throw std::out_of_range("outgoing rule index out of range");
}

}  // namespace

void cOutgoingRules::LoadOutgoingRules() {
  const std::vector<std::string> sections = file_.ReadSections();
  rules_.assign(sections.size(), cOutgoingRule{});
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string& sec = sections[i];
    cOutgoingRule& r = rules_[i];
    r.Criteria = file_.ReadString(sec, "Criteria", "");
    r.CriteriaType = file_.ReadInteger(sec, "CriteriaType", 0);
    r.CriteriaField = file_.ReadInteger(sec, "CriteriaField", 1);
    // The default action here is 0 (move), unlike the incoming list, whose default is 1.
    r.ActionType = file_.ReadInteger(sec, "ActionType", 0);
    r.MoveDestination = file_.ReadString(sec, "MoveDestination", "");
    r.SoundFile = file_.ReadString(sec, "SoundFile", "");
  }
}

void cOutgoingRules::SaveOutgoingRules() {
  platform::IniFile::BatchUpdate batch(file_);
  // Erasing first removes sections beyond the new list length, so deleted rules are not loaded
  // back.
  for (const std::string& sec : file_.ReadSections()) file_.EraseSection(sec);
  for (size_t i = 0; i < rules_.size(); ++i) {
    const cOutgoingRule& r = rules_[i];
    const std::string sec = "Rule #" + std::to_string(i + 1);
    file_.WriteString(sec, "Criteria", r.Criteria);
    file_.WriteInteger(sec, "CriteriaType", r.CriteriaType);
    file_.WriteInteger(sec, "CriteriaField", r.CriteriaField);
    file_.WriteInteger(sec, "ActionType", r.ActionType);
    file_.WriteString(sec, "MoveDestination", r.MoveDestination);
    // Written only when set; a missing key loads back as "".
    if (!r.SoundFile.empty()) file_.WriteString(sec, "SoundFile", r.SoundFile);
  }
}

void cOutgoingRules::AddOutgoingRule(const cOutgoingRule& rule) {
  rules_.push_back(rule);
  SaveOutgoingRules();
}

void cOutgoingRules::ReplaceOutgoingRule(size_t index, const cOutgoingRule& rule) {
  CheckIndex(index, rules_.size());
  rules_[index] = rule;
  SaveOutgoingRules();
}

void cOutgoingRules::DeleteOutgoingRule(size_t index) {
  CheckIndex(index, rules_.size());
  // Order changes: deleting index 0 of {A, B, C} gives {C, B}, and C then takes precedence over B.
  if (index != rules_.size() - 1) std::swap(rules_[index], rules_.back());
  rules_.pop_back();
  SaveOutgoingRules();
}

void cOutgoingRules::SwapOutgoingRules(size_t a, size_t b) {
  CheckIndex(a, rules_.size());
  CheckIndex(b, rules_.size());
  std::swap(rules_[a], rules_[b]);
  SaveOutgoingRules();
}

// Action 2 (Sent Items) has no case, so such a rule's text ends in "then ".
std::string cOutgoingRules::DescribeOutgoingRule(const cOutgoingRule& rule) {
  std::string text = Translate("If the") + " ";
  text += Translate(CriteriaFieldWord(rule.CriteriaField));
  text += " " + Translate(CriteriaTypeWord(rule.CriteriaType));
  text += " " + rule.Criteria + " " + Translate("then") + " ";
  switch (rule.ActionType) {
    case kOutActionMove:
      text += Translate("move to folder ") + DescribeRuleFolder(folders_, rule.MoveDestination);
      break;
    case kOutActionCopy:
      text += Translate("copy to folder ") + DescribeRuleFolder(folders_, rule.MoveDestination);
      break;
    case kOutActionPlaySound:
      text += Translate("Play a sound: ") + platform::BaseName(rule.SoundFile);
      break;
    default:
      break;
  }
  return text;
}

cOutgoingRule cOutgoingRules::ApplyOutgoingRules(const cDA3Message& msg) {
  for (const cOutgoingRule& rule : rules_) {
    if (!RuleMatches(rule.CriteriaType, rule.Criteria, RuleFieldText(msg, rule.CriteriaField)))
      continue;
    cOutgoingRule result = rule;
    if (result.ActionType == kOutActionMove || result.ActionType == kOutActionCopy) {
      if (!folders_.MailboxExists(result.MoveDestination)) {
        dialogs_.MessageBox(
            Translate("Invalid rule"),
            Translate("A rule corresponding to a sent message points to an invalid folder:") +
                "\r\n" + result.MoveDestination + "\r\n" +
                Translate("Please review the rule from (menu) Configure -> outgoing rules"),
            MsgIcon::kWarning, MsgButtons::kOk);
        // Only the action changes; MoveDestination still holds the missing path, so callers must
        // act on ActionType 2 and ignore the path.
        result.ActionType = kOutActionSentItems;
      }
    } else if (result.ActionType == kOutActionPlaySound) {
      // An empty SoundFile plays nothing; the message still goes to Sent Items.
      if (!result.SoundFile.empty()) sound_.Play(result.SoundFile);
      result.ActionType = kOutActionSentItems;
      // Cleared so a Sent Items result carries no destination, like the no-match result; SoundFile
      // is kept.
      result.MoveDestination.clear();
    }
    return result;
  }
  // A default-built rule has empty texts, so only ActionType 2 tells the caller where the message
  // goes.
  cOutgoingRule none;
  none.ActionType = kOutActionSentItems;
  return none;
}

}  // namespace rp
