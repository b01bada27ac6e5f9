// The accounts window: the list of accounts with their check boxes, and the
// commands of cAccountsWindow on buttons and a pop-up menu.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "shell/unitDialogs.h"
#include "transport/unitAccounts.h"

class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rp::ui {

// Opens the Qt new-account and properties windows over a parent.
class QtAccountWindows : public IAccountWindows {
 public:
  QtAccountWindows(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr)
      : settings_(settings), dialogs_(dialogs), parent_(parent) {}
  bool ShowAccountProperties(const std::string& account) override;
  bool ShowNewAccount() override;
  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  cSettingsFiles& settings_;
  IDialogs& dialogs_;
  QWidget* parent_;
};

class TfrmAccounts : public QDialog {
  Q_OBJECT
 public:
  // windows: nullptr opens the real Qt windows; tests pass their own.
  TfrmAccounts(cSettingsFiles& settings, IDialogs& dialogs, IAccountWindows* windows = nullptr,
               QWidget* parent = nullptr);
  ~TfrmAccounts() override;

  const cAccountsWindow& logic() const { return *logic_; }
  QMenu* popupMenu() const { return mnuPopup_; }
  // Starts editing the selected item's caption in place.
  void startRename();

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  void refill();
  void selectionChanged();
  void itemChanged(QTreeWidgetItem* item, int column);
  void editingEnded();
  void newAccount();
  void properties();
  void deleteAccount();
  void setAsDefault();
  void updateButtons();
  void showItem(int index);

  // Runs a command; a failure to write the settings files becomes an error
  // box instead of leaving the slot.
  template <class F>
  void guarded(F&& f);

  IDialogs& dialogs_;
  std::unique_ptr<QtAccountWindows> own_windows_;
  std::unique_ptr<cAccountsWindow> logic_;
  QTreeWidget* lstAccounts_;
  QPushButton* btnNew_;
  QPushButton* btnProperties_;
  QPushButton* btnDelete_;
  QPushButton* btnClose_;
  QMenu* mnuPopup_;
  bool filling_ = false;
  bool renaming_ = false;
};

// A window's banner: its title in bold and a line of text beneath.
QWidget* MakeWindowHeader(QWidget* parent, const std::string& title, const std::string& text);

// Shows the accounts window modally.
void ShowAccountsWindow(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent = nullptr);

}  // namespace rp::ui
