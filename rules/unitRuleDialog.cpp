/*
 * Holds the editing state of the rule properties dialog for either rule kind, and notifies the
 * attached view through Changed after most edits. The constructor sets the default action and
 * destination; LoadIncoming or LoadOutgoing copy in an existing rule, and the Pick and Edit
 * methods change single parts. SuggestFrom and Shown offer the chosen field's text of a message as
 * criteria until the user types or a rule is loaded, both of which set edited_. TakeIncoming or
 * TakeOutgoing copy the state back into a rule of the matching kind.
 */
#include "rules/unitRuleDialog.h"

#include "shell/unitUtils.h"

namespace rp {

cRuleDialog::cRuleDialog(TRuleKind kind, const cMailTree& tree, IFolderPicker& picker)
    : kind_(kind),
      tree_(tree),
      picker_(picker),
      action_(kind == TRuleKind::kIncoming ? int{kInActionDownload} : int{kOutActionMove}) {
  const cMailNode* node = kind == TRuleKind::kIncoming ? tree.InboxNode() : tree.SentItemsNode();
  const char* name = kind == TRuleKind::kIncoming ? "Inbox" : "Sent Items";
  // Without an Inbox or Sent Items node the path is built from MailFolder(), the plain name and
  // kMailboxExtension, and the plain name is shown as the caption.
  dest_path_ = node ? tree.NodePath(node) : tree.MailFolder() + name + kMailboxExtension;
  dest_caption_ = node ? node->Caption : name;
}

std::string cRuleDialog::Caption() const {
  return Translate(kind_ == TRuleKind::kIncoming ? "Incoming rule properties"
                                                 : "Outgoing rule properties");
}

std::vector<std::string> cRuleDialog::FieldCaptions() const {
  // Same order as the texts SuggestFrom collects, so one index picks both the caption and its
  // suggested criteria.
  return {Translate("Author"),
          Translate("Subject"),
          Translate("Recipient"),
          Translate("\"Sender\" field"),
          Translate("CC field"),
          Translate(kind_ == TRuleKind::kIncoming ? "Account with which it was received"
                                                  : "Account with which it was sent"),
          Translate("Body")};
}

std::vector<std::string> cRuleDialog::TypeCaptions() {
  return {Translate("Is"), Translate("Is not"), Translate("Contains"),
          Translate("Doesn't contain")};
}

std::vector<cRuleActionChoice> cRuleDialog::ActionChoices() const {
  // Only these actions can be chosen through PickAction; outgoing lists Copy before Move and
  // offers no Sent Items action.
  if (kind_ == TRuleKind::kIncoming)
    return {{kInActionDelete, "Delete message off server"},
            {kInActionDownload, "Download it to"},
            {kInActionKeepOnServer, "Download but do not delete from server"},
            {kInActionIgnore, "Do not download from server"},
            {kInActionPlaySound, "Play a sound"}};
  return {{kOutActionCopy, "Copy it to..."},
          {kOutActionMove, "Move it to..."},
          {kOutActionPlaySound, "Play a sound"}};
}

int cRuleDialog::SoundAction() const {
  return kind_ == TRuleKind::kIncoming ? int{kInActionPlaySound} : int{kOutActionPlaySound};
}

void cRuleDialog::SetDestination(const std::string& path) {
  dest_path_ = path;
  // A path outside the tree keeps its place but says that it is broken,
  // so the user knows to pick a mailbox again.
  if (const cMailNode* node = tree_.FindNodeByPath(path))
    dest_caption_ = node->Caption;
  else
    dest_caption_ = platform::BaseName(path) + Translate(" <-- invalid file!");
}

void cRuleDialog::LoadIncoming(const cIncomingRule& rule) {
  field_ = rule.CriteriaField;
  type_ = rule.CriteriaType;
  criteria_ = rule.Criteria;
  // Loading marks the criteria as the user's, so Shown and PickField will not replace it with a
  // suggestion.
  edited_ = true;
  action_ = rule.ActionType;
  sound_ = rule.SoundFile;
  // SetDestination flags a path that is not in the tree as invalid in the caption while keeping
  // the path.
  SetDestination(rule.DownloadDestination);
  Changed();
}

void cRuleDialog::LoadOutgoing(const cOutgoingRule& rule) {
  field_ = rule.CriteriaField;
  type_ = rule.CriteriaType;
  criteria_ = rule.Criteria;
  edited_ = true;
  action_ = rule.ActionType;
  sound_ = rule.SoundFile;
  SetDestination(rule.MoveDestination);
  Changed();
}

void cRuleDialog::SuggestFrom(const cDA3Message& msg) {
  // The last, empty entry pairs with the last field caption, "Body", so no body text is ever
  // proposed.
  suggestions_ = {msg.From, msg.Subject, msg.SendTo, msg.Sender, msg.CC, msg.Account, ""};
}

void cRuleDialog::Shown() {
  // The size check covers a dialog shown without SuggestFrom, when suggestions_ is still empty.
  if (!edited_ && field_ >= 0 && field_ < static_cast<int>(suggestions_.size())) {
    criteria_ = suggestions_[static_cast<size_t>(field_)];
    Changed();
  }
}

void cRuleDialog::PickField(int field) {
  // An out-of-range field is ignored without notifying the view.
  if (field < kFieldAuthor || field > kFieldBody) return;
  field_ = field;
  if (!edited_) criteria_ = suggestions_[static_cast<size_t>(field)];
  Changed();
}

void cRuleDialog::PickType(int type) {
  if (type < kCmpIs || type > kCmpDoesNotContain) return;
  type_ = type;
  Changed();
}

void cRuleDialog::PickAction(int action) {
  // Any action not offered for this dialog's kind leaves action_ as it is and skips Changed.
  for (const cRuleActionChoice& c : ActionChoices()) {
    if (c.Action != action) continue;
    action_ = action;
    Changed();
    return;
  }
}

// Unlike the other setters this does not call Changed; edited_ stops later suggestions from
// overwriting the typed text.
void cRuleDialog::EditCriteria(const std::string& text) {
  criteria_ = text;
  edited_ = true;
}

bool cRuleDialog::PickDestination() {
  // The picker starts on the mailbox the rule files into now.
  const cMailNode* node =
      picker_.PickFolder(Translate(kRuleDestinationCaption), tree_.FindNodeByPath(dest_path_));
  // Rejects a cancelled pick, a node that is not a mailbox, and a node outside this tree, leaving
  // the old destination in place.
  if (!node || !node->IsMailbox() || !tree_.Contains(node)) return false;
  dest_path_ = tree_.NodePath(node);
  dest_caption_ = node->Caption;
  Changed();
  return true;
}

bool cRuleDialog::PickSound() {
  std::string path = sound_;
  // Without a view there is nobody to ask; path goes in holding the current sound file.
  if (!view_ || !view_->AskSoundFile(path)) return false;
  sound_ = path;
  // Choosing a sound also switches the action to this kind's "Play a sound".
  action_ = SoundAction();
  Changed();
  return true;
}

cIncomingRule cRuleDialog::TakeIncoming() const {
  cIncomingRule r;
  r.Criteria = criteria_;
  r.CriteriaType = type_;
  r.CriteriaField = field_;
  r.ActionType = action_;
  // The destination is copied even when the action does not use it.
  r.DownloadDestination = dest_path_;
  r.SoundFile = sound_;
  return r;
}

cOutgoingRule cRuleDialog::TakeOutgoing() const {
  cOutgoingRule r;
  r.Criteria = criteria_;
  r.CriteriaType = type_;
  r.CriteriaField = field_;
  r.ActionType = action_;
  r.MoveDestination = dest_path_;
  r.SoundFile = sound_;
  return r;
}

void cRuleDialog::Changed() {
  // With no view attached, changes are kept without any notification.
  if (view_) view_->RuleChanged();
}

}  // namespace rp
