/*
 * Shows one account's settings on three tab pages (personal, server and advanced), filled once
 * from cAccountProperties::Load. Nothing is written while the user edits; on OK, Fields() reads
 * every widget back into a cAccountSettings and cAccountProperties::OK decides whether it is
 * stored. A refused result or an exception keeps the dialog open with a message, and only an
 * accepted one closes it. Choosing a security mode proposes a matching port, and
 * ShowAccountProperties wraps the whole as a modal call that reports acceptance.
 */
#include "ui/TfrmAccountProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/TfrmAccounts.h"
#include "ui/TfrmAddAccount.h"

namespace rp::ui {

namespace {

// Object names let the widgets be found by name; masked ones show the password echo instead of the
// text.
QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text, bool masked = false) {
  auto* e = new QLineEdit(Q(text), parent);
  e->setObjectName(name);
  if (masked) e->setEchoMode(QLineEdit::Password);
  return e;
}

QFormLayout* Form() {
  auto* f = new QFormLayout;
  f->setSpacing(10);
  return f;
}

// A page: its title and text on top, then the given content.
QWidget* Page(QWidget* parent, const char* name, const std::string& title,
              const std::string& text) {
  // The page's layout is a QVBoxLayout holding the bold title and wrapped text; callers cast
  // layout() back to it and append their rows below.
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(16, 14, 16, 14);
  v->setSpacing(10);
  // Title and text are translated here, so callers pass the untranslated strings.
  auto* lblTitle = new QLabel(Q(Translate(title)), page);
  QFont bold = lblTitle->font();
  bold.setBold(true);
  lblTitle->setFont(bold);
  auto* lblText = new QLabel(Q(Translate(text)), page);
  lblText->setWordWrap(true);
  v->addWidget(lblTitle);
  v->addWidget(lblText);
  v->addSpacing(4);
  return page;
}

}  // namespace

