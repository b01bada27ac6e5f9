// The signature picker: the signatures in the order of their index and a
// preview of the selected one, bound to cInsertSignatureLogic.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "compose/unitInsertSignature.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace rp::ui {

class TfrmInsertSignature : public QDialog, private IInsertSignatureView {
  Q_OBJECT
 public:
  // settings and fs must outlive the window.
  TfrmInsertSignature(const cSettingsFiles& settings, platform::FileSystem& fs,
                      QWidget* parent = nullptr);
  ~TfrmInsertSignature() override;

  cInsertSignatureLogic& logic() { return *logic_; }
  // The signature OK hands to the composer.
  std::string chosen() const { return logic_->Chosen(); }

 protected:
  void accept() override;

 private:
  void SetEntries(const std::vector<std::string>& names) override;
  void SelectEntry(int index) override;
  int SelectedEntry() const override;
  void SetPreview(const std::vector<std::string>& lines) override;
  void SetOkEnabled(bool enabled) override;

  std::unique_ptr<cInsertSignatureLogic> logic_;
  QListWidget* lstSignatures_;
  QPlainTextEdit* memPreview_;
  QPushButton* btnOK_;
  bool filling_ = false;
};

// Shows the picker modally: the chosen signature's name, empty when it was
// cancelled.
std::string PickSignature(const cSettingsFiles& settings, platform::FileSystem& fs,
                          QWidget* parent = nullptr);

}  // namespace rp::ui
