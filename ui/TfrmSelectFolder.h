// The mailbox picker: a copy of the main window's folder tree
// (lstSelectFolder) with "&OK" enabled only on a mailbox.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <unordered_map>

#include "rules/unitSelectFolder.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rp::ui {

class TfrmSelectFolder : public QDialog {
  Q_OBJECT
 public:
  TfrmSelectFolder(const cMailTree& tree, const std::string& caption, QWidget* parent = nullptr);

  const cSelectFolder& logic() const { return logic_; }
  // Selects a node's row (tests, and the picker's starting point).
  void selectNode(const cMailNode* node);
  QTreeWidgetItem* itemOf(const cMailNode* node) const;

 private:
  void selectionChanged();

  cSelectFolder logic_;
  QTreeWidget* lstSelectFolder_;
  QPushButton* btnOK_;
  std::unordered_map<const cMailNode*, QTreeWidgetItem*> items_;
};

// Opens the picker modally over a parent.
class QtFolderPicker : public IFolderPicker {
 public:
  QtFolderPicker(const cMailTree& tree, QWidget* parent) : tree_(tree), parent_(parent) {}
  const cMailNode* PickFolder(const std::string& caption, const cMailNode* start) override;
  // Runs the picker (exec by default); tests put their own in place.
  std::function<int(TfrmSelectFolder&)> run;

 private:
  const cMailTree& tree_;
  QWidget* parent_;
};

}  // namespace rp::ui
