#include "ui/TfrmPasswordPrompt.h"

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

TfrmPasswordPrompt::TfrmPasswordPrompt(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmPasswordPrompt");
  setWindowTitle(Q(Translate("Password required")));
  setTitle(Q(Translate("Password-protected folder")));
  setDescription(Q(Translate(
      "This folder is protected by a password which you need to enter now to access it")));
  setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  MakePasswordBox(edit());
}

bool TfrmPasswordPrompt::Ask(QWidget* parent, std::string& text) {
  return AskWith<TfrmPasswordPrompt>(parent, nullptr, text);
}

bool TfrmPasswordPrompt::Ask(QWidget* parent, const std::string& caption, std::string& text) {
  return AskWith<TfrmPasswordPrompt>(parent, &caption, text);
}

}  // namespace rp::ui
