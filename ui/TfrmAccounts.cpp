/*
 * Puts the account list held by cAccountsWindow on screen and forwards each button, menu and list
 * event to it. The tree mirrors logic_->Items() row for row, so a row's index is also the
 * account's index in the logic. refill rebuilds every row, and showItem moves the selection in the
 * logic first and then in the tree. The filling_ flag is raised around each change made from code,
 * so the tree's own signals do not feed those changes back into the logic. Commands that can throw
 * run through guarded, which reports the error and rebuilds the list from the logic.
 */
#include "ui/TfrmAccounts.h"

#include <QAbstractItemDelegate>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/TfrmAccountProperties.h"
#include "ui/TfrmAddAccount.h"

namespace rp::ui {

// Forwards to the free function with the stored settings, dialogs and parent; the answer is
// whether that window was closed with OK.
bool QtAccountWindows::ShowAccountProperties(const std::string& account) {
  return ui::ShowAccountProperties(settings_, dialogs_, account, parent_);
}

bool QtAccountWindows::ShowNewAccount() {
  return ui::ShowNewAccount(settings_, dialogs_, parent_);
}

// The frame is parented to parent, and the caller places it in its own layout. Title and wrapped
// text are stacked on the left, with a 40x40 icon at the top right.
QWidget* MakeWindowHeader(QWidget* parent, const std::string& title, const std::string& text) {
  auto* frame = new QFrame(parent);
  frame->setObjectName("pnlHeader");
  frame->setAutoFillBackground(true);
  // The id selector matches only the frame named pnlHeader, so the background and border do not
  // cascade to the labels inside it.
  frame->setStyleSheet(
      "#pnlHeader { background: palette(base); border-bottom: 1px solid palette(mid); }");
  auto* icon = new QLabel(frame);
  icon->setPixmap(QIcon(":/icons/ravenpost.png").pixmap(40, 40));
  auto* lblTitle = new QLabel(Q(title), frame);
  lblTitle->setObjectName("lblTitle");
  QFont f = lblTitle->font();
  f.setBold(true);
  // The title is 1.25 times the inherited size; for example, 9 pt becomes 11.25 pt.
  f.setPointSizeF(f.pointSizeF() * 1.25);
  lblTitle->setFont(f);
  auto* lblText = new QLabel(Q(text), frame);
  lblText->setObjectName("lblText");
  lblText->setWordWrap(true);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(lblTitle);
  texts->addWidget(lblText);
  auto* h = new QHBoxLayout(frame);
  h->setContentsMargins(16, 12, 16, 12);
  h->setSpacing(12);
  // Stretch 1 gives the spare width to the text column, which keeps the icon against the right
  // edge.
  h->addLayout(texts, 1);
  h->addWidget(icon, 0, Qt::AlignTop);
  return frame;
}

namespace {

// When the desktop theme has no such icon, the style's apply-button icon is used instead.
QIcon DefaultAccountIcon(QStyle* style) {
  return QIcon::fromTheme("emblem-default", style->standardIcon(QStyle::SP_DialogApplyButton));
}

// An empty icon of the same size, so that every caption starts in one column.
QIcon BlankIcon() {
  // A new QPixmap's contents are undefined, so it is filled with transparent before use.
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  return QIcon(p);
}

}  // namespace

// Only std::exception is caught. After the message, the rows are rebuilt from the logic and the
// first one is selected, because a command that threw may have left the tree out of step with the
// logic.
template <class F>
void TfrmAccounts::guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    dialogs_.MessageBox(Translate("Error"), e.what(), MsgIcon::kError, MsgButtons::kOk);
    refill();
    showItem(0);
  }
}

