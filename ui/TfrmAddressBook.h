// The address book window: the group tree on the left, the contacts of the
// selected group on the right with the selected one's summary below, menus,
// a toolbar, and drag and drop of contacts onto groups. It binds widgets to
// cAddressBookLogic and decides nothing itself.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "addressbook/unitAddressBook.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace rp::ui {

class ContactList;
class GroupTree;

// The drag format of contacts dragged from the list.
inline constexpr const char* kContactsMimeType = "application/x-ravenpost-contacts";

class TfrmAddressBook : public QMainWindow, public IAddressBookView {
  Q_OBJECT
 public:
  TfrmAddressBook(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);
  ~TfrmAddressBook() override;

  cAddressBookLogic& logic() { return *logic_; }
  QTreeWidget* groupTree() const;
  QTreeWidget* contactList() const { return lstGroupContacts_; }
  QAction* action(const char* name) const;
  // The names of the selected rows, top to bottom.
  std::vector<std::string> selectedNames() const;
  // The group a node stands for.
  static std::string groupOf(const QTreeWidgetItem* item);

  // Dialogs: tests replace these to answer without showing a window.
  std::function<bool(const std::string& group, std::string& name, std::string& email)>
      askNewContact;
  std::function<bool(std::string& name)> askGroupName;
  std::function<bool(cContact& contact)> editContact;
  // The about window's "&System info".
  std::function<void()> systemInfo;
  // Account and signature names for the properties window.
  std::function<std::vector<std::string>()> accountNames;
  std::function<std::vector<std::string>()> signatureNames;

  // IAddressBookView
  void ShowGroups(const std::vector<std::string>& groups, const std::string& selected) override;
  void ShowContacts(const std::vector<cAddressRow>& rows, const std::string& select) override;
  void ShowSummary(const std::string& home, const std::string& contacting) override;
  void CommandsChanged() override;
  bool AskNewContact(const std::string& group, std::string& name, std::string& email) override;
  bool AskGroupName(std::string& name) override;
  bool EditContact(cContact& contact) override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class ContactList;
  friend class GroupTree;
  QAction* makeAction(const char* name, const char* text, const char* icon,
                      void (TfrmAddressBook::*slot)());
  void buildMenus();
  void groupSelected();
  void contactsSelected();
  void contactRenamed(QTreeWidgetItem* item, int column);
  void groupRenamed(QTreeWidgetItem* item, int column);
  void cmdAdd();
  void cmdProperties();
  void cmdDelete();
  void cmdSendMail();
  void cmdVisitHomePage();
  void cmdAbout();
  void cmdNewGroup();
  void cmdRenameGroup();
  void cmdDeleteGroup();
  void cmdSendMailToGroup();
  void dropOnGroup(const std::vector<std::string>& names, const std::string& group);

  std::unique_ptr<cAddressBookLogic> logic_;
  GroupTree* lstGroups_;
  QTreeWidget* lstGroupContacts_;
  QPlainTextEdit* memHome_;
  QPlainTextEdit* memContacting_;
  QMenu* popGroups_;
  QMenu* popContact_;
  bool filling_ = false;
};

}  // namespace rp::ui
