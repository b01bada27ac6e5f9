// TfrmEmptyTrash: the question asked before the Trash is emptied, with a
// "Don't ask me this again" check box. "&Yes" confirms, "&No" cancels;
// which of the two Enter presses is the caller's choice (Yes unless told). ConfirmEmptyTrash
// (store/unitQDBDataModule.h) writes the option from the answer.
#pragma once

#include <QDialog>

#include "shell/unitDialogs.h"
#include "store/unitQDBDataModule.h"

class QCheckBox;
class QPushButton;

namespace rp::ui {

class TfrmEmptyTrash : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmEmptyTrash(QWidget* parent = nullptr, MsgResult default_button = MsgResult::kYes);
  bool dontAskAgain() const;
  QPushButton* yesButton() const { return btnYes_; }
  QPushButton* noButton() const { return btnNo_; }

  // Shows the window modally and answers what the user chose.
  static cEmptyTrashAnswer Ask(QWidget* parent, MsgResult default_button = MsgResult::kYes);

 private:
  QCheckBox* chkDontAsk_;
  QPushButton* btnYes_;
  QPushButton* btnNo_;
};

}  // namespace rp::ui
