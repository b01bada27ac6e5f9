/*
 * Prompts for the name of a new contact group. The constructor sets only the texts, the icon and
 * the edit box's object name. Ask hands the caller's string to the template's askText and answers
 * whatever that answers.
 */
#include "ui/TfrmNewContactGroup.h"

#include <QLineEdit>
#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmNewContactGroup::TfrmNewContactGroup(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmNewContactGroup");
  setWindowTitle(Q(Translate("Add contact directory")));
  setTitle(Q(Translate("New contact directory")));
  setDescription(Q(Translate("Type the name of the new directory here-below and then press OK.")));
  setPicture(style()->standardIcon(QStyle::SP_DirIcon));
  edit()->setObjectName("edtGroupName");
}

bool TfrmNewContactGroup::Ask(QWidget* parent, std::string& text) {
  TfrmNewContactGroup form(parent);
  return form.askText(text);
}

}  // namespace rp::ui
