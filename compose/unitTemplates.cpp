/*
 * Contains the logic behind the message template editor and the template manager, with windows
 * bound through ITemplateView and ITemplatesView. The editor fills its view from a
 * cMessageTemplate and enables OK only while the description is filled. On OK it hands the values
 * to the accept callback. The manager keeps the names shown in names_ and opens the editor through
 * RunEditor, with Store as its callback. Store saves through SaveTemplate and shows any error,
 * which keeps the editor open.
 */
#include "compose/unitTemplates.h"

#include "compose/unitSignaturesSupport.h"
#include "transport/unitAccountsSupport.h"

namespace rp {

const std::vector<std::string>& TemplateFocusChoices() {
  static const std::vector<std::string> choices = {"Body", "Subject", "To field", "CC", "BCC"};
  return choices;
}

// ---- Editor ---------------------------------------------------------------------------

cTemplateLogic::cTemplateLogic(const cSettingsFiles& settings, ITemplateView& view,
                               TTemplateAccept accept)
    : settings_(settings), view_(view), accept_(std::move(accept)) {}

void cTemplateLogic::Open(const cMessageTemplate& t) {
  view_.SetSignatureChoices(SignatureNames(settings_));
  // Without an accounts file the account choice list is empty.
  view_.SetAccountChoices(settings_.AccountsFile ? AccountNames(settings_)
                                                 : std::vector<std::string>{});
  cMessageTemplate shown = t;
  // A focus value outside Body to BCC is shown as Body.
  if (shown.FocusedItem < kTemplateFocusBody || shown.FocusedItem > kTemplateFocusBCC)
    shown.FocusedItem = kTemplateFocusBody;
  view_.SetValues(shown);
  // Sets the OK button state for the values just shown.
  OnDescriptionChanged();
}

void cTemplateLogic::Shown() {
  // Only a new template, which has no description yet, gets the focus on its description.
  if (view_.Values().Name.empty()) view_.FocusDescription();
}

void cTemplateLogic::OnDescriptionChanged() {
  view_.SetOkEnabled(!view_.Values().Name.empty());
}

void cTemplateLogic::BrowseTextFile() {
  const std::string path = view_.AskTextFile(view_.Values().TextFile);
  // An empty answer, such as a cancelled dialog, keeps the current text file.
  if (!path.empty()) view_.SetTextFile(path);
}

bool cTemplateLogic::Accept() {
  const cMessageTemplate values = view_.Values();
  // Checked again because Accept can run while OK is enabled or not.
  if (values.Name.empty()) return false;
  // Without a callback every template with a description is accepted. A refusal puts the focus
  // back on the description for correction.
  if (accept_ && !accept_(values)) {
    view_.FocusDescription();
    return false;
  }
  return true;
}

// ---- Manager --------------------------------------------------------------------------

cTemplatesLogic::cTemplatesLogic(cSettingsFiles& settings, IDialogs& dialogs, ITemplatesView& view)
    : settings_(settings), dialogs_(dialogs), view_(view) {}

void cTemplatesLogic::Open() {
  // Shown in the order TemplateNames gives; the manager does not sort.
  names_ = TemplateNames(settings_);
  Show(names_.empty() ? -1 : 0);
}

void cTemplatesLogic::Show(int selected) {
  view_.SetEntries(names_);
  view_.SelectEntry(selected);
  OnSelectionChanged();
}

void cTemplatesLogic::OnSelectionChanged() {
  const int i = view_.SelectedEntry();
  view_.SetEntryCommandsEnabled(i >= 0 && i < static_cast<int>(names_.size()));
}

bool cTemplatesLogic::Store(const std::string& old_name, const cMessageTemplate& values,
                            std::string& stored) {
  cMessageTemplate t = values;
  std::string error;
  try {
    // Errors that are returned and errors that are thrown both end in one message box, and false
    // keeps the editor open.
    error = SaveTemplate(settings_, old_name, t);
  } catch (const std::exception& e) {
    error = std::string(Translate("The template could not be saved: ")) + e.what();
  }
  if (!error.empty()) {
    dialogs_.MessageBox(Translate("Error"), Translate(error), MsgIcon::kWarning, MsgButtons::kOk);
    return false;
  }
  // The name is taken from t after saving, since SaveTemplate receives t and not values.
  stored = t.Name;
  return true;
}

void cTemplatesLogic::Add() {
  cMessageTemplate empty;
  empty.FocusedItem = kTemplateFocusBody;
  std::string added;
  const bool ok = view_.RunEditor(
      empty, [&](const cMessageTemplate& values) { return Store("", values, added); });
  if (!ok || added.empty()) return;
  names_.push_back(added);
  Show(static_cast<int>(names_.size()) - 1);
}

void cTemplatesLogic::Properties() {
  const int i = view_.SelectedEntry();
  if (i < 0 || i >= static_cast<int>(names_.size())) return;
  // Each OK press saves against the name the entry had when the editor opened.
  const std::string old_name = names_[static_cast<size_t>(i)];
  std::string stored;
  const bool ok = view_.RunEditor(
      ReadTemplate(settings_, old_name),
      [&](const cMessageTemplate& values) { return Store(old_name, values, stored); });
  // On a cancel the entry keeps its old name.
  if (!ok || stored.empty()) return;
  names_[static_cast<size_t>(i)] = stored;
  Show(i);
}

void cTemplatesLogic::Delete() {
  const int i = view_.SelectedEntry();
  if (i < 0 || i >= static_cast<int>(names_.size())) return;
  // The dialog defaults to No, so the confirmation must be chosen on purpose.
  if (dialogs_.MessageBoxWithDefault(
          Translate("Confirmation"), Translate("Are you certain you wish to delete this template?"),
          MsgIcon::kQuestion, MsgButtons::kYesNo, MsgResult::kNo) != MsgResult::kYes)
    return;
  try {
    DeleteTemplate(settings_, names_[static_cast<size_t>(i)]);
  } catch (const std::exception& e) {
    dialogs_.MessageBox(Translate("Error"),
                        std::string(Translate("The template could not be deleted: ")) + e.what(),
                        MsgIcon::kError, MsgButtons::kOk);
    return;
  }
  names_.erase(names_.begin() + i);
  // After a deletion the first entry is selected, or none if the list is now empty.
  Show(names_.empty() ? -1 : 0);
}

}  // namespace rp