// With no windows object passed in, one owned by this dialog is made with the dialog as parent.
// own_windows_ is declared before logic_, so it is destroyed after logic_, which was handed a
// reference to it.
TfrmAccounts::TfrmAccounts(cSettingsFiles& settings, IDialogs& dialogs, IAccountWindows* windows,
                           QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName("TfrmAccounts");
  setWindowTitle(Q(Translate("Accounts")));
  setModal(true);
  if (!windows) {
    own_windows_ = std::make_unique<QtAccountWindows>(settings, dialogs, this);
    windows = own_windows_.get();
  }
  logic_ = std::make_unique<cAccountsWindow>(settings, dialogs, *windows);

  auto* header = MakeWindowHeader(
      this, Translate("Mail accounts window"),
      Translate("This window contains your mail accounts. Use it to add, modify and delete them."));

  lstAccounts_ = new QTreeWidget(this);
  lstAccounts_->setObjectName("lstAccounts");
  // Column 0 holds the name and the check box; column 1 holds cAccountItem::Second.
  lstAccounts_->setColumnCount(2);
  lstAccounts_->setHeaderLabels({Q(Translate("Account")), Q(Translate("Reply address"))});
  lstAccounts_->setRootIsDecorated(false);
  lstAccounts_->setUniformRowHeights(true);
  lstAccounts_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Clicks and keys never open the editor; only startRename does.
  lstAccounts_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstAccounts_->setContextMenuPolicy(Qt::CustomContextMenu);
  lstAccounts_->header()->setStretchLastSection(true);
  lstAccounts_->header()->resizeSection(0, 200);
  lstAccounts_->setToolTip(Q(Translate("Ticked accounts are checked for new mail.")));

  btnNew_ = new QPushButton(Q(Translate("&New")), this);
  btnNew_->setObjectName("btnNew");
  btnProperties_ = new QPushButton(Q(Translate("&Properties")), this);
  btnProperties_->setObjectName("btnProperties");
  btnDelete_ = new QPushButton(Q(Translate("&Delete")), this);
  btnDelete_->setObjectName("btnDelete");
  btnClose_ = new QPushButton(Q(Translate("&Close")), this);
  btnClose_->setObjectName("btnClose");
  btnClose_->setDefault(true);
  // Only Close answers Enter, because the other buttons lose auto-default and cannot take Enter
  // when they get the focus.
  for (QPushButton* b : {btnNew_, btnProperties_, btnDelete_, btnClose_}) b->setAutoDefault(false);
  btnClose_->setAutoDefault(true);

  mnuPopup_ = new QMenu(this);
  mnuPopup_->setObjectName("mnuPopup");
  QAction* actDefault = mnuPopup_->addAction(Q(Translate("&Set as default account")));
  actDefault->setObjectName("mnuSetDefault");
  QAction* actProps = mnuPopup_->addAction(Q(Translate("&Properties")));
  actProps->setObjectName("mnuProperties");
  QFont bold = actProps->font();
  bold.setBold(true);
  actProps->setFont(bold);
  // Properties is drawn bold as the default entry, matching what a double-click does.
  mnuPopup_->setDefaultAction(actProps);
  QAction* actRename = mnuPopup_->addAction(Q(Translate("&Rename")));
  actRename->setObjectName("mnuRename");
  QAction* actDelete = mnuPopup_->addAction(Q(Translate("&Delete")));
  actDelete->setObjectName("mnuDelete");
  mnuPopup_->addSeparator();
  QAction* actNew = mnuPopup_->addAction(Q(Translate("&New...")));
  actNew->setObjectName("mnuNew");

  connect(btnNew_, &QPushButton::clicked, this, [this] { guarded([this] { newAccount(); }); });
  connect(btnProperties_, &QPushButton::clicked, this,
          [this] { guarded([this] { properties(); }); });
  connect(btnDelete_, &QPushButton::clicked, this,
          [this] { guarded([this] { deleteAccount(); }); });
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
  connect(actDefault, &QAction::triggered, this, [this] { guarded([this] { setAsDefault(); }); });
  connect(actProps, &QAction::triggered, this, [this] { guarded([this] { properties(); }); });
  // Rename is not guarded, because it only opens the editor; the new name arrives later through
  // itemChanged, which is guarded.
  connect(actRename, &QAction::triggered, this, &TfrmAccounts::startRename);
  connect(actDelete, &QAction::triggered, this, [this] { guarded([this] { deleteAccount(); }); });
  connect(actNew, &QAction::triggered, this, [this] { guarded([this] { newAccount(); }); });
  connect(lstAccounts_, &QTreeWidget::itemSelectionChanged, this, &TfrmAccounts::selectionChanged);
  // A single signal covers both a check-box click and a finished caption edit; itemChanged tells
  // them apart.
  connect(lstAccounts_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    guarded([&] { itemChanged(item, column); });
  });
  // A double-click opens properties only when the logic would enable the Properties button.
  connect(lstAccounts_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (logic_->PropertiesEnabled()) guarded([this] { properties(); });
  });
  connect(lstAccounts_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The menu needs a selected account. pos is in viewport coordinates and is mapped to the
    // screen.
    if (logic_->Selected() >= 0) mnuPopup_->popup(lstAccounts_->viewport()->mapToGlobal(pos));
  });
  // closeEditor fires both when an edit is committed and when Escape is pressed, so renaming_ is
  // cleared either way.
  connect(lstAccounts_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          &TfrmAccounts::editingEnded);

  auto* side = new QVBoxLayout;
  side->setSpacing(8);
  side->addWidget(btnNew_);
  side->addWidget(btnProperties_);
  side->addWidget(btnDelete_);
  side->addStretch(1);
  side->addWidget(btnClose_);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(16, 0, 16, 16);
  body->setSpacing(12);
  body->addWidget(lstAccounts_, 1);
  body->addLayout(side);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(14);
  main->addWidget(header);
  main->addLayout(body, 1);

  setTabOrder(lstAccounts_, btnNew_);
  setTabOrder(btnNew_, btnProperties_);
  setTabOrder(btnProperties_, btnDelete_);
  setTabOrder(btnDelete_, btnClose_);

  // Fills the rows and then selects the first account; updateButtons runs inside both calls.
  refill();
  showItem(0);
  resize(560, 380);
}

