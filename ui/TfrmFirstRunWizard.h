// The first-run window: asks for the folder that will hold the mail,
// attachments, signatures and contacts.
#pragma once

#include <QDialog>

#include "shell/unitDialogs.h"
#include "shell/unitUtils.h"

class QLineEdit;
class QPushButton;

namespace rp::ui {

class TfrmFirstRunWizard : public QDialog {
  Q_OBJECT
 public:
  TfrmFirstRunWizard(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void browse();
  void next();

  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  QLineEdit* edtFolder_;
  QPushButton* btnBrowse_;
  QPushButton* btnNext_;
  QPushButton* btnCancel_;
};

// Shows the window modally; true when it completed through "&Next".
bool RunFirstRunSetup(cSettingsFiles& settings, IDialogs& dialogs);

}  // namespace rp::ui
