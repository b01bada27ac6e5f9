/*
 * Builds the new-contact prompt on top of TfrmAddItemTemplate. The template's single edit box
 * becomes the full-name field, and an e-mail field and a group list join it in one form. Each
 * group item shows a caption but keeps the group's real name under Qt::UserRole. The empty main
 * group can therefore read as its translated caption while group() still answers "". Ask builds
 * the form, fills in the given name and address, and runs it modally. Only on acceptance does it
 * copy name, address and group back into the caller's strings.
 */
#include "ui/TfrmNewContact.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "addressbook/unitContactsSupport.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmNewContact::TfrmNewContact(const std::vector<std::string>& groups, const std::string& group,
                               bool group_fixed, QWidget* parent)
    : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmNewContact");
  setWindowTitle(Q(Translate("New contact")));
  setTitle(Q(Translate("Add new contact window")));
  setDescription(
      Q(Translate("Please type the name and e-mail of the contact here below. You will "
                  "be able to modify other properties later on.")));
  setPicture(QIcon::fromTheme("contact-new", style()->standardIcon(QStyle::SP_FileIcon)));
  edit()->setObjectName("edtFullName");
  // The limit is a size_t; QLineEdit takes an int.
  edit()->setMaxLength(static_cast<int>(kContactFieldMax));

  edtEmail_ = new QLineEdit(this);
  edtEmail_->setObjectName("edtEmail");
  edtEmail_->setMaxLength(static_cast<int>(kContactFieldMax));
  lstGroups_ = new QTreeWidget(this);
  lstGroups_->setObjectName("lstGroups");
  lstGroups_->setHeaderHidden(true);
  lstGroups_->setRootIsDecorated(false);
  lstGroups_->setMaximumHeight(110);
  for (const auto& g : groups) {
    // The empty name stands for the main group, shown under its translated caption with the
    // address-book icon; named groups get a folder icon.
    auto* item = new QTreeWidgetItem(lstGroups_, {Q(g.empty() ? Translate(kMainGroupCaption) : g)});
    // The real name is stored apart from the caption, so group() answers "" for the main group and
    // never its caption.
    item->setData(0, Qt::UserRole, Q(g));
    item->setIcon(0, QIcon::fromTheme(g.empty() ? "x-office-address-book" : "folder",
                                      style()->standardIcon(g.empty() ? QStyle::SP_DirHomeIcon
                                                                      : QStyle::SP_DirIcon)));
    // The item whose stored name equals group starts selected; with duplicate names the last match
    // wins. With no match nothing is selected, and group() answers "" until the user picks one.
    if (g == group) lstGroups_->setCurrentItem(item);
  }
  // A fixed group stays visible but cannot be changed.
  lstGroups_->setEnabled(!group_fixed);

  // The template's edit box is the full name; the form adds its labels.
  contentLayout()->removeWidget(edit());
  // The name box is taken out of the template's layout before the form holds it, so only one
  // layout manages it.
  auto* form = new QFormLayout;
  form->addRow(new QLabel(Q(Translate("Full name:")), this), edit());
  form->addRow(new QLabel(Q(Translate("E-Mail:")), this), edtEmail_);
  form->addRow(new QLabel(Q(Translate("Add to group:")), this), lstGroups_);
  contentLayout()->addLayout(form);
  edit()->setFocus();
  // The width is fixed at 420; the height is whatever the form asks for.
  resize(420, sizeHint().height());
}

std::string TfrmNewContact::name() const {
  return S(text());
}
std::string TfrmNewContact::email() const {
  return S(edtEmail_->text());
}
std::string TfrmNewContact::group() const {
  QTreeWidgetItem* item = lstGroups_->currentItem();
  // With no current item (an empty list or no match for the starting group) the answer is "", the
  // same as the main group.
  return item ? S(item->data(0, Qt::UserRole).toString()) : "";
}
void TfrmNewContact::setContact(const std::string& name, const std::string& email) {
  setText(Q(name));
  edtEmail_->setText(Q(email));
}

bool TfrmNewContact::Ask(QWidget* parent, const std::vector<std::string>& groups, bool group_fixed,
                         std::string& group, std::string& name, std::string& email) {
  TfrmNewContact form(groups, group, group_fixed, parent);
  form.setContact(name, email);
  // If the dialog is rejected, name, email and group stay as they were passed in.
  if (form.exec() != QDialog::Accepted) return false;
  name = form.name();
  email = form.email();
  group = form.group();
  return true;
}

}  // namespace rp::ui
