// The folder tree (lstFolders): shows cMailTree, reports selection changes
// and confirmed renames to the window logic, and handles dragging nodes and
// dropping nodes or messages on nodes by asking the logic what it accepts.
#pragma once

#include <QTreeWidget>
#include <unordered_map>

#include "mainwindow/unitMain.h"

namespace rp::ui {

class FolderTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  FolderTreeWidget(cMainWindowLogic& logic, QWidget* parent = nullptr);

  // Reads the whole tree anew (keeping the expanded state).
  void rebuild();
  void updateNode(cMailNode* node);
  void showSelection(cMailNode* node);
  void makeVisible(cMailNode* node);
  void editNode(cMailNode* node);
  bool editing() const { return state() == QAbstractItemView::EditingState; }

  cMailNode* nodeAt(const QPoint& pos) const;
  cMailNode* nodeOf(QTreeWidgetItem* item) const;
  QTreeWidgetItem* itemOf(cMailNode* node) const;

  static constexpr const char* kNodeMime = "application/x-ravenpost-node";

 signals:
  void messagesDropped();

 protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void addChildren(QTreeWidgetItem* item, cMailNode* node);
  void styleItem(QTreeWidgetItem* item, cMailNode* node);
  bool acceptsDrop(const QMimeData* mime, cMailNode* target) const;

  cMainWindowLogic& logic_;
  std::unordered_map<cMailNode*, QTreeWidgetItem*> items_;
  bool quiet_ = false;  // programmatic changes are not reported
  cMailNode* dragged_ = nullptr;
};

}  // namespace rp::ui
