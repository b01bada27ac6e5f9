#include "ui/TfrmNewFolder.h"

#include <QLineEdit>
#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {

template <class Form>
bool AskWith(QWidget* parent, const std::string* caption, std::string& text) {
  Form form(parent);
  if (caption) form.setWindowTitle(Q(*caption));
  if (form.exec() != QDialog::Accepted) return false;
  text = S(form.text());
  return true;
}

}  // namespace

TfrmNewFolder::TfrmNewFolder(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmNewFolder");
  setWindowTitle(Q(Translate("Add new folder")));
  setTitle(Q(Translate("Create new folder")));
  setDescription(Q(Translate("Please write the name of the folder in the textbox here below.")));
  setPicture(style()->standardIcon(QStyle::SP_DirIcon));
}

bool TfrmNewFolder::Ask(QWidget* parent, std::string& text) {
  return AskWith<TfrmNewFolder>(parent, nullptr, text);
}

}  // namespace rp::ui