TfrmAccountProperties::TfrmAccountProperties(cSettingsFiles& settings, IDialogs& dialogs,
                                             const std::string& account, QWidget* parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs), account_(account) {
  setObjectName("TfrmAccountProperties");
  setWindowTitle(Q(Translate("Account properties")));
  setModal(true);
  // The stored settings are read only here; from then on the widgets hold the edits.
  const cAccountSettings a = cAccountProperties::Load(settings_, account_);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pgcPages");

  // "Personal info"
  QWidget* personal = Page(pages_, "tabPersonal", "Personal information page",
                           "Use this window to fill in personal information about yourself.");
  edtName_ = Edit(personal, "edtName", a.Name);
  edtEmail_ = Edit(personal, "edtEmail", a.Email);
  edtReplyAddress_ = Edit(personal, "edtReplyAddress", a.ReplyAddress);
  edtOrganization_ = Edit(personal, "edtOrganization", a.Organization);
  auto* pf = Form();
  pf->addRow(Q(Translate("Your name")), edtName_);
  pf->addRow(Q(Translate("Your e-mail")), edtEmail_);
  pf->addRow(Q(Translate("Reply address")), edtReplyAddress_);
  pf->addRow(Q(Translate("Organization")), edtOrganization_);
  static_cast<QVBoxLayout*>(personal->layout())->addLayout(pf);
  static_cast<QVBoxLayout*>(personal->layout())->addStretch(1);
  pages_->addTab(personal, Q(Translate("Personal info")));

  // "Server"
  QWidget* server = Page(pages_, "tabServer", "Server settings page",
                         "Using this page, fill in all the required server info.");
  edtPOP3Server_ = Edit(server, "edtPOP3Server", a.POP3Server);
  edtSMTPServer_ = Edit(server, "edtSMTPServer", a.SMTPServer);
  auto* sf = Form();
  sf->addRow(Q(Translate("POP3 Server")), edtPOP3Server_);
  sf->addRow(Q(Translate("SMTP Server")), edtSMTPServer_);
  auto* grpConnect = new QGroupBox(Q(Translate("&Connect as:")), server);
  grpConnect->setObjectName("grpConnectAs");
  edtUserID_ = Edit(grpConnect, "edtUserID", a.UserID);
  // The passwords are masked on screen, but Fields() reads their plain text.
  edtPassword_ = Edit(grpConnect, "edtPassword", a.Password, true);
  auto* cf = Form();
  cf->addRow(Q(Translate("User name")), edtUserID_);
  cf->addRow(Q(Translate("Password")), edtPassword_);
  grpConnect->setLayout(cf);
  auto* grpAuth = new QGroupBox(Q(Translate("SMTP authentication")), server);
  grpAuth->setObjectName("grpSMTPAuth");
  chkSMTPAuth_ =
      new QCheckBox(Q(Translate("&Log in to the SMTP server when it asks for it")), grpAuth);
  chkSMTPAuth_->setObjectName("chkSMTPAuth");
  chkSMTPAuth_->setChecked(a.SMTPAuth);
  edtSMTPUserID_ = Edit(grpAuth, "edtSMTPUserID", a.SMTPUserID);
  edtSMTPPassword_ = Edit(grpAuth, "edtSMTPPassword", a.SMTPPassword, true);
  // The hints show only while these fields are empty.
  edtSMTPUserID_->setPlaceholderText(Q(Translate("same as above")));
  edtSMTPPassword_->setPlaceholderText(Q(Translate("same as above")));
  auto* af = Form();
  af->addRow(chkSMTPAuth_);
  af->addRow(Q(Translate("SMTP user name")), edtSMTPUserID_);
  af->addRow(Q(Translate("SMTP password")), edtSMTPPassword_);
  grpAuth->setLayout(af);
  auto* sv = static_cast<QVBoxLayout*>(server->layout());
  sv->addLayout(sf);
  sv->addWidget(grpConnect);
  sv->addWidget(grpAuth);
  sv->addStretch(1);
  pages_->addTab(server, Q(Translate("Server")));

  // "Advanced"
  QWidget* advanced = Page(pages_, "tabAdvanced", "Advanced settings page",
                           "Here you will be able to specify advanced mail settings.");
  auto* grpPorts = new QGroupBox(Q(Translate(" Server ports ")), advanced);
  grpPorts->setObjectName("grpPorts");
  // Ports stay text in the edits and in cAccountSettings; nothing here checks that they are
  // numbers.
  edtPOP3Port_ = Edit(grpPorts, "edtPOP3Port", a.POP3Port);
  edtSMTPPort_ = Edit(grpPorts, "edtSMTPPort", a.SMTPPort);
  edtPOP3Port_->setMaximumWidth(80);
  edtSMTPPort_->setMaximumWidth(80);
  cmbPOP3Security_ = new QComboBox(grpPorts);
  cmbPOP3Security_->setObjectName("cmbPOP3Security");
  FillSecurityChoices(cmbPOP3Security_);
  // The combo index is the stored security value as it stands. It is set before the connects
  // below, so loading the stored choice does not propose a port over the stored one.
  cmbPOP3Security_->setCurrentIndex(a.POP3Security);
  cmbSMTPSecurity_ = new QComboBox(grpPorts);
  cmbSMTPSecurity_->setObjectName("cmbSMTPSecurity");
  FillSecurityChoices(cmbSMTPSecurity_);
  cmbSMTPSecurity_->setCurrentIndex(a.SMTPSecurity);
  // Given grpPorts as parent, the grid becomes the group box's layout: each row holds a label, the
  // port, a label and the combo, with the combo column taking the spare width.
  auto* pg = new QGridLayout(grpPorts);
  pg->setHorizontalSpacing(10);
  pg->setVerticalSpacing(10);
  pg->addWidget(new QLabel(Q(Translate("POP3 server port")), grpPorts), 0, 0);
  pg->addWidget(edtPOP3Port_, 0, 1);
  pg->addWidget(new QLabel(Q(Translate("Security")), grpPorts), 0, 2);
  pg->addWidget(cmbPOP3Security_, 0, 3);
  pg->addWidget(new QLabel(Q(Translate("SMTP server port")), grpPorts), 1, 0);
  pg->addWidget(edtSMTPPort_, 1, 1);
  pg->addWidget(new QLabel(Q(Translate("Security")), grpPorts), 1, 2);
  pg->addWidget(cmbSMTPSecurity_, 1, 3);
  pg->setColumnStretch(3, 1);
  chkLeaveMail_ = new QCheckBox(Q(Translate("&Leave mail on server")), advanced);
  chkLeaveMail_->setObjectName("chkLeaveMail");
  chkLeaveMail_->setChecked(a.LeaveMailOnServer);
  chkDoNotCheck_ = new QCheckBox(Q(Translate("&Do not check mail on this server")), advanced);
  chkDoNotCheck_->setObjectName("chkDoNotCheckMail");
  chkDoNotCheck_->setChecked(a.DoNotCheckMail);
  auto* av = static_cast<QVBoxLayout*>(advanced->layout());
  av->addWidget(grpPorts);
  av->addWidget(chkLeaveMail_);
  av->addWidget(chkDoNotCheck_);
  av->addStretch(1);
  pages_->addTab(advanced, Q(Translate("Advanced")));

  // Only a change after construction gets here: the new index and the port as typed go to
  // ProposePOP3Port, and its answer replaces the port.
  connect(cmbPOP3Security_, &QComboBox::currentIndexChanged, this, [this](int i) {
    edtPOP3Port_->setText(Q(cAddAccount::ProposePOP3Port(i, S(edtPOP3Port_->text()))));
  });
  connect(cmbSMTPSecurity_, &QComboBox::currentIndexChanged, this, [this](int i) {
    edtSMTPPort_->setText(Q(cAddAccount::ProposeSMTPPort(i, S(edtSMTPPort_->text()))));
  });

  auto* buttons = new QDialogButtonBox(this);
  // The buttons' roles are not wired to the box's signals; OK runs ok() through the connection
  // below, so only a check that passes accepts.
  btnOK_ = buttons->addButton(Q(Translate("&OK")), QDialogButtonBox::AcceptRole);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = buttons->addButton(Q(Translate("&Cancel")), QDialogButtonBox::RejectRole);
  btnCancel_->setObjectName("btnCancel");
  connect(btnOK_, &QPushButton::clicked, this, &TfrmAccountProperties::ok);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(12, 12, 12, 12);
  main->setSpacing(10);
  main->addWidget(pages_, 1);
  main->addWidget(buttons);

  // Tab order is chained within each page; the pages are not linked to one another.
  setTabOrder(edtName_, edtEmail_);
  setTabOrder(edtEmail_, edtReplyAddress_);
  setTabOrder(edtReplyAddress_, edtOrganization_);
  setTabOrder(edtPOP3Server_, edtSMTPServer_);
  setTabOrder(edtSMTPServer_, edtUserID_);
  setTabOrder(edtUserID_, edtPassword_);
  setTabOrder(edtPassword_, chkSMTPAuth_);
  setTabOrder(chkSMTPAuth_, edtSMTPUserID_);
  setTabOrder(edtSMTPUserID_, edtSMTPPassword_);
  setTabOrder(edtPOP3Port_, cmbPOP3Security_);
  setTabOrder(cmbPOP3Security_, edtSMTPPort_);
  setTabOrder(edtSMTPPort_, cmbSMTPSecurity_);
  setTabOrder(cmbSMTPSecurity_, chkLeaveMail_);
  setTabOrder(chkLeaveMail_, chkDoNotCheck_);
  resize(500, 480);
}

