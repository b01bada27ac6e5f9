/*
 * Asks for confirmation before the Trash is emptied and packs the answer into a cEmptyTrashAnswer.
 * The constructor builds the trash picture, a bold title, the question, the check box and the
 * Yes/No buttons, with the caller choosing which button is the default. Ask runs the window
 * modally, then reads both the dialog result and the check box.
 */
#include "ui/TfrmEmptyTrash.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmEmptyTrash::TfrmEmptyTrash(QWidget* parent, MsgResult default_button) : QDialog(parent) {
  setObjectName("TfrmEmptyTrash");
  setModal(true);
  setWindowTitle(Q(Translate("Empty trash")));

  auto* imgPicture = new QLabel(this);
  imgPicture->setObjectName("imgPicture");
  imgPicture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // The style's standard trash icon is drawn at 40 by 40 pixels, aligned to the top beside the
  // text.
  imgPicture->setPixmap(style()->standardIcon(QStyle::SP_TrashIcon).pixmap(40, 40));

  auto* lblTitle = new QLabel(Q(Translate("Empty Trash folder")), this);
  lblTitle->setObjectName("lblTitle");
  QFont f = lblTitle->font();
  f.setBold(true);
  // The title is 1.2 times the inherited point size, so a 10-point font becomes 12-point bold.
  f.setPointSizeF(f.pointSizeF() * 1.2);
  lblTitle->setFont(f);

  auto* lblQuestion = new QLabel(
      Q(Translate("Are you sure you want to empty the trash folder, deleting all messages in it?")),
      this);
  lblQuestion->setObjectName("lblQuestion");
  lblQuestion->setWordWrap(true);

  chkDontAsk_ = new QCheckBox(Q(Translate("Don't ask me this again")), this);
  chkDontAsk_->setObjectName("chkDontAsk");

  auto* buttons = new QDialogButtonBox(this);
  btnYes_ = buttons->addButton(Q(Translate("&Yes")), QDialogButtonBox::YesRole);
  btnYes_->setObjectName("btnYes");
  btnNo_ = buttons->addButton(Q(Translate("&No")), QDialogButtonBox::NoRole);
  btnNo_->setObjectName("btnNo");
  (default_button == MsgResult::kNo ? btnNo_ : btnYes_)->setDefault(true);
  connect(btnYes_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnNo_, &QPushButton::clicked, this, &QDialog::reject);

  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  header->addWidget(lblTitle);
  header->addWidget(lblQuestion);
  header->addSpacing(8);
  header->addWidget(chkDontAsk_);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(imgPicture);
  top->addLayout(header, 1);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(18, 18, 18, 14);
  main->setSpacing(14);
  main->addLayout(top);
  main->addStretch(1);
  main->addWidget(buttons);
  setMinimumWidth(440);
}

bool TfrmEmptyTrash::dontAskAgain() const {
  return chkDontAsk_->isChecked();
}

cEmptyTrashAnswer TfrmEmptyTrash::Ask(QWidget* parent, MsgResult default_button) {
  TfrmEmptyTrash form(parent, default_button);
  cEmptyTrashAnswer a;
  // Escape or the window's close button rejects the dialog, so yes is true only when Yes was
  // pressed. dont_ask_again is taken whichever way the dialog ended.
  a.yes = form.exec() == QDialog::Accepted;
  a.dont_ask_again = form.dontAskAgain();
  return a;
}

}  // namespace rp::ui
