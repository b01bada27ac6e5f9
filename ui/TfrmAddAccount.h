// The new-account window: two pages of fields over cAddAccount, "&Done"
// writes the new account's section.
#pragma once

#include <QDialog>

#include "shell/unitDialogs.h"
#include "transport/unitAddAccount.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace rp::ui {

class TfrmAddAccount : public QDialog {
  Q_OBJECT
 public:
  TfrmAddAccount(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);

  // The fields as typed.
  cNewAccountFields Fields() const;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void done_();
  void pop3SecurityChanged(int index);
  void smtpSecurityChanged(int index);

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  QTabWidget* pages_;
  QLineEdit* edtAccountName_;
  QLineEdit* edtYourName_;
  QLineEdit* edtEmail_;
  QLineEdit* edtUserID_;
  QLineEdit* edtPassword_;
  QLineEdit* edtPOP3Server_;
  QLineEdit* edtSMTPServer_;
  QLineEdit* edtPOP3Port_;
  QLineEdit* edtSMTPPort_;
  QLabel* lblPOP3Port_;
  QLabel* lblSMTPPort_;
  QComboBox* cmbPOP3Security_;
  QComboBox* cmbSMTPSecurity_;
  QCheckBox* chkSMTPAuth_;
  QCheckBox* chkDefault_;
  QPushButton* btnDone_;
  QPushButton* btnCancel_;
};

// The entries of the security choosers, in stored order (0, 1, 2).
void FillSecurityChoices(QComboBox* box);
// Shows the new-account window modally; true when an account was created.
bool ShowNewAccount(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);

}  // namespace rp::ui
