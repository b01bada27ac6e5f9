#include "ui/FolderTreeWidget.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTimer>
#include <set>

#include "ui/MessageListModel.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {
constexpr int kNodeRole = Qt::UserRole + 1;
}

FolderTreeWidget::FolderTreeWidget(cMainWindowLogic& logic, QWidget* parent)
    : QTreeWidget(parent), logic_(logic) {
  setObjectName("lstFolders");
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setAutoScroll(true);
  setAutoScrollMargin(14);
  setAnimated(true);
  setIconSize(QSize(20, 20));
  setUniformRowHeights(true);

  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            if (quiet_ || !now) return;
            cMailNode* node = nodeOf(now);
            if (node && node != logic_.SelectedNode() && !logic_.SelectNode(node)) {
              // Refused (the window is closing): the old selection stays.
              quiet_ = true;
              setCurrentItem(before);
              quiet_ = false;
            }
          });
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    if (quiet_) return;
    cMailNode* node = nodeOf(item);
    if (!node) return;
    const std::string text = S(item->text(0));
    if (text == node->Caption) return;
    if (!logic_.RenameNode(node, text)) updateNode(node);
  });
}

cMailNode* FolderTreeWidget::nodeOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  auto* node = static_cast<cMailNode*>(item->data(0, kNodeRole).value<void*>());
  return logic_.Tree().Contains(node) ? node : nullptr;
}

QTreeWidgetItem* FolderTreeWidget::itemOf(cMailNode* node) const {
  auto it = items_.find(node);
  return it == items_.end() ? nullptr : it->second;
}

cMailNode* FolderTreeWidget::nodeAt(const QPoint& pos) const { return nodeOf(itemAt(pos)); }

void FolderTreeWidget::styleItem(QTreeWidgetItem* item, cMailNode* node) {
  item->setText(0, Q(node->Caption));
  item->setIcon(0, NodeIcon(node->Kind));
  QFont f = font();
  f.setBold(node->IsBold());
  item->setFont(0, f);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
  if (cMainWindowLogic::CanEditNode(node)) flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
  item->setFlags(flags);
}

void FolderTreeWidget::addChildren(QTreeWidgetItem* item, cMailNode* node) {
  for (auto& child : node->Children) {
    auto* ci = new QTreeWidgetItem(item);
    ci->setData(0, kNodeRole, QVariant::fromValue<void*>(child.get()));
    styleItem(ci, child.get());
    items_[child.get()] = ci;
    addChildren(ci, child.get());
  }
}

void FolderTreeWidget::rebuild() {
  quiet_ = true;
  // Expanded folders stay expanded across a rebuild (nodes may be new
  // objects after a move, so go by path).
  std::set<std::string> expanded;
  for (auto& [node, item] : items_)
    if (item->isExpanded() && logic_.Tree().Contains(node)) expanded.insert(logic_.Tree().NodePath(node));
  clear();
  items_.clear();
  cMailNode* root = logic_.Tree().Root();
  if (root) {
    auto* ri = new QTreeWidgetItem(this);
    ri->setData(0, kNodeRole, QVariant::fromValue<void*>(root));
    styleItem(ri, root);
    items_[root] = ri;
    addChildren(ri, root);
    ri->setExpanded(true);
    for (auto& [node, item] : items_)
      if (node->Expanded || expanded.count(logic_.Tree().NodePath(node))) item->setExpanded(true);
  }
  if (logic_.SelectedNode()) {
    if (QTreeWidgetItem* si = itemOf(logic_.SelectedNode())) setCurrentItem(si);
  }
  quiet_ = false;
}

void FolderTreeWidget::updateNode(cMailNode* node) {
  QTreeWidgetItem* item = itemOf(node);
  if (!item) return;
  quiet_ = true;
  styleItem(item, node);
  quiet_ = false;
}

void FolderTreeWidget::showSelection(cMailNode* node) {
  QTreeWidgetItem* item = itemOf(node);
  if (!item || currentItem() == item) return;
  quiet_ = true;
  setCurrentItem(item);
  quiet_ = false;
}

void FolderTreeWidget::makeVisible(cMailNode* node) {
  if (QTreeWidgetItem* item = itemOf(node)) {
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    scrollToItem(item);
  }
}

void FolderTreeWidget::editNode(cMailNode* node) {
  QTreeWidgetItem* item = itemOf(node);
  if (!item || !cMainWindowLogic::CanEditNode(node)) return;
  scrollToItem(item);
  editItem(item, 0);
}

void FolderTreeWidget::startDrag(Qt::DropActions) {
  cMailNode* node = nodeOf(currentItem());
  if (!node || !cMainWindowLogic::CanEditNode(node)) return;
  dragged_ = node;
  auto* mime = new QMimeData;
  mime->setData(kNodeMime, QByteArray::fromStdString(logic_.Tree().NodePath(node)));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(currentItem()->icon(0).pixmap(20, 20));
  drag->exec(Qt::MoveAction);
  dragged_ = nullptr;
}

bool FolderTreeWidget::acceptsDrop(const QMimeData* mime, cMailNode* target) const {
  if (!target) return false;
  if (mime->hasFormat(kNodeMime)) return dragged_ && logic_.AcceptNodeDrop(dragged_, target);
  if (mime->hasFormat(MessageListModel::kMessagesMime)) return logic_.AcceptMessageDrop(target);
  return false;
}

void FolderTreeWidget::dragEnterEvent(QDragEnterEvent* e) {
  const QMimeData* m = e->mimeData();
  if (m->hasFormat(kNodeMime) || m->hasFormat(MessageListModel::kMessagesMime))
    e->acceptProposedAction();
  else
    e->ignore();
}

void FolderTreeWidget::dragMoveEvent(QDragMoveEvent* e) {
  // Let the view scroll near its edges first.
  QTreeWidget::dragMoveEvent(e);
  if (acceptsDrop(e->mimeData(), nodeAt(e->position().toPoint()))) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void FolderTreeWidget::dropEvent(QDropEvent* e) {
  cMailNode* target = nodeAt(e->position().toPoint());
  const QMimeData* m = e->mimeData();
  if (!acceptsDrop(m, target)) {
    e->ignore();
    return;
  }
  // The view never moves items itself: the logic moves and rebuilds.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  // The move runs once the drag has ended, so the tree is never rebuilt
  // under the drag in progress; the logic checks the nodes again.
  if (m->hasFormat(kNodeMime)) {
    cMailNode* dragged = dragged_;
    QTimer::singleShot(0, this, [this, dragged, target] { logic_.DropNode(dragged, target); });
  } else {
    QTimer::singleShot(0, this, [this, target] {
      logic_.DropMessages(target);
      emit messagesDropped();
    });
  }
}

}  // namespace rp::ui
