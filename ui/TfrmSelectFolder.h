// The mailbox picker: a copy of the main window's folder tree from which
// one mailbox (never a folder) is picked. The rule dialogs and the copy and
// move commands use it.
#pragma once

#include <QDialog>
#include <string>

#include "store/unitFoldersSupport.h"

class QPushButton;
class QTreeWidget;

namespace rp::ui {

class TfrmSelectFolder : public QDialog {
  Q_OBJECT
 public:
  TfrmSelectFolder(const cMailTree& tree, const std::string& caption, QWidget* parent = nullptr);

  // The mailbox picked, or nullptr while none is.
  cMailNode* selectedNode() const;
  // Selects node in the tree (tests, and a caller proposing one).
  void selectNode(const cMailNode* node);

  // Runs the picker modally: the node picked, or nullptr when cancelled.
  static cMailNode* Pick(const cMailTree& tree, const std::string& caption, QWidget* parent);

 private:
  QTreeWidget* tvFolders_ = nullptr;
  QPushButton* btnOK_ = nullptr;
};

}  // namespace rp::ui
