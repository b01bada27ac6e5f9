/*
 * Drives the signature manager window through ISignaturesView and keeps the list it shows in
 * names_ and the remembered default in default_. Open must run first to fill both. Add,
 * Properties, Delete and SetAsDefault act on the selected entry through the support functions,
 * update names_ and default_ to match, and then redraw through Show. Editor OK presses come back
 * as a callback that may refuse, which keeps the editor open.
 */
#include "compose/unitSignatures.h"

#include <algorithm>

#include "compose/unitSignaturesSupport.h"
#include "platform/Text.h"

namespace rp {

cSignaturesLogic::cSignaturesLogic(cSettingsFiles& settings, IDialogs& dialogs,
                                   ISignaturesView& view, const platform::Env& env)
    : settings_(settings), dialogs_(dialogs), view_(view), env_(env) {}

void cSignaturesLogic::Open() {
  default_ = DefaultSignatureName(settings_);
  names_ = SignatureNames(settings_);
  // The list is sorted once, when it is opened. Later additions are appended at the end and not
  // sorted into place.
  std::sort(names_.begin(), names_.end(),
            [](const std::string& a, const std::string& b) { return CompareTextAscii(a, b) < 0; });
  // Opening selects nothing, so the entry commands start disabled.
  Show(-1);
}

void cSignaturesLogic::Show(int selected) {
  view_.SetEntries(names_, default_);
  view_.SelectEntry(selected);
  // The command state is recomputed on every redraw, so it always matches the selection just set.
  OnSelectionChanged();
}

void cSignaturesLogic::OnSelectionChanged() {
  const int i = view_.SelectedEntry();
  view_.SetEntryCommandsEnabled(i >= 0 && i < static_cast<int>(names_.size()));
}

bool cSignaturesLogic::Refused(const std::string& error) {
  if (error.empty()) return false;
  dialogs_.MessageBox(Translate("Error"), Translate(error), MsgIcon::kWarning, MsgButtons::kOk);
  return true;
}

unsigned cSignaturesLogic::Seed() const {
  // Milliseconds of Unix time, truncated to unsigned. This value only chooses where the search for
  // a free file name starts.
  return static_cast<unsigned>(env_.Time().UnixTime() * 1000.0);
}

void cSignaturesLogic::Add() {
  std::string added;
  const bool ok = view_.RunEditor(
      true, "", {}, [&](const std::string& name, const std::vector<std::string>& lines) {
        // Returning false keeps the editor open with its text after Refused has shown the reason.
        if (Refused(AddSignature(settings_, *settings_.fs, name, lines, Seed()))) return false;
        std::string unused;
        // AddSignature stores the trimmed name, so the same trimming is repeated here to get the
        // text the list should show.
        added = CheckSignatureName(name, unused);
        return true;
      });
  // A cancelled editor leaves added empty, and then the list is left as it was.
  if (!ok || added.empty()) return;
  names_.push_back(added);
  Show(static_cast<int>(names_.size()) - 1);
}

void cSignaturesLogic::Properties() {
  const int i = view_.SelectedEntry();
  if (i < 0 || i >= static_cast<int>(names_.size())) return;
  // current follows a rename that went through. A second OK press, made after the lines were
  // refused, then compares against the new name and does not try the rename again.
  std::string current = names_[i];
  view_.RunEditor(
      false, current, SignatureLines(settings_, *settings_.fs, current),
      [&](const std::string& name, const std::vector<std::string>& lines) {
        std::string error;
        const std::string n = CheckSignatureName(name, error);
        if (Refused(error)) return false;
        if (n != current) {
          if (Refused(RenameSignature(settings_, current, n))) return false;
          // Keeps the default icon on the renamed entry; RenameSignature has already moved
          // "DefaultSig".
          if (SameTextAscii(current, default_)) default_ = n;
          current = n;
        }
        return !Refused(SetSignatureLines(settings_, *settings_.fs, current, lines, Seed()));
      });
  // A rename that went through stays even when the lines were then refused
  // and the editor cancelled, so the entry follows the index either way.
  names_[i] = current;
  Show(i);
}

void cSignaturesLogic::Delete() {
  const int i = view_.SelectedEntry();
  if (i < 0 || i >= static_cast<int>(names_.size())) return;
  if (dialogs_.MessageBox(Translate("Confirmation"),
                          Translate("Are you certain you wish to delete this signature?"),
                          MsgIcon::kQuestion, MsgButtons::kYesNo) != MsgResult::kYes)
    return;
  // On a refusal the entry stays in the list. After a deletion the first entry is selected, or
  // none if the list is now empty.
  if (Refused(DeleteSignature(settings_, *settings_.fs, names_[i]))) return;
  names_.erase(names_.begin() + i);
  Show(names_.empty() ? -1 : 0);
}

void cSignaturesLogic::SetAsDefault() {
  const int i = view_.SelectedEntry();
  if (i < 0 || i >= static_cast<int>(names_.size())) return;
  SetDefaultSignature(settings_, names_[i]);
  // default_ only drives the icon; the option itself was written by the previous line.
  default_ = names_[i];
  Show(i);
}

}  // namespace rp
