// The outgoing rules: an ordered list, first match wins, that decides where
// a message goes after the SMTP server accepted it (moved to another
// mailbox, or copied there besides Sent Items).
//
// The list lives in a cOutgoingRules object that the main window creates
// once; it mirrors "DA3_OutgoingRules.ini" ("Rule #1", "Rule #2"...), every
// change rewriting the file at once. Positions are 0-based indices; an index
// out of range throws std::out_of_range.
#pragma once

#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/IniFile.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "store/unitCRV3Message.h"

namespace rp {

// Actions of an outgoing rule.
enum : int {
  kOutActionMove = 0,       // move into MoveDestination instead of Sent Items
  kOutActionCopy = 1,       // add a copy to MoveDestination, move into Sent Items
  kOutActionSentItems = 2,  // move into Sent Items (no rule, or its folder is missing)
  kOutActionPlaySound = 3,  // play SoundFile, then move into Sent Items
};

struct cOutgoingRule {
  std::string Criteria;
  int CriteriaType = 0;
  int CriteriaField = 1;
  int ActionType = 0;
  std::string MoveDestination;
  std::string SoundFile;  // wave file of the "Play a sound" action
};

class cOutgoingRules {
 public:
  // sound plays the files of "play a sound" rules and must outlive the
  // object too; without one they play nothing.
  cOutgoingRules(platform::IniFile& file, IRuleFolders& folders, IDialogs& dialogs,
                 platform::SoundPlayer& sound = platform::SilentSoundPlayer())
      : file_(file), folders_(folders), dialogs_(dialogs), sound_(sound) {}

  const std::vector<cOutgoingRule>& Rules() const { return rules_; }

  // Every section in file order, defaults Criteria "", CriteriaType 0,
  // CriteriaField 1, ActionType 0, MoveDestination "", SoundFile "".
  void LoadOutgoingRules();
  // Erases every section, then writes "Rule #1"... with Criteria,
  // CriteriaType, CriteriaField, ActionType, MoveDestination (and SoundFile
  // when it is not empty), in one write.
  void SaveOutgoingRules();

  void AddOutgoingRule(const cOutgoingRule& rule);
  void ReplaceOutgoingRule(size_t index, const cOutgoingRule& rule);
  // Moves the last rule into the gap, then shortens the list by one.
  void DeleteOutgoingRule(size_t index);
  void SwapOutgoingRules(size_t a, size_t b);

  std::string DescribeOutgoingRule(const cOutgoingRule& rule);

  // Where a message that was just sent goes: a copy of the first rule that
  // matches, or action 2 (Sent Items) with empty texts when none does.
  //   - Action 0 or 1 with no mailbox file at MoveDestination: the "Invalid
  //     rule" warning, then action 2.
  //   - Action 3 ("Play a sound"): the wave file is played here and the
  //     result is action 2 (SoundFile kept), so the message goes to Sent
  //     Items instead of staying in its queue mailbox.
  //   - Action 2 and values above 3 come back unchanged.
  cOutgoingRule ApplyOutgoingRules(const cDA3Message& msg);

 private:
  platform::IniFile& file_;
  IRuleFolders& folders_;
  IDialogs& dialogs_;
  platform::SoundPlayer& sound_;
  std::vector<cOutgoingRule> rules_;
};

}  // namespace rp
