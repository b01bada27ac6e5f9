/*
 * Qt windows for message templates: a manager that lists them and an editor for one template. Each
 * window builds its widgets, then creates its logic object (cTemplatesLogic or cTemplateLogic)
 * with itself as the view, and the logic drives the widgets through the overridden view methods.
 * The manager opens the editor through RunEditor, modally or through editorOverride. The editor
 * closes on OK only when its logic's Accept returns true. The manager's commands run inside
 * guarded, so a thrown std::exception ends as an error box.
 */
#include "ui/TfrmTemplates.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/unitUtils.h"
#include "ui/QtText.h"
#include "ui/TfrmAccounts.h"

namespace rp::ui {

namespace {

QString T(const char* text) {
  return Q(Translate(text));
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Clearing an editable combo also clears its edit text, so the typed text is saved first and put
// back; index -1 keeps any new item from being picked. Example: typed "Work" with names {"A","B"}
// leaves the choices A and B and the text still "Work".
void FillChoices(QComboBox* box, const std::vector<std::string>& names) {
  const QString typed = box->currentText();
  box->clear();
  for (const std::string& n : names) box->addItem(Q(n));
  box->setCurrentIndex(-1);
  box->setEditText(typed);
}

}  // namespace

// ---- Editor ---------------------------------------------------------------------------

TfrmTemplate::TfrmTemplate(const cSettingsFiles& settings, const cMessageTemplate& t,
                           TTemplateAccept accept, QWidget* parent)
    : QDialog(parent) {
  setObjectName("frmTemplate");
  setWindowTitle(T("Message template properties"));
  setModal(true);

  auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  auto combo = [this](const char* name, bool editable) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(editable);
    // NoInsert keeps Enter from adding the typed text to the choices.
    if (editable) c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
  };
  edtDescription_ = line("edtDescription");
  edtSubject_ = line("edtSubject");
  edtTo_ = line("edtTo");
  edtCC_ = line("edtCC");
  edtBCC_ = line("edtBCC");
  cbSignature_ = combo("cbSignature", true);
  cbAccount_ = combo("cbAccount", true);
  cbFocus_ = combo("cbFocus", false);
  // The choices are added in TemplateFocusChoices order, so a row index is the value SetValues and
  // Values use as FocusedItem.
  for (const std::string& c : TemplateFocusChoices()) cbFocus_->addItem(Q(Translate(c)));
  edtTextFile_ = line("edtTextFile");
  auto* btnBrowse = new QToolButton(this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setText("...");
  btnBrowse->setToolTip(T("Choose a text file"));

  auto* textFile = new QHBoxLayout;
  textFile->setSpacing(4);
  textFile->addWidget(edtTextFile_, 1);
  textFile->addWidget(btnBrowse);

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(8);
  form->addRow(T("&Description"), edtDescription_);
  form->addRow(Separator(this));
  form->addRow(T("Subject"), edtSubject_);
  form->addRow(T("To"), edtTo_);
  form->addRow(T("CC"), edtCC_);
  form->addRow(T("BCC"), edtBCC_);
  form->addRow(Separator(this));
  form->addRow(T("Signature"), cbSignature_);
  form->addRow(T("Account"), cbAccount_);
  form->addRow(T("Start with focus to the"), cbFocus_);
  form->addRow(T("Insert textfile"), textFile);

  auto* buttons = new QDialogButtonBox(this);
  btnOK_ = buttons->addButton(T("&OK"), QDialogButtonBox::AcceptRole);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  buttons->addButton(T("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmTemplate::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 16, 16, 12);
  v->setSpacing(14);
  v->addLayout(form);
  v->addStretch(1);
  v->addWidget(buttons);

  // The private ITemplateView base is reachable only inside the class, so the reference is taken
  // here and handed to the logic.
  ITemplateView& view = *this;
  logic_ = std::make_unique<cTemplateLogic>(settings, view, std::move(accept));
  // Open runs before the connects below, so the description set while opening does not reach
  // OnDescriptionChanged.
  logic_->Open(t);
  connect(edtDescription_, &QLineEdit::textChanged, this,
          [this] { logic_->OnDescriptionChanged(); });
  connect(btnBrowse, &QToolButton::clicked, this, [this] { logic_->BrowseTextFile(); });
  // Fixed width of 460, with the height the layout asks for.
  resize(460, sizeHint().height());
}

TfrmTemplate::~TfrmTemplate() = default;

void TfrmTemplate::accept() {
  // The logic decides; when it refuses, the dialog stays open with the user's values.
  if (logic_->Accept()) QDialog::accept();
}

void TfrmTemplate::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Called after the base show event, so the widgets are on screen when the logic reacts, for
  // example by setting focus.
  logic_->Shown();
}

void TfrmTemplate::SetSignatureChoices(const std::vector<std::string>& names) {
  FillChoices(cbSignature_, names);
}

void TfrmTemplate::SetAccountChoices(const std::vector<std::string>& names) {
  FillChoices(cbAccount_, names);
}

void TfrmTemplate::SetValues(const cMessageTemplate& t) {
  edtDescription_->setText(Q(t.Name));
  edtSubject_->setText(Q(t.Subject));
  edtTo_->setText(Q(t.To));
  edtCC_->setText(Q(t.CC));
  edtBCC_->setText(Q(t.BCC));
  // The combos are editable, so a name not among the choices is still shown as it is.
  cbSignature_->setEditText(Q(t.Signature));
  cbAccount_->setEditText(Q(t.Account));
  // An index outside the choices leaves the combo with no current item, which Values reads back as
  // 0.
  cbFocus_->setCurrentIndex(t.FocusedItem);
  edtTextFile_->setText(Q(t.TextFile));
}

cMessageTemplate TfrmTemplate::Values() const {
  cMessageTemplate t;
  t.Name = S(edtDescription_->text());
  t.Subject = S(edtSubject_->text());
  t.To = S(edtTo_->text());
  t.CC = S(edtCC_->text());
  t.BCC = S(edtBCC_->text());
  t.Signature = S(cbSignature_->currentText());
  t.Account = S(cbAccount_->currentText());
  t.TextFile = S(edtTextFile_->text());
  // currentIndex is -1 when nothing is chosen, which is stored as 0, the first choice.
  t.FocusedItem = std::max(0, cbFocus_->currentIndex());
  return t;
}

void TfrmTemplate::SetTextFile(const std::string& path) {
  edtTextFile_->setText(Q(path));
}

void TfrmTemplate::SetOkEnabled(bool enabled) {
  btnOK_->setEnabled(enabled);
}

void TfrmTemplate::FocusDescription() {
  edtDescription_->setFocus();
}

std::string TfrmTemplate::AskTextFile(const std::string& current) {
  // With an override set, no file dialog opens.
  if (fileDialogOverride) return fileDialogOverride(current);
  // Starts in the current file's folder; with no file Qt picks the folder. A cancelled dialog
  // gives an empty string.
  const QString start = current.empty() ? QString() : QFileInfo(Q(current)).absolutePath();
  return S(QFileDialog::getOpenFileName(this, T("Insert textfile"), start,
                                        T("Text files (*.txt);;All files (*)")));
}

// ---- Manager --------------------------------------------------------------------------

TfrmTemplates::TfrmTemplates(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs) {
  setObjectName("frmTemplates");
  setWindowTitle(T("Message templates"));
  setModal(true);
  auto* header = MakeWindowHeader(this, Translate("Message templates configuration"),
                                  Translate("use this window to manage message templates"));

  lstTemplates_ = new QListWidget(this);
  lstTemplates_->setObjectName("lstTemplates");
  lstTemplates_->setSelectionMode(QAbstractItemView::SingleSelection);
  lstTemplates_->setUniformItemSizes(true);

  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(T(text), this);
    b->setObjectName(name);
    // Without this, a focused command button would take Enter; only Close, below, is the default.
    b->setAutoDefault(false);
    return b;
  };
  auto* btnAdd = button("btnAdd", "&Add");
  btnProperties_ = button("btnProperties", "&Properties");
  btnDelete_ = button("btnDelete", "&Delete");
  auto* btnClose = button("btnClose", "&Close");
  btnClose->setAutoDefault(true);
  btnClose->setDefault(true);

  auto* side = new QVBoxLayout;
  side->setSpacing(8);
  side->addWidget(btnAdd);
  side->addWidget(btnProperties_);
  side->addWidget(btnDelete_);
  side->addStretch(1);
  side->addWidget(btnClose);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(16, 0, 16, 16);
  body->setSpacing(12);
  body->addWidget(lstTemplates_, 1);
  body->addLayout(side);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(14);
  main->addWidget(header);
  main->addLayout(body, 1);

  ITemplatesView& view = *this;
  logic_ = std::make_unique<cTemplatesLogic>(settings, dialogs, view);
  // Every command goes through guarded, so a failing Add, Properties or Delete shows an error
  // instead of leaving the slot by an exception.
  connect(btnAdd, &QPushButton::clicked, this, [this] { guarded([this] { logic_->Add(); }); });
  auto properties = [this] { guarded([this] { logic_->Properties(); }); };
  connect(btnProperties_, &QPushButton::clicked, this, properties);
  // A double-click runs the same Properties command as the button.
  connect(lstTemplates_, &QListWidget::itemDoubleClicked, this, properties);
  connect(btnDelete_, &QPushButton::clicked, this,
          [this] { guarded([this] { logic_->Delete(); }); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  // Selection changes made by SetEntries or SelectEntry set filling_ and are not reported back to
  // the logic.
  connect(lstTemplates_, &QListWidget::itemSelectionChanged, this, [this] {
    if (!filling_) logic_->OnSelectionChanged();
  });
  // Open runs after the connects, and the entries it fills in are kept from being reported by
  // filling_.
  logic_->Open();
  resize(480, 340);
}

TfrmTemplates::~TfrmTemplates() = default;

template <class F>
void TfrmTemplates::guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    // The exception's text is shown as is, under a translated "Error" title.
    dialogs_.MessageBox(Translate("Error"), e.what(), MsgIcon::kError, MsgButtons::kOk);
  }
}

void TfrmTemplates::SetEntries(const std::vector<std::string>& names) {
  // Rebuilding the list fires itemSelectionChanged; filling_ stops those signals from reaching the
  // logic.
  filling_ = true;
  lstTemplates_->clear();
  const QIcon icon =
      QIcon::fromTheme("text-x-generic-template", style()->standardIcon(QStyle::SP_FileIcon));
  for (const std::string& n : names) lstTemplates_->addItem(new QListWidgetItem(icon, Q(n)));
  filling_ = false;
}

void TfrmTemplates::SelectEntry(int index) {
  filling_ = true;
  lstTemplates_->setCurrentRow(index);
  // setCurrentRow(-1) alone may leave a selection behind, so it is cleared as well.
  if (index < 0) lstTemplates_->clearSelection();
  filling_ = false;
}

int TfrmTemplates::SelectedEntry() const {
  // A current item can exist while unselected, for example after clearSelection, so both checks
  // must pass; otherwise -1.
  return lstTemplates_->currentItem() && lstTemplates_->currentItem()->isSelected()
             ? lstTemplates_->currentRow()
             : -1;
}

void TfrmTemplates::SetEntryCommandsEnabled(bool enabled) {
  btnProperties_->setEnabled(enabled);
  btnDelete_->setEnabled(enabled);
}

bool TfrmTemplates::RunEditor(const cMessageTemplate& t, const TTemplateAccept& accept) {
  // With an override set, no editor window opens and its answer is returned.
  if (editorOverride) return editorOverride(t, accept);
  // The editor lives on the stack only while exec runs; true only when it was closed by an
  // accepted OK.
  TfrmTemplate editor(settings_, t, accept, this);
  return editor.exec() == QDialog::Accepted;
}

void ShowTemplatesWindow(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent) {
  // Blocks until the manager is closed; its result is not used, since the logic works on the
  // settings directly.
  TfrmTemplates form(settings, dialogs, parent);
  form.exec();
}

}  // namespace rp::ui
