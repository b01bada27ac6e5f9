// The template manager and the template editor, bound to cTemplatesLogic
// and cTemplateLogic.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compose/unitTemplates.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace rp::ui {

// The editor of one template. OK hands the values to accept and closes
// only when it agrees.
class TfrmTemplate : public QDialog, private ITemplateView {
  Q_OBJECT
 public:
  TfrmTemplate(const cSettingsFiles& settings, const cMessageTemplate& t, TTemplateAccept accept,
               QWidget* parent = nullptr);
  ~TfrmTemplate() override;

  cTemplateLogic& logic() { return *logic_; }
  // Tests answer the file dialog of "..." here instead of opening it.
  std::function<std::string(const std::string&)> fileDialogOverride;

 protected:
  void accept() override;
  void showEvent(QShowEvent* e) override;

 private:
  void SetSignatureChoices(const std::vector<std::string>& names) override;
  void SetAccountChoices(const std::vector<std::string>& names) override;
  void SetValues(const cMessageTemplate& t) override;
  cMessageTemplate Values() const override;
  void SetTextFile(const std::string& path) override;
  void SetOkEnabled(bool enabled) override;
  void FocusDescription() override;
  std::string AskTextFile(const std::string& current) override;

  std::unique_ptr<cTemplateLogic> logic_;
  QLineEdit* edtDescription_;
  QLineEdit* edtSubject_;
  QLineEdit* edtTo_;
  QLineEdit* edtCC_;
  QLineEdit* edtBCC_;
  QComboBox* cbSignature_;
  QComboBox* cbAccount_;
  QComboBox* cbFocus_;
  QLineEdit* edtTextFile_;
  QPushButton* btnOK_;
};

class TfrmTemplates : public QDialog, private ITemplatesView {
  Q_OBJECT
 public:
  TfrmTemplates(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);
  ~TfrmTemplates() override;

  cTemplatesLogic& logic() { return *logic_; }
  // Tests answer the editor here instead of opening it.
  std::function<bool(const cMessageTemplate&, const TTemplateAccept&)> editorOverride;

 private:
  void SetEntries(const std::vector<std::string>& names) override;
  void SelectEntry(int index) override;
  int SelectedEntry() const override;
  void SetEntryCommandsEnabled(bool enabled) override;
  bool RunEditor(const cMessageTemplate& t, const TTemplateAccept& accept) override;

  template <class F>
  void guarded(F&& f);

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  std::unique_ptr<cTemplatesLogic> logic_;
  QListWidget* lstTemplates_;
  QPushButton* btnProperties_;
  QPushButton* btnDelete_;
  bool filling_ = false;
};

// Shows the template manager modally.
void ShowTemplatesWindow(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);

}  // namespace rp::ui
