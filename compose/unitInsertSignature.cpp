/*
 * Drives the signature picker. Open loads the names from the index into the view, selects the
 * first one, and previews it. Each selection change reads the chosen signature's lines again for
 * the preview and enables OK only while an entry is selected. The names are cached when Open runs,
 * and Chosen maps the view's index back through that copy.
 */
#include "compose/unitInsertSignature.h"

#include "compose/unitSignaturesSupport.h"

namespace rp {

cInsertSignatureLogic::cInsertSignatureLogic(const cSettingsFiles& settings,
                                             platform::FileSystem& fs, IInsertSignatureView& view)
    : settings_(settings), fs_(fs), view_(view) {}

void cInsertSignatureLogic::Open() {
  names_ = SignatureNames(settings_);
  view_.SetEntries(names_);
  view_.SelectEntry(names_.empty() ? -1 : 0);
  OnSelectionChanged();
}

void cInsertSignatureLogic::OnSelectionChanged() {
  const std::string name = Chosen();
  view_.SetPreview(name.empty() ? std::vector<std::string>{}
                                : SignatureLines(settings_, fs_, name));
  view_.SetOkEnabled(!name.empty());
}

std::string cInsertSignatureLogic::Chosen() const {
  const int i = view_.SelectedEntry();
  // A negative index, or one past the cached names, gives an empty name. The view can still report
  // a stale index after a reload, so this check stays.
  if (i < 0 || i >= static_cast<int>(names_.size())) return {};
  return names_[static_cast<size_t>(i)];
}

}  // namespace rp
