/*
 * Prompts for the name of a new folder. The constructor sets only texts and icon. Ask passes the
 * caller's string to the template's askText and answers its result.
 */
#include "ui/TfrmNewFolder.h"

#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmNewFolder::TfrmNewFolder(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmNewFolder");
  setWindowTitle(Q(Translate("Add new folder")));
  setTitle(Q(Translate("Create new folder")));
  setDescription(Q(Translate("Please write the name of the folder in the textbox here below.")));
  setPicture(style()->standardIcon(QStyle::SP_DirIcon));
}

bool TfrmNewFolder::Ask(QWidget* parent, std::string& text) {
  TfrmNewFolder form(parent);
  return form.askText(text);
}

}  // namespace rp::ui
