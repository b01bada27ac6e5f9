// The rule dialogs' logic: one incoming or outgoing rule being edited, with
// the suggestions a message gives for each criteria field, the destination
// mailbox picked through the mailbox picker, and the sound file of the
// "Play a sound" choice. The window only shows this state and reports the
// user's actions; it makes no decision of its own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "rules/unitIncomingRulesSupport.h"
#include "rules/unitOutgoingRulesSupport.h"
#include "rules/unitSelectFolder.h"
#include "store/unitCRV3Message.h"
#include "store/unitFoldersSupport.h"

namespace rp {

enum class TRuleKind { kIncoming, kOutgoing };

// One choice of the "Then:" part: the action value it stores and its
// caption.
struct cRuleActionChoice {
  int Action;
  const char* Caption;
};

inline constexpr const char* kSoundFileFilter = "Wave files (*.wav)|*.wav|All files (*.*)|*.*";

class IRuleDialogView {
 public:
  virtual ~IRuleDialogView() = default;
  // The state changed (criteria, field, comparison, action, destination or
  // sound file): show it again.
  virtual void RuleChanged() = 0;
  // The file dialog for an existing file, with kSoundFileFilter; false when
  // cancelled.
  virtual bool AskSoundFile(std::string& path) = 0;
};

class cRuleDialog {
 public:
  // tree: the main window's folder tree; picker opens the mailbox picker.
  // Both must outlive the object. Starts as a new rule (criteria field
  // "Subject", comparison "Contains", empty criteria, the Inbox or Sent
  // Items as destination).
  cRuleDialog(TRuleKind kind, const cMailTree& tree, IFolderPicker& picker);

  // The window showing this state; nullptr for none. Must outlive its use.
  void SetView(IRuleDialogView* view) { view_ = view; }

  TRuleKind Kind() const { return kind_; }
  std::string Caption() const;
  // The seven criteria-field captions, the four comparison captions, and the
  // action choices in the order the window lists them.
  std::vector<std::string> FieldCaptions() const;
  static std::vector<std::string> TypeCaptions();
  std::vector<cRuleActionChoice> ActionChoices() const;
  // The action the "Play a sound" choice stores.
  int SoundAction() const;

  // The state the window shows.
  int Field() const { return field_; }
  int Type() const { return type_; }
  const std::string& Criteria() const { return criteria_; }
  bool CriteriaEdited() const { return edited_; }
  int Action() const { return action_; }
  const std::string& DestinationPath() const { return dest_path_; }
  const std::string& DestinationCaption() const { return dest_caption_; }
  const std::string& SoundFile() const { return sound_; }
  const std::array<std::string, 7>& Suggestions() const { return suggestions_; }

  // An existing rule: its values, the destination shown by its mailbox's
  // caption (a path outside the tree shows as an invalid file), the
  // criteria counting as edited.
  void LoadIncoming(const cIncomingRule& rule);
  void LoadOutgoing(const cOutgoingRule& rule);
  // The suggestions of a message: author, subject, recipients, "Sender",
  // CC, account, and nothing for the body.
  void SuggestFrom(const cDA3Message& msg);

  // The window was shown: the criteria becomes the chosen field's
  // suggestion unless the user edited it.
  void Shown();
  // The user picked a criteria field (0..6), a comparison (0..3) or an
  // action choice; values out of range are ignored.
  void PickField(int field);
  void PickType(int type);
  void PickAction(int action);
  // The user typed in the criteria: from now on suggestions leave it alone.
  void EditCriteria(const std::string& text);
  // Destination "...": the picker with the caption "Rule destination
  // folder"; on OK the picked mailbox becomes the destination. True when
  // one was picked.
  bool PickDestination();
  // Sound "...": on OK the file becomes the sound file and "Play a sound"
  // the chosen action. True when a file was chosen.
  bool PickSound();

  // The rule as the controls say; the destination is kept whatever the
  // action.
  cIncomingRule TakeIncoming() const;
  cOutgoingRule TakeOutgoing() const;

 private:
  void SetDestination(const std::string& path);
  void Changed();

  TRuleKind kind_;
  const cMailTree& tree_;
  IFolderPicker& picker_;
  IRuleDialogView* view_ = nullptr;
  int field_ = kFieldSubject;
  int type_ = kCmpContains;
  std::string criteria_;
  bool edited_ = false;
  int action_;
  std::string dest_path_;
  std::string dest_caption_;
  std::string sound_;
  std::array<std::string, 7> suggestions_;
};

}  // namespace rp
