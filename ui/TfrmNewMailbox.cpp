/*
 * Prompts for the name of a new mailbox. The constructor sets only texts and icon. Ask passes the
 * caller's string to the template's askText and answers its result.
 */
#include "ui/TfrmNewMailbox.h"

#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmNewMailbox::TfrmNewMailbox(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmNewMailbox");
  setWindowTitle(Q(Translate("Add new mailbox")));
  setTitle(Q(Translate("Add new mailbox")));
  setDescription(
      Q(Translate("Please enter the name of the new mailbox in the editbox here-below")));
  setPicture(style()->standardIcon(QStyle::SP_FileIcon));
}

bool TfrmNewMailbox::Ask(QWidget* parent, std::string& text) {
  TfrmNewMailbox form(parent);
  return form.askText(text);
}

}  // namespace rp::ui
