// TfrmInsertFromAddrBook: the address picker. The group tree on the left,
// the contacts of the selected group above, the chosen ones below, and
// buttons to move entries between them; on OK the chosen addresses are
// appended to one address field. It binds cAddressPickerLogic.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "addressbook/unitInsertFromAddrBook.h"

class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;

namespace rp::ui {

class TfrmInsertFromAddrBook : public QDialog, public IAddressPickerView {
  Q_OBJECT
 public:
  explicit TfrmInsertFromAddrBook(cSettingsFiles& settings, QWidget* parent = nullptr);
  ~TfrmInsertFromAddrBook() override;

  cAddressPickerLogic& logic() { return *logic_; }

  // IAddressPickerView
  void ShowUpper(const std::vector<cPickerEntry>& entries) override;
  void ShowLower(const std::vector<cPickerEntry>& entries) override;
  void SetOkEnabled(bool enabled) override;

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<int> selectedRows(QTreeWidget* list) const;

  std::unique_ptr<cAddressPickerLogic> logic_;
  QTreeWidget* lstGroups_;
  QTreeWidget* lstTop_;
  QTreeWidget* lstBottom_;
  QSplitter* splLeft_;
  QSplitter* splRight_;
  QPushButton* btnAdd_;
  QPushButton* btnAddAll_;
  QPushButton* btnRemove_;
  QPushButton* btnRemoveAll_;
  QPushButton* btnOK_;
};

// Shows the picker modally over parent; on OK appends the chosen addresses
// to field (AppendPickedAddresses) and answers true. The composer calls it
// from its "T&o", "&CC" and "&BCC" labels.
bool PickAddresses(cSettingsFiles& settings, QLineEdit* field, QWidget* parent = nullptr);

}  // namespace rp::ui