// Each showing starts on the personal page with the name field focused, whatever page was open
// last.
void TfrmAccountProperties::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  pages_->setCurrentIndex(0);
  edtName_->setFocus();
}

// Builds a fresh record from the widgets; combo indices go back as the security values, matching
// how they were set.
cAccountSettings TfrmAccountProperties::Fields() const {
  cAccountSettings a;
  a.Name = S(edtName_->text());
  a.Email = S(edtEmail_->text());
  a.ReplyAddress = S(edtReplyAddress_->text());
  a.Organization = S(edtOrganization_->text());
  a.POP3Server = S(edtPOP3Server_->text());
  a.SMTPServer = S(edtSMTPServer_->text());
  a.UserID = S(edtUserID_->text());
  a.Password = S(edtPassword_->text());
  a.POP3Port = S(edtPOP3Port_->text());
  a.SMTPPort = S(edtSMTPPort_->text());
  a.LeaveMailOnServer = chkLeaveMail_->isChecked();
  a.DoNotCheckMail = chkDoNotCheck_->isChecked();
  a.POP3Security = cmbPOP3Security_->currentIndex();
  a.SMTPSecurity = cmbSMTPSecurity_->currentIndex();
  a.SMTPAuth = chkSMTPAuth_->isChecked();
  a.SMTPUserID = S(edtSMTPUserID_->text());
  a.SMTPPassword = S(edtSMTPPassword_->text());
  return a;
}

void TfrmAccountProperties::ok() {
  cAccountWindowError r;
  // An exception from the check or the store is shown as an error, and the dialog stays open with
  // the edits kept.
  try {
    r = cAccountProperties::OK(settings_, account_, Fields());
  } catch (const std::exception& e) {
    dialogs_.MessageBox(Translate("Error"), e.what(), MsgIcon::kError, MsgButtons::kOk);
    return;
  }
  // A refused result shows its own caption and text, then moves to the Server page (index 1) with
  // the POP3 server field focused.
  if (!r.ok) {
    dialogs_.MessageBox(r.caption, r.text, MsgIcon::kWarning, MsgButtons::kOk);
    pages_->setCurrentIndex(1);
    edtPOP3Server_->setFocus();
    return;
  }
  // The only place the dialog accepts.
  accept();
}

bool ShowAccountProperties(cSettingsFiles& settings, IDialogs& dialogs, const std::string& account,
                           QWidget* parent) {
  // The dialog lives on the stack for the call; exec() blocks until it is accepted or rejected,
  // and true means ok() accepted it.
  TfrmAccountProperties w(settings, dialogs, account, parent);
  return w.exec() == QDialog::Accepted;
}

}  // namespace rp::ui
