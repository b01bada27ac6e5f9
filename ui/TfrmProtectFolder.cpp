#include "ui/TfrmProtectFolder.h"

#include <QLineEdit>
#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {

// Passwords are at most 255 characters and show as "*".
void MakePasswordBox(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(255);
}

template <class Form>
bool AskWith(QWidget* parent, const std::string* caption, std::string& text) {
  Form form(parent);
  if (caption) form.setWindowTitle(Q(*caption));
  if (form.exec() != QDialog::Accepted) return false;
  text = S(form.text());
  return true;
}

}  // namespace

TfrmProtectFolder::TfrmProtectFolder(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmProtectFolder");
  setWindowTitle(Q(Translate("Protect folder")));
  setTitle(Q(Translate("Protect a folder with a password")));
  setDescription(Q(Translate("Please write the desired password for the folder. DO NOT LOSE IT!")));
  setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  MakePasswordBox(edit());
}

bool TfrmProtectFolder::Ask(QWidget* parent, std::string& text) {
  return AskWith<TfrmProtectFolder>(parent, nullptr, text);
}

}  // namespace rp::ui
