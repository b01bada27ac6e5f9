#include "ui/TfrmSelectFolder.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/MessageListModel.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmSelectFolder::TfrmSelectFolder(const cMailTree& tree, const std::string& caption,
                                   QWidget* parent)
    : QDialog(parent), logic_(tree) {
  setObjectName("TfrmSelectFolder");
  setWindowTitle(Q(caption));
  setModal(true);

  auto* lbl = new QLabel(Q(Translate(kSelectFolderLabel)), this);
  lbl->setObjectName("lblSelectFolder");
  lstSelectFolder_ = new QTreeWidget(this);
  lstSelectFolder_->setObjectName("lstSelectFolder");
  lstSelectFolder_->setHeaderHidden(true);
  lstSelectFolder_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstSelectFolder_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstSelectFolder_->setIconSize(QSize(18, 18));
  lbl->setBuddy(lstSelectFolder_);

  // The tree in the main tree's order: every node follows its parent.
  for (cMailNode* n : logic_.Nodes()) {
    QTreeWidgetItem* item = n->Parent && items_.count(n->Parent)
                                ? new QTreeWidgetItem(items_[n->Parent])
                                : new QTreeWidgetItem(lstSelectFolder_);
    item->setText(0, Q(n->Caption));
    item->setIcon(0, NodeIcon(n->Kind));
    items_[n] = item;
  }
  lstSelectFolder_->expandAll();

  btnOK_ = new QPushButton(Q(Translate("&OK")), this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  auto* btnCancel = new QPushButton(Q(Translate("&Cancel")), this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK_, &QPushButton::clicked, this, [this] {
    if (logic_.OkEnabled()) accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstSelectFolder_, &QTreeWidget::itemSelectionChanged, this,
          &TfrmSelectFolder::selectionChanged);
  connect(lstSelectFolder_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (logic_.OkEnabled()) accept();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(16, 14, 16, 14);
  main->setSpacing(8);
  main->addWidget(lbl);
  main->addWidget(lstSelectFolder_, 1);
  main->addSpacing(4);
  main->addLayout(buttons);
  btnOK_->setEnabled(false);
  resize(320, 400);
}

QTreeWidgetItem* TfrmSelectFolder::itemOf(const cMailNode* node) const {
  auto it = items_.find(node);
  return it == items_.end() ? nullptr : it->second;
}

void TfrmSelectFolder::selectNode(const cMailNode* node) {
  if (QTreeWidgetItem* item = itemOf(node)) {
    lstSelectFolder_->setCurrentItem(item);
    item->setSelected(true);
  }
}

void TfrmSelectFolder::selectionChanged() {
  const auto sel = lstSelectFolder_->selectedItems();
  const cMailNode* node = nullptr;
  if (!sel.isEmpty())
    for (const auto& [n, item] : items_)
      if (item == sel.first()) node = n;
  logic_.Select(node);
  btnOK_->setEnabled(logic_.OkEnabled());
}

const cMailNode* QtFolderPicker::PickFolder(const std::string& caption, const cMailNode* start) {
  TfrmSelectFolder w(tree_, caption, parent_);
  w.selectNode(start);
  const int result = run ? run(w) : w.exec();
  return result == QDialog::Accepted ? w.logic().Picked() : nullptr;
}

}  // namespace rp::ui
