/*
 * Asks whether to become the default mail client, with the caption, text and all button labels
 * taken from a cDefClientPromptTexts. QtDefClientPromptView::Ask runs the window modally and reads
 * the check box after it closes. It reports Yes only when the dialog was accepted, so closing the
 * window any other way counts as No.
 */
#include "ui/TfrmDefClientPrompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace rp::ui {

TfrmDefClientPrompt::TfrmDefClientPrompt(const cDefClientPromptTexts& texts, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TfrmDefClientPrompt");
  setWindowTitle(Q(texts.Caption));
  auto* icon = new QLabel(this);
  icon->setObjectName("imgIcon");
  // The picture is the application's window icon, drawn at 48 by 48 pixels and kept at the top
  // beside the text.
  icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(Q(texts.Text), this);
  text->setObjectName("lblText");
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  chkDontAsk_ = new QCheckBox(Q(texts.DontAsk), this);
  chkDontAsk_->setObjectName("chkDontAsk");
  auto* yes = new QPushButton(Q(texts.Yes), this);
  yes->setObjectName("btnYes");
  yes->setDefault(true);
  auto* no = new QPushButton(Q(texts.No), this);
  no->setObjectName("btnNo");
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkDontAsk_);
  buttons->addStretch(1);
  buttons->addWidget(yes);
  buttons->addWidget(no);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // The size is fixed from the layout's size hint, so the wrapped text, at least 320 pixels wide,
  // sets the width and the window cannot be resized.
  setFixedSize(sizeHint());
}

bool TfrmDefClientPrompt::dontAskAgain() const {
  return chkDontAsk_->isChecked();
}

bool QtDefClientPromptView::Ask(const cDefClientPromptTexts& texts, bool* dont_ask_again) {
  TfrmDefClientPrompt prompt(texts);
  // The check box is read whatever the answer, so "don't ask again" is reported for No as well as
  // Yes. dont_ask_again is written without a check and must point somewhere.
  const bool yes = prompt.exec() == QDialog::Accepted;
  *dont_ask_again = prompt.dontAskAgain();
  return yes;
}

}  // namespace rp::ui