TfrmAccounts::~TfrmAccounts() = default;

// clear() also drops the tree's selection, which is why callers follow refill with showItem.
void TfrmAccounts::refill() {
  filling_ = true;
  lstAccounts_->clear();
  for (const cAccountItem& it : logic_->Items()) {
    auto* item = new QTreeWidgetItem(lstAccounts_);
    item->setText(0, Q(it.Name));
    item->setText(1, Q(it.Second));
    // Every row can be checked and edited in place; itemChanged reacts only to column 0.
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(0, it.Checked ? Qt::Checked : Qt::Unchecked);
    // Rows that are not the default get a transparent icon, so all captions start in one column.
    item->setIcon(0, it.IsDefault ? DefaultAccountIcon(style()) : BlankIcon());
    if (it.IsDefault) {
      item->setToolTip(0, Q(Translate("Default account for sending mail")));
      QFont f = item->font(0);
      f.setBold(true);
      item->setFont(0, f);
    }
  }
  filling_ = false;
  updateButtons();
}

// The tree follows logic_->Selected(), not index, so it shows whatever selection the logic settled
// on. When Selected() is negative, the tree is left with no selection.
void TfrmAccounts::showItem(int index) {
  logic_->Select(index);
  filling_ = true;
  lstAccounts_->clearSelection();
  if (logic_->Selected() >= 0) {
    QTreeWidgetItem* item = lstAccounts_->topLevelItem(logic_->Selected());
    lstAccounts_->setCurrentItem(item);
    item->setSelected(true);
  }
  filling_ = false;
  updateButtons();
}

// Puts focus on the list and selects the first row again if nothing is selected by the time the
// window shows.
void TfrmAccounts::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  lstAccounts_->setFocus();
  if (logic_->Selected() < 0) showItem(0);
}

