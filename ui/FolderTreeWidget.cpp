#include "ui/FolderTreeWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <set>

#include "ui/MessageListModel.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;
constexpr int kUnreadRole = Qt::UserRole + 2;  // the count shown after the caption

QString WithCount(const QString& caption, int unread) {
  return unread > 0 ? caption + QString(" (%1)").arg(unread) : caption;
}

// Draws the unread count after the caption; the editor still gets the
// caption alone (it reads the item's edit text, not what is drawn).
class UnreadCountDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Every row is tall enough for a whole icon (rows share one height, and
  // the first row's icon may be missing).
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), option.decorationSize.height() + 4));
    return s;
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = WithCount(option->text, index.data(kUnreadRole).toInt());
  }
};

}  // namespace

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
  setItemDelegate(new UnreadCountDelegate(this));

  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            if (quiet_ || !now) return;
            cMailNode* node = nodeOf(now);
            if (!node || node == logic_.SelectedNode()) return;
            if (!logic_.SelectNode(node)) {
              // Refused (the window is closing, a node is being dragged):
              // the old selection stays.
              quiet_ = true;
              setCurrentItem(before);
              quiet_ = false;
              return;
            }
            // Opening may have sent the selection elsewhere (a mailbox that
            // would not open selects the root): show the logic's choice once
            // the view has finished its own handling of this change.
            if (logic_.SelectedNode() != node)
              QTimer::singleShot(0, this, [this] { followLogicSelection(); });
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

cMailNode* FolderTreeWidget::nodeAt(const QPoint& pos) const {
  return nodeOf(itemAt(pos));
}

QString FolderTreeWidget::shownText(QTreeWidgetItem* item) const {
  return item ? WithCount(item->text(0), item->data(0, kUnreadRole).toInt()) : QString();
}

void FolderTreeWidget::styleItem(QTreeWidgetItem* item, cMailNode* node) {
  item->setText(0, Q(node->Caption));
  item->setData(0, kUnreadRole, logic_.UnreadShown(node));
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
    if (item->isExpanded() && logic_.Tree().Contains(node))
      expanded.insert(logic_.Tree().NodePath(node));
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

void FolderTreeWidget::followLogicSelection() {
  if (QTreeWidgetItem* item = itemOf(logic_.SelectedNode())) {
    quiet_ = true;
    setCurrentItem(item);
    quiet_ = false;
  }
}

QTreeWidgetItem* FolderTreeWidget::itemBodyAt(const QPoint& pos) const {
  QTreeWidgetItem* item = itemAt(pos);
  if (!item) return nullptr;
  const QRect r = visualItemRect(item);
  const bool on_body = isRightToLeft() ? pos.x() <= r.right() : pos.x() >= r.left();
  return on_body ? item : nullptr;
}

void FolderTreeWidget::mousePressEvent(QMouseEvent* e) {
  pressed_ = nullptr;
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
    if (QTreeWidgetItem* item = itemBodyAt(pos)) {
      // Nothing is selected yet: the release decides between a click and
      // the start of a drag. Taking the focus ends a rename in progress.
      pressed_ = nodeOf(item);
      press_pos_ = pos;
      setFocus(Qt::MouseFocusReason);
      e->accept();
      return;
    }
  }
  QTreeWidget::mousePressEvent(e);
}

void FolderTreeWidget::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) {
    if (pressed_ && (e->position().toPoint() - press_pos_).manhattanLength() >=
                        QApplication::startDragDistance()) {
      cMailNode* node = pressed_;
      pressed_ = nullptr;
      if (logic_.Tree().Contains(node)) startNodeDrag(node);
    }
    // Passing over other nodes with the button down selects none of them
    // (the view would select each one, and so open it).
    e->accept();
    return;
  }
  QTreeWidget::mouseMoveEvent(e);
}

void FolderTreeWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && pressed_) {
    cMailNode* node = pressed_;
    pressed_ = nullptr;
    e->accept();
    // A click: the node under the pointer where it was pressed.
    if (logic_.Tree().Contains(node) && nodeOf(itemBodyAt(e->position().toPoint())) == node)
      if (QTreeWidgetItem* item = itemOf(node)) setCurrentItem(item);
    return;
  }
  QTreeWidget::mouseReleaseEvent(e);
}

void FolderTreeWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidgetItem* item =
      e->button() == Qt::LeftButton ? itemBodyAt(e->position().toPoint()) : nullptr;
  if (!item) {
    QTreeWidget::mouseDoubleClickEvent(e);
    return;
  }
  // The first click selected the node; the second opens or closes a node
  // with children. The release that follows is this gesture's own.
  pressed_ = nodeOf(item);
  press_pos_ = e->position().toPoint();
  if (item->childCount() > 0) item->setExpanded(!item->isExpanded());
  emit itemDoubleClicked(item, 0);
  e->accept();
}

QPixmap FolderTreeWidget::dragImage(cMailNode* node) const {
  QTreeWidgetItem* item = itemOf(node);
  if (!item) return {};
  const QString text = item->text(0);
  const QFont f = item->font(0);
  const QFontMetrics fm(f);
  const int icon = iconSize().height();
  const int pad = 6;
  const QSize size(pad + icon + pad + fm.horizontalAdvance(text) + pad,
                   std::max(icon, fm.height()) + 2 * 4);
  const qreal dpr = devicePixelRatioF();
  QPixmap image(size * dpr);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor back = palette().color(QPalette::Highlight);
  back.setAlpha(210);
  p.setPen(Qt::NoPen);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.drawPixmap(pad, (size.height() - icon) / 2, item->icon(0).pixmap(QSize(icon, icon), dpr));
  p.setFont(f);
  p.setPen(palette().color(QPalette::HighlightedText));
  p.drawText(QRect(pad + icon + pad, 0, size.width() - (pad + icon + pad), size.height()),
             Qt::AlignVCenter | Qt::AlignLeft, text);
  return image;
}

void FolderTreeWidget::startDrag(Qt::DropActions) {
  // A drag the view starts itself (not from a press on a node's body).
  startNodeDrag(nodeOf(currentItem()));
}

void FolderTreeWidget::startNodeDrag(cMailNode* node) {
  if (!node || !logic_.BeginNodeDrag(node)) return;
  dragged_ = node;
  auto* mime = new QMimeData;
  mime->setData(kNodeMime, QByteArray::fromStdString(logic_.Tree().NodePath(node)));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  const QPixmap image = dragImage(node);
  drag->setPixmap(image);
  // The pointer holds the image by its icon, so the drop target stays in
  // sight to its left and below.
  drag->setHotSpot(QPoint(12, image.height() / std::max<qreal>(1, image.devicePixelRatio()) / 2));
  emit nodeDragStarted(image);
  if (runDrag)
    runDrag(drag);
  else
    drag->exec(Qt::MoveAction);
  dragged_ = nullptr;
  logic_.EndNodeDrag();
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
