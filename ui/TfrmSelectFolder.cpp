/*
 * Shows a modal tree copied from a cMailTree and answers the mailbox node the user picks. Each
 * tree item stores a raw pointer to its node under kNodeRole, so the tree must outlive the dialog.
 * selectedNode reads that pointer back and answers only nodes that are mailboxes. The same test
 * enables OK and gates the double-click close.
 */
#include "ui/TfrmSelectFolder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {
// The item data slot that holds the cMailNode pointer.
constexpr int kNodeRole = Qt::UserRole + 1;

// The order of the tests matters: the root comes first, then folders, then the trash kind, and
// anything else gets the file icon.
QIcon NodeIcon(const cMailNode* n, QStyle* style) {
  if (n->IsRoot()) return style->standardIcon(QStyle::SP_DriveHDIcon);
  if (n->IsFolder()) return style->standardIcon(QStyle::SP_DirIcon);
  if (n->Kind == kNodeTrash) return style->standardIcon(QStyle::SP_TrashIcon);
  return style->standardIcon(QStyle::SP_FileIcon);
}

// Recurses once per tree level, and each item stores its own node's pointer.
void AddChildren(const cMailNode* node, QTreeWidgetItem* item, QStyle* style) {
  for (const auto& child : node->Children) {
    auto* ci = new QTreeWidgetItem(item, QStringList{Q(child->Caption)});
    ci->setIcon(0, NodeIcon(child.get(), style));
    ci->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(child.get())));
    AddChildren(child.get(), ci, style);
  }
}
}  // namespace

TfrmSelectFolder::TfrmSelectFolder(const cMailTree& tree, const std::string& caption,
                                   QWidget* parent)
    : QDialog(parent) {
  setObjectName("TfrmSelectFolder");
  setModal(true);
  setWindowTitle(Q(caption));

  auto* lblSelect = new QLabel(Q(Translate("Please select a folder:")), this);
  lblSelect->setObjectName("lblSelectFolder");
  tvFolders_ = new QTreeWidget(this);
  tvFolders_->setObjectName("lstSelectFolder");
  tvFolders_->setHeaderHidden(true);
  const cMailNode* root = tree.Root();
  if (root) {
    auto* ri = new QTreeWidgetItem(tvFolders_, QStringList{Q(root->Caption)});
    ri->setIcon(0, NodeIcon(root, style()));
    ri->setData(0, kNodeRole,
                QVariant::fromValue(static_cast<void*>(const_cast<cMailNode*>(root))));
    AddChildren(root, ri, style());
  }
  // Expanding every branch keeps every mailbox visible without clicking.
  tvFolders_->expandAll();

  btnOK_ = new QPushButton(Q(Translate("&OK")), this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  // OK stays disabled until a mailbox becomes current.
  btnOK_->setEnabled(false);
  auto* btnCancel = new QPushButton(Q(Translate("&Cancel")), this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(tvFolders_, &QTreeWidget::currentItemChanged, this,
          [this] { btnOK_->setEnabled(selectedNode() != nullptr); });
  connect(tvFolders_, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Double-clicking a folder only expands or collapses it; the dialog does not close.
    if (selectedNode()) accept();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblSelect);
  layout->addWidget(tvFolders_, 1);
  layout->addLayout(buttons);
  resize(300, 360);
}

cMailNode* TfrmSelectFolder::selectedNode() const {
  QTreeWidgetItem* item = tvFolders_->currentItem();
  if (!item) return nullptr;
  auto* node = static_cast<cMailNode*>(item->data(0, kNodeRole).value<void*>());
  // Folders and the root give nullptr unless IsMailbox is true for them.
  return node && node->IsMailbox() ? node : nullptr;
}

void TfrmSelectFolder::selectNode(const cMailNode* node) {
  // Walks every item and compares pointers; a node that is not in the tree leaves the current item
  // unchanged.
  for (QTreeWidgetItemIterator it(tvFolders_); *it; ++it)
    if ((*it)->data(0, kNodeRole).value<void*>() == node) {
      tvFolders_->setCurrentItem(*it);
      return;
    }
}

cMailNode* TfrmSelectFolder::Pick(const cMailTree& tree, const std::string& caption,
                                  QWidget* parent) {
  TfrmSelectFolder dlg(tree, caption, parent);
  // Cancel or closing answers nullptr; otherwise the answer is the current mailbox.
  if (dlg.exec() != QDialog::Accepted) return nullptr;
  return dlg.selectedNode();
}

}  // namespace rp::ui
