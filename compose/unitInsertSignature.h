// The signature picker of the composer's "&Signature...": the signatures in
// the order of their index with a preview of the selected one. The window
// binds its controls to IInsertSignatureView; what it shows and what OK
// hands back are decided here.
#pragma once

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shell/unitUtils.h"

namespace rp {

class IInsertSignatureView {
 public:
  virtual ~IInsertSignatureView() = default;
  // The list "lstSignatures", names in the order given.
  virtual void SetEntries(const std::vector<std::string>& names) = 0;
  virtual void SelectEntry(int index) = 0;  // -1: none
  virtual int SelectedEntry() const = 0;
  // The read-only preview "memPreview".
  virtual void SetPreview(const std::vector<std::string>& lines) = 0;
  virtual void SetOkEnabled(bool enabled) = 0;
};

class cInsertSignatureLogic {
 public:
  // Every reference must outlive the object.
  cInsertSignatureLogic(const cSettingsFiles& settings, platform::FileSystem& fs,
                        IInsertSignatureView& view);

  // Fills the list from the index, selects the first entry and previews it.
  void Open();
  // The selection changed: preview the selected signature's lines (none
  // when its file has gone) and enable OK only while one is selected.
  void OnSelectionChanged();
  // The name OK appends: the selected entry's, empty when none is selected.
  std::string Chosen() const;

  const std::vector<std::string>& Entries() const { return names_; }

 private:
  const cSettingsFiles& settings_;
  platform::FileSystem& fs_;
  IInsertSignatureView& view_;
  std::vector<std::string> names_;
};

}  // namespace rp
