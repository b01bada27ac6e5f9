// The account properties window: three pages over cAccountProperties;
// "&OK" checks and writes the account back.
#pragma once

#include <QDialog>
#include <string>

#include "shell/unitDialogs.h"
#include "transport/unitAccountProperties.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace rp::ui {

class TfrmAccountProperties : public QDialog {
  Q_OBJECT
 public:
  // Loads the account's settings into the fields.
  TfrmAccountProperties(cSettingsFiles& settings, IDialogs& dialogs, const std::string& account,
                        QWidget* parent = nullptr);

  cAccountSettings Fields() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ok();

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  std::string account_;
  QTabWidget* pages_;
  QLineEdit* edtName_;
  QLineEdit* edtEmail_;
  QLineEdit* edtReplyAddress_;
  QLineEdit* edtOrganization_;
  QLineEdit* edtPOP3Server_;
  QLineEdit* edtSMTPServer_;
  QLineEdit* edtUserID_;
  QLineEdit* edtPassword_;
  QCheckBox* chkSMTPAuth_;
  QLineEdit* edtSMTPUserID_;
  QLineEdit* edtSMTPPassword_;
  QLineEdit* edtPOP3Port_;
  QLineEdit* edtSMTPPort_;
  QComboBox* cmbPOP3Security_;
  QComboBox* cmbSMTPSecurity_;
  QCheckBox* chkLeaveMail_;
  QCheckBox* chkDoNotCheck_;
  QPushButton* btnOK_;
  QPushButton* btnCancel_;
};

// Opens the properties window for an account modally; true when it was
// closed with "&OK" (after saving).
bool ShowAccountProperties(cSettingsFiles& settings, IDialogs& dialogs, const std::string& account,
                           QWidget* parent = nullptr);

}  // namespace rp::ui
