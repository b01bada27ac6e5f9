/*
 * Drives the rules management window for either rule list. The base class keeps the row texts and
 * the selected row, runs the rule dialog for new and edited rules, reorders and deletes rules,
 * stores the window size in the options file and runs a dry-run test. Each change goes to the rule
 * list first, then Fill rebuilds every row from the list and ShowRow selects a row and tells the
 * view. The incoming and outgoing subclasses only supply texts and pass each hook on to their own
 * rule list, folders and dry run. Two free functions build a rule from a message.
 */
#include "rules/unitTRulesWindow.h"

#include "shell/unitUtils.h"

namespace rp {

cTRulesWindow::cTRulesWindow(IRulesWindowView& view, platform::IniFile& options,
                             const cMailTree& tree, IFolderPicker& picker, IRuleTestSource& tests,
                             IDialogs& dialogs)
    : tree_(tree),
      view_(view),
      options_(options),
      picker_(picker),
      tests_(tests),
      dialogs_(dialogs) {}

void cTRulesWindow::Open() {
  // Rows must exist before a row can be selected: the first rule, or none for an empty list.
  Fill();
  ShowRow(rows_.empty() ? -1 : 0);
}

std::optional<int> cTRulesWindow::StoredWidth() const {
  // An absent or empty key means no stored width; a present one is read with the minimum as its
  // default.
  if (options_.ReadString(kRulesWindowSection, "Width", "").empty()) return std::nullopt;
  return options_.ReadInteger(kRulesWindowSection, "Width", kRulesWindowMinWidth);
}

std::optional<int> cTRulesWindow::StoredHeight() const {
  if (options_.ReadString(kRulesWindowSection, "Height", "").empty()) return std::nullopt;
  return options_.ReadInteger(kRulesWindowSection, "Height", kRulesWindowMinHeight);
}

void cTRulesWindow::SaveSize(int width, int height) {
  // Both sizes are written inside one batch update of the options file.
  platform::IniFile::BatchUpdate batch(options_);
  options_.WriteInteger(kRulesWindowSection, "Height", height);
  options_.WriteInteger(kRulesWindowSection, "Width", width);
}

void cTRulesWindow::Fill() {
  rows_.clear();
  for (size_t i = 0; i < Count(); ++i) rows_.push_back(RowText(i));
  // A selection past the new row count is dropped instead of being left beyond the list.
  if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
  view_.RowsChanged();
}

void cTRulesWindow::ShowRow(int row) {
  // Unlike Select, ShowRow also tells the view; any row out of range becomes -1.
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
  view_.ShowSelection(selected_);
}

void cTRulesWindow::Select(int row) {
  // Only records the row; the view is not told.
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void cTRulesWindow::New() {
  // A fresh dialog starts as a new rule; cancelling leaves the list untouched.
  cRuleDialog dialog(Kind(), tree_, picker_);
  if (!view_.RunRuleDialog(dialog)) return;
  AddRule(dialog);
  Fill();
  // The last row is selected after the list is rebuilt.
  ShowRow(static_cast<int>(rows_.size()) - 1);
}

void cTRulesWindow::Properties() {
  if (selected_ < 0) return;
  // The row is fixed before the dialog runs, so the result replaces the rule it was loaded from.
  const int row = selected_;
  cRuleDialog dialog(Kind(), tree_, picker_);
  LoadRule(static_cast<size_t>(row), dialog);
  if (!view_.RunRuleDialog(dialog)) return;
  ReplaceRule(static_cast<size_t>(row), dialog);
  Fill();
  ShowRow(row);
}

void cTRulesWindow::Delete() {
  if (selected_ < 0) return;
  const int row = selected_;
  // Deleting the last row moves the selection up by one; deleting the only rule leaves -1.
  DeleteRule(static_cast<size_t>(row));
  Fill();
  // The last rule now stands in the gap; keep the same place selected.
  ShowRow(row < static_cast<int>(rows_.size()) ? row : static_cast<int>(rows_.size()) - 1);
}

void cTRulesWindow::Move(int from, int to) {
  // The indices are not checked here: Up and Down pass only neighbouring rows that exist.
  SwapRules(static_cast<size_t>(from), static_cast<size_t>(to));
  Fill();
  ShowRow(to);
  // The list gets the focus back after the move.
  view_.FocusList();
}

void cTRulesWindow::Up() {
  if (selected_ > 0) Move(selected_, selected_ - 1);
}

void cTRulesWindow::Down() {
  if (selected_ >= 0 && selected_ + 1 < static_cast<int>(rows_.size()))
    Move(selected_, selected_ + 1);
}

void cTRulesWindow::Test() {
  cDA3Message msg;
  // The selected message comes first; only without one is the user asked for a message file, and a
  // file that cannot be read shows its error and ends the test.
  if (!tests_.SelectedMessage(msg)) {
    std::string path, error;
    if (!view_.AskMessageFile(path)) return;
    if (!tests_.MessageFromFile(path, msg, error)) {
      dialogs_.MessageBox(Translate("Test"), error, MsgIcon::kError, MsgButtons::kOk);
      return;
    }
  }
  const cRuleDryRun run = DryRun(msg);
  // The lambda captures by reference, so the mail folder is held in a local that outlives the
  // report call.
  const std::string mail_folder = tree_.MailFolder();
  view_.ShowTestResult(DryRunReport(
      run, true, [&](const std::string& path) { return MailboxNameBelow(mail_folder, path); }));
  // The first matching rule's row is selected so the user sees which rule would act.
  if (run.Rule >= 0) ShowRow(run.Rule);
}

// ---- Incoming ----------------------------------------------------------------

std::string cIncomingRulesWindow::Caption() const {
  return Translate("Incoming rules management");
}
std::string cIncomingRulesWindow::Title() const {
  return Translate("Incoming message rules window");
}
std::string cIncomingRulesWindow::Description() const {
  return Translate(
      "Use this window to change or remove message rules, which you can use to sort incoming "
      "mail according to your own preferences. (Rules in the begining of the list receive "
      "priority)");
}

std::string cIncomingRulesWindow::RowText(size_t index) {
  return rules_.DescribeIncomingRule(rules_.Rules()[index]);
}

void cIncomingRulesWindow::LoadRule(size_t index, cRuleDialog& dialog) {
  // at() throws for an index past the list.
  dialog.LoadIncoming(rules_.Rules().at(index));
}

void cIncomingRulesWindow::AddRule(const cRuleDialog& dialog) {
  rules_.AddIncomingRule(dialog.TakeIncoming());
}

void cIncomingRulesWindow::ReplaceRule(size_t index, const cRuleDialog& dialog) {
  rules_.ReplaceIncomingRule(index, dialog.TakeIncoming());
}

cRuleDryRun cIncomingRulesWindow::DryRun(const cDA3Message& msg) {
  return DryRunIncomingRules(rules_, folders_, msg);
}

// ---- Outgoing ----------------------------------------------------------------

std::string cOutgoingRulesWindow::Caption() const {
  return Translate("Outgoing rules management window");
}
std::string cOutgoingRulesWindow::Title() const {
  return Translate("Outgoing rules");
}
std::string cOutgoingRulesWindow::Description() const {
  return Translate(
      "Use this this window manage outgoing rules that are applied to the messages you send. "
      "Rules at the top of the list receive priority");
}

std::string cOutgoingRulesWindow::RowText(size_t index) {
  return rules_.DescribeOutgoingRule(rules_.Rules()[index]);
}

void cOutgoingRulesWindow::LoadRule(size_t index, cRuleDialog& dialog) {
  dialog.LoadOutgoing(rules_.Rules().at(index));
}

void cOutgoingRulesWindow::AddRule(const cRuleDialog& dialog) {
  rules_.AddOutgoingRule(dialog.TakeOutgoing());
}

void cOutgoingRulesWindow::ReplaceRule(size_t index, const cRuleDialog& dialog) {
  rules_.ReplaceOutgoingRule(index, dialog.TakeOutgoing());
}

cRuleDryRun cOutgoingRulesWindow::DryRun(const cDA3Message& msg) {
  return DryRunOutgoingRules(rules_, folders_, msg);
}

// ---- A rule from a message ------------------------------------------------------

bool CreateIncomingRuleFrom(const cDA3Message& msg, cIncomingRules& rules, const cMailTree& tree,
                            IFolderPicker& picker, const std::function<bool(cRuleDialog&)>& run) {
  // The dialog is seeded with the message's suggestions; run shows it, and the rule is added only
  // when run returns true.
  cRuleDialog dialog(TRuleKind::kIncoming, tree, picker);
  dialog.SuggestFrom(msg);
  if (!run(dialog)) return false;
  rules.AddIncomingRule(dialog.TakeIncoming());
  return true;
}

bool CreateOutgoingRuleFrom(const cDA3Message& msg, cOutgoingRules& rules, const cMailTree& tree,
                            IFolderPicker& picker, const std::function<bool(cRuleDialog&)>& run) {
  // Same steps as the incoming case, on the outgoing list.
  cRuleDialog dialog(TRuleKind::kOutgoing, tree, picker);
  dialog.SuggestFrom(msg);
  if (!run(dialog)) return false;
  rules.AddOutgoingRule(dialog.TakeOutgoing());
  return true;
}

}  // namespace rp