void TfrmAccounts::reject() {
  // While a caption is being edited, Escape ends the editing, not the window.
  if (renaming_) return;
  QDialog::reject();
}

void TfrmAccounts::updateButtons() {
  btnProperties_->setEnabled(logic_->PropertiesEnabled());
  btnDelete_->setEnabled(logic_->DeleteEnabled());
}

// Maps the single selected row back to its account index, or to -1 when the selection was cleared.
void TfrmAccounts::selectionChanged() {
  if (filling_) return;
  const auto sel = lstAccounts_->selectedItems();
  logic_->Select(sel.isEmpty() ? -1 : lstAccounts_->indexOfTopLevelItem(sel.first()));
  updateButtons();
}

// Compares both the check state and the caption with the logic's copy and forwards only what
// differs. A row outside Items() is ignored.
void TfrmAccounts::itemChanged(QTreeWidgetItem* item, int column) {
  if (filling_ || column != 0) return;
  const int index = lstAccounts_->indexOfTopLevelItem(item);
  if (index < 0 || index >= static_cast<int>(logic_->Items().size())) return;
  const cAccountItem& it = logic_->Items()[index];
  const bool checked = item->checkState(0) == Qt::Checked;
  if (checked != it.Checked) logic_->SetChecked(index, checked);
  const std::string text = S(item->text(0));
  if (text != it.Name) {
    // After Rename, the caption is rewritten from the logic, so a name the logic refused reverts.
    // filling_ keeps that setText from entering itemChanged again.
    logic_->Rename(index, text);
    filling_ = true;
    item->setText(0, Q(logic_->Items()[index].Name));  // the new name, or the old one back
    filling_ = false;
  }
}

// While the editor is open, Close stops being default, so Enter commits the caption instead of
// closing the window. editingEnded restores Close as the default.
void TfrmAccounts::startRename() {
  if (logic_->Selected() < 0) return;
  renaming_ = true;
  btnClose_->setDefault(false);
  btnClose_->setAutoDefault(false);
  lstAccounts_->editItem(lstAccounts_->topLevelItem(logic_->Selected()), 0);
}

void TfrmAccounts::editingEnded() {
  renaming_ = false;
  btnClose_->setAutoDefault(true);
  btnClose_->setDefault(true);
}

void TfrmAccounts::newAccount() {
  // When New answers false, nothing changes; otherwise every row is rebuilt and the logic's
  // current selection is shown.
  if (!logic_->New()) return;
  refill();
  showItem(logic_->Selected());
}

void TfrmAccounts::properties() {
  // index is read before Properties runs. Afterwards only column 1 and the check box of that row
  // are refreshed.
  const int index = logic_->Selected();
  if (!logic_->Properties()) return;
  const cAccountItem& it = logic_->Items()[index];
  filling_ = true;
  QTreeWidgetItem* item = lstAccounts_->topLevelItem(index);
  item->setText(1, Q(it.Second));
  item->setCheckState(0, it.Checked ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

void TfrmAccounts::deleteAccount() {
  // index is read before Delete changes the selection. That one row is removed directly rather
  // than refilling, and the selection then follows whatever the logic chose.
  const int index = logic_->Selected();
  if (!logic_->Delete()) return;
  filling_ = true;
  delete lstAccounts_->takeTopLevelItem(index);
  filling_ = false;
  showItem(logic_->Selected());
}

void TfrmAccounts::setAsDefault() {
  // The default mark moves to another row, so every icon and bold font is rebuilt. The selection
  // is saved first because refill clears the tree's selection.
  logic_->SetAsDefault();
  const int keep = logic_->Selected();
  refill();
  showItem(keep);
}

void ShowAccountsWindow(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent) {
  // nullptr makes the window create its own QtAccountWindows.
  TfrmAccounts w(settings, dialogs, nullptr, parent);
  w.exec();
}

}  // namespace rp::ui
