// The signature manager: a sorted list of the signatures with the default
// one marked, and the editor that adds one or changes its name and lines.
// The window binds its controls to ISignaturesView; every decision is here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"

namespace rp {

// The editor's OK: stores what was typed and answers whether the editor may
// close. When it answers false it has told the user why, and the editor
// keeps its text and puts the focus back on the description.
using TSignatureAccept =
    std::function<bool(const std::string& name, const std::vector<std::string>& lines)>;

class ISignaturesView {
 public:
  virtual ~ISignaturesView() = default;
  // The list "lstSignatures": names in the order given; the entry whose
  // name is default_name shows the default icon.
  virtual void SetEntries(const std::vector<std::string>& names,
                          const std::string& default_name) = 0;
  virtual void SelectEntry(int index) = 0;  // -1: none
  virtual int SelectedEntry() const = 0;
  // "&Properties", "&Delete" and the first three entries of the list's
  // context menu.
  virtual void SetEntryCommandsEnabled(bool enabled) = 0;
  // Opens the editor modally, filled with name and lines; new_mode picks
  // the caption of a new signature. Answers true when it closed with OK.
  virtual bool RunEditor(bool new_mode, const std::string& name,
                         const std::vector<std::string>& lines, const TSignatureAccept& accept) = 0;
};

class cSignaturesLogic {
 public:
  cSignaturesLogic(cSettingsFiles& settings, IDialogs& dialogs, ISignaturesView& view,
                   const platform::Env& env);

  // Remembers the default signature and fills the list, sorted.
  void Open();
  void OnSelectionChanged();
  void Add();
  void Properties();  // also a double click on an entry
  void Delete();
  void SetAsDefault();

  const std::vector<std::string>& Entries() const { return names_; }
  const std::string& RememberedDefault() const { return default_; }

 private:
  void Show(int selected);
  bool Refused(const std::string& error);
  unsigned Seed() const;

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  ISignaturesView& view_;
  const platform::Env& env_;
  std::vector<std::string> names_;
  std::string default_;
};

}  // namespace rp
