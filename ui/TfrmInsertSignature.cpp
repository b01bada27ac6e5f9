/*
 * Builds the signature picker and binds it to cInsertSignatureLogic through the private
 * IInsertSignatureView calls. The logic is created only after every widget it can reach through
 * the view exists, and then Open is called. filling_ marks the list changes the logic itself
 * requested, so they are not reported back as the user's selection. accept refuses to close while
 * Chosen() is empty, and PickSignature returns that choice after the dialog is accepted.
 */
#include "ui/TfrmInsertSignature.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {

QString T(const char* text) {
  return Q(Translate(text));
}

}  // namespace

TfrmInsertSignature::TfrmInsertSignature(const cSettingsFiles& settings, platform::FileSystem& fs,
                                         QWidget* parent)
    : QDialog(parent) {
  setObjectName("frmInsertSignature");
  setWindowTitle(T("Insert signature"));
  setModal(true);

  auto* lblSignatures = new QLabel(T("&Signatures:"), this);
  lstSignatures_ = new QListWidget(this);
  lstSignatures_->setObjectName("lstSignatures");
  lstSignatures_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstSignatures_->setUniformItemSizes(true);
  lblSignatures->setBuddy(lstSignatures_);
  auto* lblPreview = new QLabel(T("Preview:"), this);
  memPreview_ = new QPlainTextEdit(this);
  memPreview_->setObjectName("memPreview");
  memPreview_->setReadOnly(true);
  memPreview_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memPreview_->setFocusPolicy(Qt::ClickFocus);
  lblPreview->setBuddy(memPreview_);

  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  left->addWidget(lblSignatures);
  left->addWidget(lstSignatures_, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  right->addWidget(lblPreview);
  right->addWidget(memPreview_, 1);
  auto* panes = new QHBoxLayout;
  panes->setSpacing(12);
  panes->addLayout(left, 2);
  panes->addLayout(right, 3);

  auto* buttons = new QDialogButtonBox(this);
  btnOK_ = buttons->addButton(T("&OK"), QDialogButtonBox::AcceptRole);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  buttons->addButton(T("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmInsertSignature::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 16, 16, 12);
  v->setSpacing(12);
  v->addLayout(panes, 1);
  v->addWidget(buttons);

  IInsertSignatureView& view = *this;
  logic_ = std::make_unique<cInsertSignatureLogic>(settings, fs, view);
  connect(lstSignatures_, &QListWidget::itemSelectionChanged, this, [this] {
    // While SetEntries or SelectEntry rebuild or move the selection, the signal is dropped. This
    // keeps the logic from being called back in the middle of its own update.
    if (!filling_) logic_->OnSelectionChanged();
  });
  // A double click goes through the overridden accept(), so it closes the dialog only when a
  // signature has been chosen.
  connect(lstSignatures_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  logic_->Open();
  lstSignatures_->setFocus();
  resize(520, 300);
}

TfrmInsertSignature::~TfrmInsertSignature() = default;

void TfrmInsertSignature::accept() {
  // This guards OK and the double click alike: with nothing chosen, the dialog stays open.
  if (logic_->Chosen().empty()) return;
  QDialog::accept();
}

void TfrmInsertSignature::SetEntries(const std::vector<std::string>& names) {
  filling_ = true;
  lstSignatures_->clear();
  const QIcon icon = QIcon::fromTheme("text-x-generic", style()->standardIcon(QStyle::SP_FileIcon));
  for (const std::string& n : names) lstSignatures_->addItem(new QListWidgetItem(icon, Q(n)));
  filling_ = false;
}

void TfrmInsertSignature::SelectEntry(int index) {
  filling_ = true;
  lstSignatures_->setCurrentRow(index);
  // A negative index also clears the selection, so SelectedEntry answers -1 afterwards.
  if (index < 0) lstSignatures_->clearSelection();
  filling_ = false;
}

int TfrmInsertSignature::SelectedEntry() const {
  // A current item that is not selected counts as no selection. The current row can outlive a
  // cleared selection, so both are checked.
  return lstSignatures_->currentItem() && lstSignatures_->currentItem()->isSelected()
             ? lstSignatures_->currentRow()
             : -1;
}

void TfrmInsertSignature::SetPreview(const std::vector<std::string>& lines) {
  QStringList l;
  for (const std::string& s : lines) l << Q(s);
  // The lines are joined with newlines and no newline is added at the end; three lines give two
  // line breaks.
  memPreview_->setPlainText(l.join('\n'));
}

void TfrmInsertSignature::SetOkEnabled(bool enabled) {
  btnOK_->setEnabled(enabled);
}

std::string PickSignature(const cSettingsFiles& settings, platform::FileSystem& fs,
                          QWidget* parent) {
  TfrmInsertSignature form(settings, fs, parent);
  return form.exec() == QDialog::Accepted ? form.chosen() : std::string();
}

}  // namespace rp::ui
