#include "ui/TfrmNewMailbox.h"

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

TfrmNewMailbox::TfrmNewMailbox(QWidget* parent) : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmNewMailbox");
  setWindowTitle(Q(Translate("Add new mailbox")));
  setTitle(Q(Translate("Add new mailbox")));
  setDescription(Q(Translate("Please enter the name of the new mailbox in the editbox here-below")));
  setPicture(style()->standardIcon(QStyle::SP_FileIcon));
}

bool TfrmNewMailbox::Ask(QWidget* parent, std::string& text) {
  return AskWith<TfrmNewMailbox>(parent, nullptr, text);
}

}  // namespace rp::ui
