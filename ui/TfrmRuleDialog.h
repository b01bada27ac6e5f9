// The rule dialogs: TfrmIncomingRule ("Incoming rule properties") and
// TfrmOutgoingRule ("Outgoing rule properties"), both showing a cRuleDialog
// and reporting the user's choices to it.
#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "rules/unitRuleDialog.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace rp::ui {

// Qt's filter text for a file dialog filter written as "Name|pattern|...".
QString QtFileFilter(const std::string& filter);

class TfrmRuleDialog : public QDialog, public IRuleDialogView {
  Q_OBJECT
 public:
  // logic must outlive the window; the window shows it from now on.
  TfrmRuleDialog(cRuleDialog& logic, QWidget* parent = nullptr);
  ~TfrmRuleDialog() override;

  cRuleDialog& logic() { return logic_; }

  void RuleChanged() override;
  bool AskSoundFile(std::string& path) override;

  // The open-file dialog (QFileDialog by default): given a caption and a
  // filter, answers the chosen path or an empty text. Tests replace it.
  std::function<QString(const QString&, const QString&)> askOpenFile;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  cRuleDialog& logic_;
  QComboBox* cbCriteriaField_;
  QComboBox* cbCriteriaType_;
  QLineEdit* edtCriteria_;
  QLineEdit* edtDestination_;
  QLineEdit* edtSoundFile_;
  QButtonGroup* actions_;
  std::map<int, QRadioButton*> radios_;
  bool shown_ = false;
};

class TfrmIncomingRule : public TfrmRuleDialog {
  Q_OBJECT
 public:
  using TfrmRuleDialog::TfrmRuleDialog;
};

class TfrmOutgoingRule : public TfrmRuleDialog {
  Q_OBJECT
 public:
  using TfrmRuleDialog::TfrmRuleDialog;
};

}  // namespace rp::ui
