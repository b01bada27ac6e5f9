// The incoming rules: an ordered list, first match wins, that decides for
// each fetched message whether it is deleted on the server, stored in a
// mailbox (and kept on the server or not), or ignored.
//
// The list lives in a cIncomingRules object that the main window creates
// once and hands to whoever needs it; it mirrors "DA3_IncomingRules.ini":
// every change rewrites the file at once as sections "Rule #1", "Rule #2"...
//
// Positions are 0-based indices into Rules(); an index out of range throws
// std::out_of_range.
#pragma once

#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/IniFile.h"
#include "rules/unitRulesSharedUtils.h"
#include "shell/unitDialogs.h"
#include "store/unitCRV3Message.h"

namespace rp {

// Actions of an incoming rule.
enum : int {
  kInActionDelete = 0,        // delete on the server, do not store
  kInActionDownload = 1,      // store in DownloadDestination
  kInActionKeepOnServer = 2,  // store in DownloadDestination, never delete on the server
  kInActionIgnore = 3,        // neither store nor delete
  kInActionPlaySound = 4,     // play SoundFile, then file the message as if no rule matched
};

struct cIncomingRule {
  std::string Criteria;
  int CriteriaType = 0;
  int CriteriaField = 1;
  int ActionType = 1;
  std::string DownloadDestination;
  std::string SoundFile;  // wave file of the "Play a sound" action
};

class cIncomingRules {
 public:
  // file: "DA3_IncomingRules.ini"; folders: the mail folder tree; dialogs:
  // where the invalid-folder warning and the "Block sender" message go. All
  // three must outlive the object.
  // sound plays the files of "play a sound" rules and must outlive the
  // object too; without one they play nothing.
  cIncomingRules(platform::IniFile& file, IRuleFolders& folders, IDialogs& dialogs,
                 platform::SoundPlayer& sound = platform::SilentSoundPlayer())
      : file_(file), folders_(folders), dialogs_(dialogs), sound_(sound) {}

  const std::vector<cIncomingRule>& Rules() const { return rules_; }

  // Fills the list from the file: every section in file order, whatever its
  // name, with the defaults Criteria "", CriteriaType 0, CriteriaField 1,
  // ActionType 1, DownloadDestination "", SoundFile "".
  void LoadIncomingRules();
  // Erases every section of the file, then writes the list as "Rule #1"...
  // with the keys Criteria, CriteriaType, CriteriaField, ActionType,
  // DownloadDestination (and SoundFile when it is not empty), in one write.
  void SaveIncomingRules();

  void AddIncomingRule(const cIncomingRule& rule);
  void ReplaceIncomingRule(size_t index, const cIncomingRule& rule);
  // Moves the last rule into the gap, then shortens the list by one.
  void DeleteIncomingRule(size_t index);
  void SwapIncomingRules(size_t a, size_t b);

  // The rule's one-line text, e.g. "If the SUBJECT contains sale then
  // Download to folder Junk".
  std::string DescribeIncomingRule(const cIncomingRule& rule);

  // What to do with a fetched message: a copy of the first rule that
  // matches, or action 1 into the Inbox when none does.
  //   - Action 1 or 2 with no mailbox file at DownloadDestination: the
  //     "Invalid rule" warning, then the Inbox as destination. The action
  //     keeps its value, so a rule that says "keep on server" still keeps
  //     the message on the server.
  //   - Action 4 ("Play a sound"): the wave file is played here, and the
  //     result is action 1 into the Inbox (SoundFile kept), so the message
  //     is filed as if no rule had matched rather than dropped.
  //   - Actions 0, 3 and out-of-range values come back unchanged.
  cIncomingRule ApplyIncomingRules(const cDA3Message& msg);

  // Appends the rule "author is <msg.From> -> delete on the server" and
  // tells the user so.
  void BlockSender(const cDA3Message& msg);

 private:
  platform::IniFile& file_;
  IRuleFolders& folders_;
  IDialogs& dialogs_;
  platform::SoundPlayer& sound_;
  std::vector<cIncomingRule> rules_;
};

}  // namespace rp
