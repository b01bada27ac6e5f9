// The folder tree (lstFolders): shows cMailTree, reports selection changes
// and confirmed renames to the window logic, and handles dragging nodes and
// dropping nodes or messages on nodes by asking the logic what it accepts.
//
// A left click selects a node when the button is released over it, so that
// pressing on a node and dragging moves that node without opening it (or
// asking for its password), and passing over other nodes selects none of
// them. Beside a mailbox with unread mail the count the logic gives is
// drawn after its caption; the caption itself (the item's text, what the
// rename editor shows) stays the node's caption.
#pragma once

#include <QTreeWidget>
#include <functional>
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

  // The text the tree draws for an item: its caption and, for a mailbox
  // with unread mail, the count ("Inbox (3)").
  QString shownText(QTreeWidgetItem* item) const;
  // The image a dragged node carries: its icon and caption, no wider.
  QPixmap dragImage(cMailNode* node) const;

  static constexpr const char* kNodeMime = "application/x-ravenpost-node";

  // Runs a drag (QDrag::exec by default); tests put their own in place.
  std::function<void(QDrag*)> runDrag;

 signals:
  void messagesDropped();
  // A node drag begins, with the image it carries.
  void nodeDragStarted(const QPixmap& image);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void addChildren(QTreeWidgetItem* item, cMailNode* node);
  void styleItem(QTreeWidgetItem* item, cMailNode* node);
  bool acceptsDrop(const QMimeData* mime, cMailNode* target) const;
  // The item under pos when pos lies on its icon or text (not on the
  // expand arrow or the indentation before it).
  QTreeWidgetItem* itemBodyAt(const QPoint& pos) const;
  void startNodeDrag(cMailNode* node);
  // Puts the selection back on the logic's node after a change it refused
  // or redirected (a mailbox that could not be opened selects the root).
  void followLogicSelection();

  cMainWindowLogic& logic_;
  std::unordered_map<cMailNode*, QTreeWidgetItem*> items_;
  bool quiet_ = false;  // programmatic changes are not reported
  cMailNode* dragged_ = nullptr;
  cMailNode* pressed_ = nullptr;  // left button down on this node's body
  QPoint press_pos_;
};

}  // namespace rp::ui
