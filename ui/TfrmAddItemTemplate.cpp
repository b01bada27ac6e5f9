/*
 * Lays out the shared one-line prompt and keeps OK in step with the edit box through
 * updateOkEnabled, which derived prompts can override. The setters only change the labels, the
 * picture and the edit text. askText runs the prompt modally and, on OK, copies the text out as
 * UTF-8 through S.
 */
#include "ui/TfrmAddItemTemplate.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace rp::ui {

TfrmAddItemTemplate::TfrmAddItemTemplate(QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmAddItemTemplate");
  setModal(true);

  imgPicture_ = new QLabel(this);
  imgPicture_->setObjectName("imgPicture");
  imgPicture_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // The question icon stays until a caller sets another picture.
  setPicture(style()->standardIcon(QStyle::SP_MessageBoxQuestion));

  lblTitle_ = new QLabel(this);
  lblTitle_->setObjectName("lblTitle");
  QFont f = lblTitle_->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  lblTitle_->setFont(f);

  lblDescription_ = new QLabel(this);
  lblDescription_->setObjectName("lblDescription");
  lblDescription_->setWordWrap(true);

  edtItem_ = new QLineEdit(this);
  edtItem_->setObjectName("edtItem");

  auto* buttons = new QDialogButtonBox(this);
  btnOK_ = buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  btnCancel_->setObjectName("btnCancel");
  // accepted is checked against OK's state, so the prompt closes only while updateOkEnabled allows
  // it.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (btnOK_->isEnabled()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The call is virtual, so a derived prompt's rule applies on every edit.
  connect(edtItem_, &QLineEdit::textChanged, this, [this] { updateOkEnabled(); });

  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  header->addWidget(lblTitle_);
  header->addWidget(lblDescription_);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(imgPicture_);
  top->addLayout(header, 1);

  content_ = new QVBoxLayout;
  content_->setSpacing(8);
  content_->addWidget(edtItem_);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(18, 18, 18, 14);
  main->setSpacing(14);
  main->addLayout(top);
  main->addLayout(content_);
  main->addStretch(1);
  main->addWidget(buttons);

  setMinimumWidth(440);
  // Virtual calls made in a constructor reach only this class's version, so the base rule runs
  // here and OK starts disabled over the empty box.
  updateOkEnabled();
}

void TfrmAddItemTemplate::setTitle(const QString& title) {
  lblTitle_->setText(title);
}
void TfrmAddItemTemplate::setDescription(const QString& text) {
  lblDescription_->setText(text);
}
void TfrmAddItemTemplate::setPicture(const QIcon& icon) {
  imgPicture_->setPixmap(icon.pixmap(40, 40));
}
QString TfrmAddItemTemplate::text() const {
  return edtItem_->text();
}
void TfrmAddItemTemplate::setText(const QString& text) {
  edtItem_->setText(text);
}

// On cancel, text is left untouched and the answer is false.
bool TfrmAddItemTemplate::askText(std::string& text) {
  if (exec() != QDialog::Accepted) return false;
  text = S(this->text());
  return true;
}

void TfrmAddItemTemplate::makePasswordBox() {
  edtItem_->setEchoMode(QLineEdit::Password);
  edtItem_->setMaxLength(255);
}

void TfrmAddItemTemplate::updateOkEnabled() {
  btnOK_->setEnabled(!edtItem_->text().isEmpty());
}

}  // namespace rp::ui
