/*
 * Holds two dialogs: TfrmSignature edits one signature's description and lines, and TfrmSignatures
 * lists all signatures as the ISignaturesView of a cSignaturesLogic. The list window's buttons,
 * popup menu and double-click call the logic through guarded, which turns exceptions into an error
 * box. The logic calls back through SetEntries, SelectEntry, SelectedEntry,
 * SetEntryCommandsEnabled and RunEditor. filling_ keeps list changes made by those callbacks from
 * being reported as user selections.
 */
#include "ui/TfrmSignatures.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"
#include "ui/TfrmAccounts.h"

namespace rp::ui {

namespace {

// Runs text through Translate and then Q in one call, for the many captions below.
QString T(const char* text) {
  return Q(Translate(text));
}

// Uses the theme icon when the theme has one, and the style's standard icon otherwise.
QIcon SignatureIcon(QStyle* style, bool is_default) {
  return is_default
             ? QIcon::fromTheme("emblem-default", style->standardIcon(QStyle::SP_DialogApplyButton))
             : QIcon::fromTheme("text-x-generic", style->standardIcon(QStyle::SP_FileIcon));
}

}  // namespace

TfrmSignature::TfrmSignature(bool new_mode, const std::string& name,
                             const std::vector<std::string>& lines, TSignatureAccept accept,
                             QWidget* parent)
    : QDialog(parent), accept_(std::move(accept)) {
  setObjectName("frmSignature");
  setWindowTitle(T("Edit signature"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(MakeWindowHeader(this, new_mode ? "Create new signature" : "Edit signature",
                                "Please fill in the required information here below."));
  auto* lblDescription = new QLabel(T("&Description"), this);
  edtDescription_ = new QLineEdit(Q(name), this);
  edtDescription_->setObjectName("edtDescription");
  lblDescription->setBuddy(edtDescription_);
  auto* lblSignature = new QLabel(T("&Signature's message:"), this);
  memSignature_ = new QPlainTextEdit(this);
  memSignature_->setObjectName("memSignature");
  QString text;
  // Puts "\n" only between lines, with none at the end, so splitting in accept gives back the same
  // count; {"a","b"} becomes "a\nb".
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + Q(lines[i]);
  memSignature_->setPlainText(text);
  lblSignature->setBuddy(memSignature_);
  v->addWidget(lblDescription);
  v->addWidget(edtDescription_);
  v->addWidget(lblSignature);
  v->addWidget(memSignature_, 1);
  auto* buttons = new QDialogButtonBox(this);
  btnOK_ = buttons->addButton(T("&OK"), QDialogButtonBox::AcceptRole);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  buttons->addButton(T("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSignature::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(buttons);
  connect(edtDescription_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(memSignature_, &QPlainTextEdit::textChanged, this, [this] { updateOk(); });
  updateOk();
  resize(420, 360);
}

void TfrmSignature::updateOk() {
  // Both fields must be non-empty; text made only of spaces still counts as filled.
  btnOK_->setEnabled(!edtDescription_->text().isEmpty() && !memSignature_->toPlainText().isEmpty());
}

void TfrmSignature::accept() {
  // Refuses to close while OK is disabled, however accept was reached.
  if (!btnOK_->isEnabled()) return;
  std::vector<std::string> lines;
  // Gives one entry per line, so a trailing newline adds an empty last line.
  for (const QString& l : memSignature_->toPlainText().split('\n')) lines.push_back(S(l));
  // When accept_ answers false, the editor stays open and the focus returns to the description; an
  // empty accept_ closes without any check.
  if (accept_ && !accept_(S(edtDescription_->text()), lines)) {
    edtDescription_->setFocus();
    return;
  }
  QDialog::accept();
}

TfrmSignatures::TfrmSignatures(cSettingsFiles& settings, IDialogs& dialogs,
                               const platform::Env& env, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs) {
  setObjectName("frmSignatures");
  setWindowTitle(T("Manage signatures"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(
      MakeWindowHeader(this, "Signatures window", "This window contains your signatures."));
  lstSignatures_ = new QListWidget(this);
  lstSignatures_->setObjectName("lstSignatures");
  lstSignatures_->setContextMenuPolicy(Qt::CustomContextMenu);
  v->addWidget(lstSignatures_, 1);
  auto* buttons = new QDialogButtonBox(this);
  auto* btnAdd = buttons->addButton(T("&Add"), QDialogButtonBox::ActionRole);
  btnAdd->setObjectName("btnAdd");
  btnProperties_ = buttons->addButton(T("&Properties"), QDialogButtonBox::ActionRole);
  btnProperties_->setObjectName("btnProperties");
  btnDelete_ = buttons->addButton(T("&Delete"), QDialogButtonBox::ActionRole);
  btnDelete_->setObjectName("btnDelete");
  auto* btnClose = buttons->addButton(T("&Close"), QDialogButtonBox::RejectRole);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  v->addWidget(buttons);

  // The view base is private, so it is converted here, inside the class, before being handed to
  // the logic.
  ISignaturesView& view = *this;
  logic_ = std::make_unique<cSignaturesLogic>(settings, dialogs, view, env);
  mnuPopup_ = new QMenu(this);
  mnuPopup_->setObjectName("mnuPopup");
  QAction* setDefault = mnuPopup_->addAction(T("&Set as the default signature"));
  QFont f = setDefault->font();
  f.setBold(true);
  setDefault->setFont(f);
  QAction* props = mnuPopup_->addAction(T("&Properties"));
  QAction* del = mnuPopup_->addAction(T("&Delete"));
  mnuPopup_->addSeparator();
  QAction* add = mnuPopup_->addAction(T("&New..."));
  // These three are enabled and disabled together with the Properties and Delete buttons;
  // "&New..." always stays on.
  entryActions_ = {setDefault, props, del};

  connect(btnAdd, &QPushButton::clicked, this, [this] { guarded([this] { logic_->Add(); }); });
  connect(add, &QAction::triggered, this, [this] { guarded([this] { logic_->Add(); }); });
  // One handler is shared by the button, the menu item and a double-click on the list.
  auto properties = [this] { guarded([this] { logic_->Properties(); }); };
  connect(btnProperties_, &QPushButton::clicked, this, properties);
  connect(props, &QAction::triggered, this, properties);
  connect(lstSignatures_, &QListWidget::itemDoubleClicked, this, properties);
  auto remove = [this] { guarded([this] { logic_->Delete(); }); };
  connect(btnDelete_, &QPushButton::clicked, this, remove);
  connect(del, &QAction::triggered, this, remove);
  connect(setDefault, &QAction::triggered, this,
          [this] { guarded([this] { logic_->SetAsDefault(); }); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstSignatures_, &QListWidget::currentRowChanged, this, [this] {
    // Row changes made by SetEntries or SelectEntry are not reported to the logic.
    if (!filling_) logic_->OnSelectionChanged();
  });
  connect(lstSignatures_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { mnuPopup_->popup(lstSignatures_->mapToGlobal(p)); });
  // Open comes after every connection exists, so the entries it fills in meet a ready list.
  logic_->Open();
  resize(380, 320);
}

TfrmSignatures::~TfrmSignatures() = default;

template <class F>
void TfrmSignatures::guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    dialogs_.MessageBox("Error", e.what(), MsgIcon::kError, MsgButtons::kOk);
  }
}

void TfrmSignatures::SetEntries(const std::vector<std::string>& names,
                                const std::string& default_name) {
  filling_ = true;
  lstSignatures_->clear();
  for (const std::string& n : names) {
    auto* item = new QListWidgetItem(SignatureIcon(style(), n == default_name), Q(n));
    // Stores whether this entry is the default signature.
    item->setData(Qt::UserRole, n == default_name);
    lstSignatures_->addItem(item);
  }
  filling_ = false;
}

void TfrmSignatures::SelectEntry(int index) {
  filling_ = true;
  lstSignatures_->setCurrentRow(index);
  // A row of -1 also clears the highlight, so nothing appears selected.
  if (index < 0) lstSignatures_->clearSelection();
  filling_ = false;
}

int TfrmSignatures::SelectedEntry() const {
  // A current row that is not selected counts as no selection and answers -1.
  return lstSignatures_->currentItem() && lstSignatures_->currentItem()->isSelected()
             ? lstSignatures_->currentRow()
             : -1;
}

void TfrmSignatures::SetEntryCommandsEnabled(bool enabled) {
  btnProperties_->setEnabled(enabled);
  btnDelete_->setEnabled(enabled);
  for (QAction* a : entryActions_) a->setEnabled(enabled);
}

bool TfrmSignatures::RunEditor(bool new_mode, const std::string& name,
                               const std::vector<std::string>& lines,
                               const TSignatureAccept& accept) {
  // When editorOverride is set, it answers in place of the modal editor.
  if (editorOverride) return editorOverride(new_mode, name, lines, accept);
  TfrmSignature editor(new_mode, name, lines, accept, this);
  return editor.exec() == QDialog::Accepted;
}

void ShowSignaturesWindow(cSettingsFiles& settings, IDialogs& dialogs, const platform::Env& env,
                          QWidget* parent) {
  TfrmSignatures form(settings, dialogs, env, parent);
  form.exec();
}

}  // namespace rp::ui
