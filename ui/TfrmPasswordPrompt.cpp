/*
 * Builds the fixed-text prompt for a password-protected folder on the add-item template. Both Ask
 * overloads run a stack instance through askText, and the second replaces the constructor's window
 * title with the caller's caption.
 */
#include "ui/TfrmPasswordPrompt.h"

#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmPasswordPrompt::TfrmPasswordPrompt(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmPasswordPrompt");
  setWindowTitle(Q(Translate("Password required")));
  setTitle(Q(Translate("Password-protected folder")));
  setDescription(Q(Translate(
      "This folder is protected by a password which you need to enter now to access it")));
  setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  makePasswordBox();
}

bool TfrmPasswordPrompt::Ask(QWidget* parent, std::string& text) {
  TfrmPasswordPrompt form(parent);
  return form.askText(text);
}

bool TfrmPasswordPrompt::Ask(QWidget* parent, const std::string& caption, std::string& text) {
  TfrmPasswordPrompt form(parent);
  form.setWindowTitle(Q(caption));
  return form.askText(text);
}

}  // namespace rp::ui
