// The template windows: the manager (the templates in the order of their
// file, with add, properties and delete) and the editor of one template.
// The windows bind their controls to ITemplatesView and ITemplateView;
// every decision is here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "compose/unitTemplatesSupport.h"
#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"

namespace rp {

// The captions of the editor's focus choice, in "FocusedItem" order.
const std::vector<std::string>& TemplateFocusChoices();

// The editor's OK: stores the values typed and answers whether the editor
// may close. When it answers false it has told the user why, and the
// editor keeps its values and puts the focus back on the description.
using TTemplateAccept = std::function<bool(const cMessageTemplate& values)>;

class ITemplateView {
 public:
  virtual ~ITemplateView() = default;
  // The drop-downs "cbSignature" and "cbAccount": their lists (each also
  // takes typed text).
  virtual void SetSignatureChoices(const std::vector<std::string>& names) = 0;
  virtual void SetAccountChoices(const std::vector<std::string>& names) = 0;
  // Every field: "edtDescription" (Name), "edtSubject", "edtTo", "edtCC",
  // "edtBCC", "cbSignature", "cbAccount", "edtTextFile" and the position
  // of "cbFocus" (FocusedItem).
  virtual void SetValues(const cMessageTemplate& t) = 0;
  virtual cMessageTemplate Values() const = 0;
  virtual void SetTextFile(const std::string& path) = 0;
  virtual void SetOkEnabled(bool enabled) = 0;
  virtual void FocusDescription() = 0;
  // The file dialog for a text file, starting at current; empty when
  // cancelled.
  virtual std::string AskTextFile(const std::string& current) = 0;
};

class cTemplateLogic {
 public:
  cTemplateLogic(const cSettingsFiles& settings, ITemplateView& view, TTemplateAccept accept);

  // Fills the lists and the fields from t; a focus field out of range
  // shows as the body.
  void Open(const cMessageTemplate& t);
  // The window is shown: an empty description gets the focus.
  void Shown();
  // OK is enabled only while the description is not empty.
  void OnDescriptionChanged();
  // The "..." beside "Insert textfile": the chosen file's path goes into
  // the field.
  void BrowseTextFile();
  // OK: true when the editor may close.
  bool Accept();

 private:
  const cSettingsFiles& settings_;
  ITemplateView& view_;
  TTemplateAccept accept_;
};

class ITemplatesView {
 public:
  virtual ~ITemplatesView() = default;
  // The list "lstTemplates", names in the order given.
  virtual void SetEntries(const std::vector<std::string>& names) = 0;
  virtual void SelectEntry(int index) = 0;  // -1: none
  virtual int SelectedEntry() const = 0;
  // "&Properties" and "&Delete".
  virtual void SetEntryCommandsEnabled(bool enabled) = 0;
  // Opens the editor modally, filled with t. Answers true when it closed
  // with OK.
  virtual bool RunEditor(const cMessageTemplate& t, const TTemplateAccept& accept) = 0;
};

class cTemplatesLogic {
 public:
  cTemplatesLogic(cSettingsFiles& settings, IDialogs& dialogs, ITemplatesView& view);

  // Fills the list in file order and selects the first entry.
  void Open();
  void OnSelectionChanged();
  void Add();
  void Properties();  // also a double click on an entry
  void Delete();

  const std::vector<std::string>& Entries() const { return names_; }

 private:
  void Show(int selected);
  // Stores an edited template (old_name empty for a new one); false after
  // telling the user why it was refused or failed.
  bool Store(const std::string& old_name, const cMessageTemplate& values, std::string& stored);

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  ITemplatesView& view_;
  std::vector<std::string> names_;
};

}  // namespace rp
