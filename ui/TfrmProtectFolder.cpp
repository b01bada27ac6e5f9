#include "ui/TfrmProtectFolder.h"

#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmProtectFolder::TfrmProtectFolder(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmProtectFolder");
  setWindowTitle(Q(Translate("Protect folder")));
  setTitle(Q(Translate("Protect a folder with a password")));
  setDescription(Q(Translate("Please write the desired password for the folder. DO NOT LOSE IT!")));
  setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  makePasswordBox();
}

bool TfrmProtectFolder::Ask(QWidget* parent, std::string& text) {
  TfrmProtectFolder form(parent);
  return form.askText(text);
}

}  // namespace rp::ui
