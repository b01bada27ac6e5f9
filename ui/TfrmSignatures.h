// The signature manager and the signature editor: the list of signatures
// with the default one marked, bound to cSignaturesLogic.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "compose/unitSignatures.h"

class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace rp::ui {

// The editor: "&Description" and "&Signature's message:". OK hands the
// typed values to accept and closes only when it agrees.
class TfrmSignature : public QDialog {
  Q_OBJECT
 public:
  TfrmSignature(bool new_mode, const std::string& name, const std::vector<std::string>& lines,
                TSignatureAccept accept, QWidget* parent = nullptr);

 protected:
  void accept() override;

 private:
  void updateOk();

  TSignatureAccept accept_;
  QLineEdit* edtDescription_;
  QPlainTextEdit* memSignature_;
  QPushButton* btnOK_;
};

class TfrmSignatures : public QDialog, private ISignaturesView {
  Q_OBJECT
 public:
  TfrmSignatures(cSettingsFiles& settings, IDialogs& dialogs, const platform::Env& env,
                 QWidget* parent = nullptr);
  ~TfrmSignatures() override;

  cSignaturesLogic& logic() { return *logic_; }
  QMenu* popupMenu() const { return mnuPopup_; }
  // Tests answer the editor here instead of opening it.
  std::function<bool(bool, const std::string&, const std::vector<std::string>&,
                     const TSignatureAccept&)>
      editorOverride;

 private:
  void SetEntries(const std::vector<std::string>& names, const std::string& default_name) override;
  void SelectEntry(int index) override;
  int SelectedEntry() const override;
  void SetEntryCommandsEnabled(bool enabled) override;
  bool RunEditor(bool new_mode, const std::string& name, const std::vector<std::string>& lines,
                 const TSignatureAccept& accept) override;

  template <class F>
  void guarded(F&& f);

  IDialogs& dialogs_;
  std::unique_ptr<cSignaturesLogic> logic_;
  QListWidget* lstSignatures_;
  QPushButton* btnProperties_;
  QPushButton* btnDelete_;
  QMenu* mnuPopup_;
  QList<QAction*> entryActions_;
  bool filling_ = false;
};

// Shows the signature manager modally.
void ShowSignaturesWindow(cSettingsFiles& settings, IDialogs& dialogs, const platform::Env& env,
                          QWidget* parent = nullptr);

}  // namespace rp::ui
