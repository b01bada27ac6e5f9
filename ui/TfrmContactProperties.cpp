/*
 * Builds the tabbed contact editor and turns its widgets back into a cContact. The constructor
 * fills five pages from the given contact and registers each single-line field in edits_ under a
 * key through line(). contact() copies the dialog's state onto a copy of the original contact,
 * writing each registered field back by that key. Edit is the entry point: it creates the dialog,
 * installs the send-mail and open-URL callbacks, and refreshes the buttons. It overwrites the
 * caller's contact only on OK.
 */
#include "ui/TfrmContactProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"
#include "ui/TfrmAccounts.h"

namespace rp::ui {
namespace {

// Shorthand for a translated caption as a QString.
QString T(const char* text) {
  return Q(Translate(text));
}

// A page: its banner, then a form of fields.
QWidget* Page(QWidget* parent, const char* name, const char* heading, const char* text,
              QFormLayout*& form) {
  // When text is null the header gets an empty caption. The form is handed back through the
  // reference so the caller can add rows, and the trailing stretch keeps the rows at the top of
  // the page.
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(MakeWindowHeader(page, Translate(heading), text ? Translate(text) : ""));
  form = new QFormLayout;
  form->setContentsMargins(16, 12, 16, 12);
  form->setVerticalSpacing(8);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  v->addLayout(form);
  v->addStretch(1);
  return page;
}

QComboBox* EditableList(QWidget* parent, const char* name, const std::vector<std::string>& items,
                        const std::string& value) {
  // The list is editable, so a name that is not in it can still be typed. The contact's value goes
  // into the edit text even when it matches no item, and typing is capped at kContactFieldMax,
  // like every line field.
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  for (const auto& i : items) c->addItem(Q(i));
  c->setEditText(Q(value));
  c->lineEdit()->setMaxLength(static_cast<int>(kContactFieldMax));
  return c;
}

}  // namespace

// The key becomes both the object name, with an "edt" prefix, and the entry in edits_. contact()
// and the button handlers use that entry to find the field again.
QLineEdit* TfrmContactProperties::line(const char* key, const std::string& value) {
  auto* e = new QLineEdit(Q(value), this);
  e->setObjectName(QString("edt") + key);
  e->setMaxLength(static_cast<int>(kContactFieldMax));
  edits_[key] = e;
  return e;
}

TfrmContactProperties::TfrmContactProperties(const cContact& c,
                                             const std::vector<std::string>& accounts,
                                             const std::vector<std::string>& signatures,
                                             QWidget* parent)
    : QDialog(parent), base_(c) {
  setObjectName("TfrmContactProperties");
  setWindowTitle(Q(c.Name + " - " + Translate("Contact properties")));
  setModal(true);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pgcPages");
  QFormLayout* f = nullptr;

  // General
  QWidget* general = Page(pages_, "tabGeneral", "General information page", nullptr, f);
  // The full name is read-only, and contact() skips its key, so the name from base_ is kept.
  QLineEdit* name = line("FullName", c.Name);
  name->setReadOnly(true);
  f->addRow(T("Full name:"), name);
  f->addRow(T("Nick name:"), line("NickName", c.NickName));
  btnSendMail_ = new QPushButton(T("Send mail"), this);
  btnSendMail_->setObjectName("btnSendMail");
  btnSendMailSecondary_ = new QPushButton(T("Send mail"), this);
  btnSendMailSecondary_->setObjectName("btnSendMailSecondary");
  btnVisitHomePage_ = new QPushButton(T("Visit Home Page"), this);
  btnVisitHomePage_->setObjectName("btnVisitHomePage");
  // Every field paired with a button refreshes the buttons on each edit, so a button turns on as
  // soon as its field has text.
  auto withButton = [this](QLineEdit* e, QPushButton* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(e, 1);
    h->addWidget(b);
    connect(e, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    return h;
  };
  f->addRow(T("E-Mail:"), withButton(line("Email", c.Email), btnSendMail_));
  f->addRow(T("Secondary E-Mail:"),
            withButton(line("SecondaryEmail", c.SecondaryEmail), btnSendMailSecondary_));
  f->addRow(T("Home Page:"), withButton(line("HomePage", c.HomePage), btnVisitHomePage_));
  chkShowOnContactPane_ = new QCheckBox(T("&Show this person in the contact pane"), this);
  chkShowOnContactPane_->setObjectName("chkShowOnContactPane");
  chkShowOnContactPane_->setChecked(c.ShowOnContactPane);
  f->addRow(QString(), chkShowOnContactPane_);
  pages_->addTab(general, T("General"));

  // Home
  QWidget* home =
      Page(pages_, "tabHome", "Home properties page",
           "Use this page to fill in the contact's home address, home phone number, ...", f);
  f->addRow(T("Home address:"), line("HomeAddress", c.HomeAddress));
  f->addRow(T("State/Provice:"), line("HomeStateOrProvince", c.HomeStateOrProvince));
  f->addRow(T("Country:"), line("HomeCountry", c.HomeCountry));
  f->addRow(T("Phone #:"), line("HomePhone", c.HomePhone));
  f->addRow(T("Fax #:"), line("HomeFax", c.HomeFax));
  f->addRow(T("Mobile/cellular:"), line("HomeMobile", c.HomeMobile));
  pages_->addTab(home, T("Home"));

  // Work
  QWidget* work = Page(pages_, "tabWork", "Work properties page",
                       "Enter here information regarding the contact's place of work.", f);
  f->addRow(T("Company:"), line("WorkCompany", c.WorkCompany));
  f->addRow(T("Address:"), line("WorkAddress", c.WorkAddress));
  f->addRow(T("State and country:"), line("WorkStateOrProvince", c.WorkStateOrProvince));
  f->addRow(T("Phone #:"), line("WorkPhone", c.WorkPhone));
  f->addRow(T("Fax #:"), line("WorkFax", c.WorkFax));
  f->addRow(T("Pager:"), line("workPager", c.workPager));
  pages_->addTab(work, T("Work"));

  // Personal
  QWidget* personal = Page(pages_, "tabPersonal", "Personal information page", nullptr, f);
  f->addRow(T("Birth date"), line("BirthDate", c.BirthDate));
  f->addRow(T("Anniversary"), line("Anniversary", c.Anniversary));
  f->addRow(T("ICQ Number"), line("ICQNumber", c.ICQNumber));
  cboGender_ = new QComboBox(this);
  cboGender_->setObjectName("cboGender");
  cboGender_->addItems({T("Unspecified"), T("Male"), T("Female")});
  // A stored gender outside 0 to 2 shows as Unspecified. contact() then writes back index 0, so
  // the stored value changes only if the dialog is accepted.
  cboGender_->setCurrentIndex(c.Gender >= 0 && c.Gender <= 2 ? c.Gender : 0);
  f->addRow(T("Gender"), cboGender_);
  memNotes_ = new QPlainTextEdit(this);
  memNotes_->setObjectName("memNotes");
  // The editor works with line feeds while stored notes use CRLF; contact() converts them back.
  memNotes_->setPlainText(Q(ReplaceAll(c.Notes, "\r\n", "\n")));
  memNotes_->setMinimumHeight(90);
  f->addRow(T("Notes:"), memNotes_);
  pages_->addTab(personal, T("Personal"));

  // Other
  auto* other = new QWidget(pages_);
  other->setObjectName("tabOther");
  auto* ov = new QVBoxLayout(other);
  ov->setContentsMargins(16, 16, 16, 16);
  auto* grpAccount = new QGroupBox(T("Which account to use"), other);
  grpAccount->setObjectName("grpAccount");
  auto* av = new QVBoxLayout(grpAccount);
  av->addWidget(new QLabel(T("Use this account to send mail to this contact:"), grpAccount));
  cboUseAccount_ = EditableList(grpAccount, "cboUseAccount", accounts, c.UseAccount);
  av->addWidget(cboUseAccount_);
  auto* grpSignature = new QGroupBox(T("Which signature to add"), other);
  grpSignature->setObjectName("grpSignature");
  auto* sv = new QVBoxLayout(grpSignature);
  sv->addWidget(new QLabel(T("When sending mail to this contact, use the following signature:"),
                           grpSignature));
  cboUseSignature_ = EditableList(grpSignature, "cboUseSignature", signatures, c.UseSignature);
  sv->addWidget(cboUseSignature_);
  ov->addWidget(grpAccount);
  ov->addWidget(grpSignature);
  ov->addStretch(1);
  pages_->addTab(other, T("Other"));

  connect(btnSendMail_, &QPushButton::clicked, this, [this] {
    // The click sends the field's current text, not the value the dialog opened with. An unset
    // callback makes the click do nothing.
    if (SendMailTo) SendMailTo(S(edits_["Email"]->text()));
  });
  connect(btnSendMailSecondary_, &QPushButton::clicked, this, [this] {
    if (SendMailTo) SendMailTo(S(edits_["SecondaryEmail"]->text()));
  });
  connect(btnVisitHomePage_, &QPushButton::clicked, this, [this] {
    if (OpenUrl) OpenUrl(S(edits_["HomePage"]->text()));
  });

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(T("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  buttons->addButton(T("&Cancel"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 12, 12, 12);
  v->addWidget(pages_, 1);
  v->addWidget(buttons);
  resize(520, 480);
  // This runs before Edit installs the callbacks, so both send buttons start disabled here; Edit
  // calls updateButtons again afterwards.
  updateButtons();
}

void TfrmContactProperties::updateButtons() {
  // The send buttons need both a callback and text. The home page button needs only text, although
  // its click still does nothing without OpenUrl.
  btnSendMail_->setEnabled(static_cast<bool>(SendMailTo) && !edits_["Email"]->text().isEmpty());
  btnSendMailSecondary_->setEnabled(static_cast<bool>(SendMailTo) &&
                                    !edits_["SecondaryEmail"]->text().isEmpty());
  btnVisitHomePage_->setEnabled(!edits_["HomePage"]->text().isEmpty());
}

cContact TfrmContactProperties::contact() const {
  // Starting from base_ keeps any fields this dialog does not show. Line fields, account and
  // signature all pass through CleanContactField before they are stored.
  cContact c = base_;
  for (const auto& [key, edit] : edits_)
    if (key != "FullName") SetContactValue(c, key, CleanContactField(S(edit->text())));
  c.ShowOnContactPane = chkShowOnContactPane_->isChecked();
  // The combo index, 0 to 2, is stored directly as the gender value.
  c.Gender = cboGender_->currentIndex();
  c.UseAccount = CleanContactField(S(cboUseAccount_->currentText()));
  c.UseSignature = CleanContactField(S(cboUseSignature_->currentText()));
  // For example, "a\nb" in the editor is stored as "a\r\nb".
  c.Notes = ReplaceAll(S(memNotes_->toPlainText()), "\n", "\r\n");
  return c;
}

bool TfrmContactProperties::Edit(QWidget* parent, cContact& contact,
                                 const std::vector<std::string>& accounts,
                                 const std::vector<std::string>& signatures,
                                 std::function<void(const std::string&)> send_mail,
                                 std::function<void(const std::string&)> open_url) {
  TfrmContactProperties form(contact, accounts, signatures, parent);
  form.SendMailTo = std::move(send_mail);
  form.OpenUrl = std::move(open_url);
  // Needed because the constructor's own call ran while SendMailTo was still empty.
  form.updateButtons();
  // On Cancel or close the caller's contact is left untouched.
  if (form.exec() != QDialog::Accepted) return false;
  contact = form.contact();
  return true;
}

}  // namespace rp::ui
