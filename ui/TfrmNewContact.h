// TfrmNewContact: the name and address of a new contact and the group it
// goes into. From the address book the group is fixed; from the main window
// the user may choose it ("Contacts" first).
#pragma once

#include <string>
#include <vector>

#include "ui/TfrmAddItemTemplate.h"

class QLineEdit;
class QTreeWidget;

namespace rp::ui {

class TfrmNewContact : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  // groups: "" (the main group) first, then the named groups in tree order.
  TfrmNewContact(const std::vector<std::string>& groups, const std::string& group, bool group_fixed,
                 QWidget* parent = nullptr);

  std::string name() const;
  std::string email() const;
  std::string group() const;
  void setContact(const std::string& name, const std::string& email);

  // Shows the dialog modally; on OK fills name, email and group.
  static bool Ask(QWidget* parent, const std::vector<std::string>& groups, bool group_fixed,
                  std::string& group, std::string& name, std::string& email);

 private:
  QLineEdit* edtEmail_;
  QTreeWidget* lstGroups_;
};

}  // namespace rp::ui
