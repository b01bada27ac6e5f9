/*
 * Shows the POP3 preview window and acts as the view of cPreviewMailLogic. The constructor builds
 * the account list, header table and buttons, fills the list from logic_->Open(), restores the
 * stored size and column widths, then forwards each button click and check-box change to the
 * logic. The logic calls back through SetStatus, the row methods, the Enable methods, the message
 * boxes and CloseWindow. Every exit goes through done(), which stores the layout once and, unless
 * CloseWindow started the exit, calls logic_->Closing().
 */
#include "ui/TfrmPreviewMail.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace rp::ui {

TfrmPreviewMail::TfrmPreviewMail(cMailSessions& sessions, QWidget* parent) : QDialog(parent) {
  setObjectName("frmPreviewMail");
  setWindowTitle(tr("Preview mail"));
  setMinimumSize(568, 324);
  setSizeGripEnabled(true);

  lstAccounts_ = new QListWidget(this);
  lstAccounts_->setObjectName("lstAccounts");
  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("lblStatus");
  auto* caption = new QLabel(tr("Message headers waiting on the POP3 server:"), this);
  lstHeaders_ = new QTreeWidget(this);
  lstHeaders_->setObjectName("lstHeaders");
  lstHeaders_->setRootIsDecorated(false);
  lstHeaders_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstHeaders_->setHeaderLabels({tr("Subject"), tr("From"), tr("To"), tr("Date"), tr("Size")});

  btnBegin_ = new QPushButton(tr("&Begin"), this);
  btnBegin_->setObjectName("btnBegin");
  btnBegin_->setDefault(true);
  btnDownloadSelected_ = new QPushButton(tr("Download selected"), this);
  btnDownloadSelected_->setObjectName("btnDownloadSelected");
  btnErase_ = new QPushButton(tr("&Erase marked emails"), this);
  btnErase_->setObjectName("btnErase");
  btnDisconnect_ = new QPushButton(tr("&Disconnect"), this);
  btnDisconnect_->setObjectName("btnDisconnect");
  btnClose_ = new QPushButton(tr("&Close"), this);
  btnClose_->setObjectName("btnClose");

  auto* right = new QVBoxLayout;
  right->addWidget(lblStatus_);
  right->addWidget(caption);
  right->addWidget(lstHeaders_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(lstAccounts_, 1);
  top->addLayout(right, 3);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnBegin_, btnDownloadSelected_, btnErase_, btnDisconnect_, btnClose_})
    buttons->addWidget(b);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top, 1);
  v->addLayout(buttons);

  logic_ = std::make_unique<cPreviewMailLogic>(*this, sessions);
  const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
  // Each name from Open becomes a list item; selecting the first row lets Begin work without a
  // click in the list.
  for (const std::string& name : logic_->Open()) new QListWidgetItem(icon, Q(name), lstAccounts_);
  if (lstAccounts_->count() > 0) lstAccounts_->setCurrentRow(0);
  int h = 0, w = 0;
  // Without a stored size the dialog keeps its default; the height-then-width order matches
  // StoreSize.
  if (logic_->StoredSize(h, w)) resize(w, h);
  const std::vector<int> widths = logic_->ColumnWidths();
  for (int i = 0; i < static_cast<int>(widths.size()); ++i)
    lstHeaders_->setColumnWidth(i, widths[static_cast<size_t>(i)]);

  connect(btnBegin_, &QPushButton::clicked, this, [this] { begin(); });
  connect(lstAccounts_, &QListWidget::itemDoubleClicked, this, [this] {
    // Double-clicking respects the Begin button's state, so it can't start a listing while Begin
    // is disabled.
    if (btnBegin_->isEnabled()) begin();
  });
  connect(btnDownloadSelected_, &QPushButton::clicked, this,
          [this] { logic_->DownloadSelected(); });
  connect(btnErase_, &QPushButton::clicked, this, [this] { logic_->EraseMarked(); });
  connect(btnDisconnect_, &QPushButton::clicked, this, [this] { logic_->Disconnect(); });
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstHeaders_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int col) {
    // Only the column-0 check state is passed on, with the row's index; AddRow sets the initial
    // state before the item joins the tree, so that state doesn't reach the logic through this
    // signal.
    if (col == 0)
      logic_->SetChecked(lstHeaders_->indexOfTopLevelItem(item),
                         item->checkState(0) == Qt::Checked);
  });
}

TfrmPreviewMail::~TfrmPreviewMail() = default;

void TfrmPreviewMail::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  lstAccounts_->setFocus();
}

void TfrmPreviewMail::done(int r) {
  // closing_ makes the store-and-notify step run at most once, however many times done() is
  // reached.
  if (!closing_) {
    closing_ = true;
    storeLayout();
    logic_->Closing();
  }
  QDialog::done(r);
}

void TfrmPreviewMail::storeLayout() {
  logic_->StoreSize(height(), width());
  std::vector<int> widths;
  for (int i = 0; i < lstHeaders_->columnCount(); ++i)
    widths.push_back(lstHeaders_->columnWidth(i));
  logic_->StoreColumnWidths(widths);
}

void TfrmPreviewMail::begin() {
  QListWidgetItem* item = lstAccounts_->currentItem();
  // With no current account nothing happens.
  if (item) logic_->Begin(S(item->text()));
}

void TfrmPreviewMail::SetStatus(const std::string& text) {
  lblStatus_->setText(Q(text));
  // The listing runs on this thread: let the status line paint.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmPreviewMail::ClearRows() {
  lstHeaders_->clear();
}

void TfrmPreviewMail::AddRow(const cPreviewRow& row) {
  auto* item =
      new QTreeWidgetItem({Q(row.Subject), Q(row.From), Q(row.To), Q(row.Date), Q(row.Size)});
  // The checkable flag shows a check box in the Subject column.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
  lstHeaders_->addTopLevelItem(item);
}

void TfrmPreviewMail::RemoveRow(int index) {
  // takeTopLevelItem returns nullptr for an index out of range, and deleting nullptr does nothing.
  delete lstHeaders_->takeTopLevelItem(index);
}

void TfrmPreviewMail::EnableBegin(bool on) {
  btnBegin_->setEnabled(on);
}
void TfrmPreviewMail::EnableDownload(bool on) {
  btnDownloadSelected_->setEnabled(on);
}
void TfrmPreviewMail::EnableErase(bool on) {
  btnErase_->setEnabled(on);
}
void TfrmPreviewMail::EnableDisconnect(bool on) {
  btnDisconnect_->setEnabled(on);
}

bool TfrmPreviewMail::AskYesNo(const std::string& text, const std::string& caption) {
  // Only Yes gives true; No or dismissing the box gives false.
  return QMessageBox::question(this, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void TfrmPreviewMail::ShowWarning(const std::string& text, const std::string& caption) {
  QMessageBox::warning(this, Q(caption), Q(text));
}

void TfrmPreviewMail::CloseWindow() {
  // The logic has already disconnected.
  closing_ = true;
  storeLayout();
  accept();
}

void ShowPreviewMailWindow(cMailSessions& sessions, QWidget* parent) {
  // The window lives on the stack for the length of exec(), so it and its logic are destroyed when
  // the call returns.
  TfrmPreviewMail w(sessions, parent);
  w.exec();
}

}  // namespace rp::ui
