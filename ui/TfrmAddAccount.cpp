/*
 * Builds the new-account window: a header, a personal page, a server page, a default-account tick
 * box, and Done and Cancel. Starting values come from cAddAccount::InitialFields, and greyed
 * examples come from cNewAccountSamples. Fields reads every control back into a cNewAccountFields.
 * Changing a security chooser relabels that port's hint and lets cAddAccount propose a port. Done
 * hands the fields to cAddAccount::Done, which either writes the account or returns a warning that
 * is shown to the user.
 */
#include "ui/TfrmAddAccount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/TfrmAccounts.h"

namespace rp::ui {

namespace {

// The hint follows the chooser: the TLS value gets one text, and every other value gets the other.
QString POP3PortLabel(int security) {
  return Q(Translate(security == kSecurityTLS ? "Port: (995 usually)" : "Port: (110 usually)"));
}

// There are three cases, TLS, STARTTLS and any other value, so None and unknown indexes share the
// last hint.
QString SMTPPortLabel(int security) {
  if (security == kSecurityTLS) return Q(Translate("Port: (465 usually)"));
  if (security == kSecurityStartTLS) return Q(Translate("Port: (587 usually)"));
  return Q(Translate("Port: (25 usually)"));
}

// Makes a named line edit holding text; with an empty sample, no placeholder is set.
QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text,
                const std::string& sample = "") {
  auto* e = new QLineEdit(Q(text), parent);
  e->setObjectName(name);
  // An example, drawn greyed while the field is empty; never the value.
  if (!sample.empty()) e->setPlaceholderText(Q(sample));
  return e;
}

}  // namespace

// Entries are added in stored order, so a chooser's index is used directly as the security value,
// both when it is set and in Fields.
void FillSecurityChoices(QComboBox* box) {
  box->addItem(Q(Translate("None (plain text)")));
  box->addItem(Q(Translate("STARTTLS")));
  box->addItem(Q(Translate("SSL/TLS")));
}

TfrmAddAccount::TfrmAddAccount(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent)
    : QDialog(parent), settings_(settings), dialogs_(dialogs) {
  setObjectName("TfrmAddAccount");
  setWindowTitle(Q(Translate("Raven Post - add new account")));
  setModal(true);
  // Starting values depend on settings; samples only provide placeholder text.
  const cNewAccountFields init = cAddAccount::InitialFields(settings);
  const cNewAccountSamples samples;

  auto* header = MakeWindowHeader(
      this, Translate("Create new account"),
      Translate("Please enter the required information here below to create a new mail account"));

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pgcPages");

  // "Personal info"
  auto* personal = new QWidget(pages_);
  personal->setObjectName("tabPersonal");
  edtAccountName_ = Edit(personal, "edtAccountName", init.AccountName);
  edtYourName_ = Edit(personal, "edtYourName", init.YourName, samples.YourName);
  edtEmail_ = Edit(personal, "edtEmail", init.Email, samples.Email);
  edtUserID_ = Edit(personal, "edtUserID", init.UserID, samples.UserID);
  // The password box starts empty, whatever the starting fields hold.
  edtPassword_ = Edit(personal, "edtPassword", "");
  edtPassword_->setEchoMode(QLineEdit::Password);
  auto* personalForm = new QFormLayout(personal);
  personalForm->setContentsMargins(16, 16, 16, 16);
  personalForm->setSpacing(10);
  personalForm->addRow(Q(Translate("Account name")), edtAccountName_);
  personalForm->addRow(Q(Translate("Your name")), edtYourName_);
  personalForm->addRow(Q(Translate("Your e-mail")), edtEmail_);
  personalForm->addRow(Q(Translate("User ID")), edtUserID_);
  personalForm->addRow(Q(Translate("Password")), edtPassword_);
  pages_->addTab(personal, Q(Translate("Personal info")));

  // "Server settings"
  auto* server = new QWidget(pages_);
  server->setObjectName("tabServer");
  edtPOP3Server_ = Edit(server, "edtPOP3Server", init.POP3Server, samples.POP3Server);
  edtSMTPServer_ = Edit(server, "edtSMTPServer", init.SMTPServer, samples.SMTPServer);
  edtPOP3Port_ = Edit(server, "edtPOP3Port", init.POP3Port);
  edtSMTPPort_ = Edit(server, "edtSMTPPort", init.SMTPPort);
  edtPOP3Port_->setMaximumWidth(80);
  edtSMTPPort_->setMaximumWidth(80);
  cmbPOP3Security_ = new QComboBox(server);
  cmbPOP3Security_->setObjectName("cmbPOP3Security");
  FillSecurityChoices(cmbPOP3Security_);
  // The stored security value is used directly as the entry index.
  cmbPOP3Security_->setCurrentIndex(init.POP3Security);
  cmbSMTPSecurity_ = new QComboBox(server);
  cmbSMTPSecurity_->setObjectName("cmbSMTPSecurity");
  FillSecurityChoices(cmbSMTPSecurity_);
  cmbSMTPSecurity_->setCurrentIndex(init.SMTPSecurity);
  const QString secTip =
      Q(Translate("STARTTLS (the default) and SSL/TLS encrypt the connection, password included; "
                  "choose None only for a server that offers neither."));
  cmbPOP3Security_->setToolTip(secTip);
  cmbSMTPSecurity_->setToolTip(secTip);
  // The port hints start out matching the starting security values, not the default labels.
  lblPOP3Port_ = new QLabel(POP3PortLabel(init.POP3Security), server);
  lblSMTPPort_ = new QLabel(SMTPPortLabel(init.SMTPSecurity), server);
  chkSMTPAuth_ =
      new QCheckBox(Q(Translate("&Log in to the SMTP server when it asks for it")), server);
  chkSMTPAuth_->setObjectName("chkSMTPAuth");
  chkSMTPAuth_->setChecked(init.SMTPAuth);
  chkSMTPAuth_->setToolTip(Q(Translate(
      "Ticked by default: the user ID and password above are sent (encrypted) when the SMTP "
      "server announces authentication.")));
  auto* lblTip = new QLabel(
      Q(Translate("Tip: better leave the \"ports\" entries to their default values since this is "
                  "what is used by nearly all servers.")) +
          "\n" +
          Q(Translate("Connections are encrypted with STARTTLS unless you choose otherwise.")),
      server);
  lblTip->setObjectName("lblTip");
  lblTip->setWordWrap(true);
  lblTip->setStyleSheet("color: palette(dark);");

  auto* grid = new QGridLayout(server);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  grid->addWidget(new QLabel(Q(Translate("POP3 mail server")), server), 0, 0);
  grid->addWidget(edtPOP3Server_, 0, 1);
  grid->addWidget(lblPOP3Port_, 0, 2);
  grid->addWidget(edtPOP3Port_, 0, 3);
  grid->addWidget(new QLabel(Q(Translate("Security")), server), 1, 0);
  grid->addWidget(cmbPOP3Security_, 1, 1);
  grid->addWidget(new QLabel(Q(Translate("SMTP mail server")), server), 2, 0);
  grid->addWidget(edtSMTPServer_, 2, 1);
  grid->addWidget(lblSMTPPort_, 2, 2);
  grid->addWidget(edtSMTPPort_, 2, 3);
  grid->addWidget(new QLabel(Q(Translate("Security")), server), 3, 0);
  grid->addWidget(cmbSMTPSecurity_, 3, 1);
  // The tick box and the tip each span all four columns.
  grid->addWidget(chkSMTPAuth_, 4, 0, 1, 4);
  grid->addWidget(lblTip, 5, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  // The empty row 6 takes the spare height, so the filled rows stay at the top.
  grid->setRowStretch(6, 1);
  pages_->addTab(server, Q(Translate("Server settings")));

  chkDefault_ = new QCheckBox(Q(Translate("Make this my default account for sending mail")), this);
  chkDefault_->setObjectName("chkDefault");
  chkDefault_->setChecked(init.MakeDefault);

  auto* buttons = new QDialogButtonBox(this);
  btnDone_ = buttons->addButton(Q(Translate("&Done")), QDialogButtonBox::AcceptRole);
  btnDone_->setObjectName("btnDone");
  btnDone_->setDefault(true);
  btnCancel_ = buttons->addButton(Q(Translate("&Cancel")), QDialogButtonBox::RejectRole);
  btnCancel_->setObjectName("btnCancel");

  // Only the account name decides whether Done is enabled, and the check runs on every keystroke
  // in that box.
  connect(edtAccountName_, &QLineEdit::textChanged, this,
          [this](const QString& t) { btnDone_->setEnabled(cAddAccount::DoneEnabled(S(t))); });
  // Done goes to done_ rather than accept, so the window closes only after cAddAccount::Done
  // succeeds.
  connect(btnDone_, &QPushButton::clicked, this, &TfrmAddAccount::done_);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Each chooser updates only its own port label and port field.
  connect(cmbPOP3Security_, &QComboBox::currentIndexChanged, this,
          &TfrmAddAccount::pop3SecurityChanged);
  connect(cmbSMTPSecurity_, &QComboBox::currentIndexChanged, this,
          &TfrmAddAccount::smtpSecurityChanged);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 12);
  main->setSpacing(12);
  main->addWidget(header);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 0, 16, 0);
  body->setSpacing(10);
  body->addWidget(pages_, 1);
  body->addWidget(chkDefault_);
  body->addWidget(buttons);
  main->addLayout(body, 1);

  // Tab order is chained within each page separately, because the pages are separate tabs.
  setTabOrder(edtAccountName_, edtYourName_);
  setTabOrder(edtYourName_, edtEmail_);
  setTabOrder(edtEmail_, edtUserID_);
  setTabOrder(edtUserID_, edtPassword_);
  setTabOrder(edtPOP3Server_, edtPOP3Port_);
  setTabOrder(edtPOP3Port_, cmbPOP3Security_);
  setTabOrder(cmbPOP3Security_, edtSMTPServer_);
  setTabOrder(edtSMTPServer_, edtSMTPPort_);
  setTabOrder(edtSMTPPort_, cmbSMTPSecurity_);
  setTabOrder(cmbSMTPSecurity_, chkSMTPAuth_);
  resize(560, 470);
}

// Every show starts on the personal page with focus in the account name.
void TfrmAddAccount::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  pages_->setCurrentIndex(0);
  edtAccountName_->setFocus();
}

// Ports are passed on as typed text, unchecked. The security values are the chooser indices, and
// the password is read as it was entered.
cNewAccountFields TfrmAddAccount::Fields() const {
  cNewAccountFields f;
  f.AccountName = S(edtAccountName_->text());
  f.YourName = S(edtYourName_->text());
  f.Email = S(edtEmail_->text());
  f.UserID = S(edtUserID_->text());
  f.Password = S(edtPassword_->text());
  f.POP3Server = S(edtPOP3Server_->text());
  f.SMTPServer = S(edtSMTPServer_->text());
  f.POP3Port = S(edtPOP3Port_->text());
  f.SMTPPort = S(edtSMTPPort_->text());
  f.POP3Security = cmbPOP3Security_->currentIndex();
  f.SMTPSecurity = cmbSMTPSecurity_->currentIndex();
  f.SMTPAuth = chkSMTPAuth_->isChecked();
  f.MakeDefault = chkDefault_->isChecked();
  return f;
}

void TfrmAddAccount::pop3SecurityChanged(int index) {
  // The hint follows the new index. ProposePOP3Port gets both the index and the current port text,
  // and its answer replaces the field.
  lblPOP3Port_->setText(POP3PortLabel(index));
  edtPOP3Port_->setText(Q(cAddAccount::ProposePOP3Port(index, S(edtPOP3Port_->text()))));
}

void TfrmAddAccount::smtpSecurityChanged(int index) {
  // Same as the POP3 case, using the SMTP hint and ProposeSMTPPort.
  lblSMTPPort_->setText(SMTPPortLabel(index));
  edtSMTPPort_->setText(Q(cAddAccount::ProposeSMTPPort(index, S(edtSMTPPort_->text()))));
}

// An exception becomes an error box and the window stays open as it was. A refused result becomes
// a warning and returns the user to the account name on the first page. Only success reaches
// accept.
void TfrmAddAccount::done_() {
  cAccountWindowError r;
  try {
    r = cAddAccount::Done(settings_, Fields());
  } catch (const std::exception& e) {
    dialogs_.MessageBox(Translate("Error"), e.what(), MsgIcon::kError, MsgButtons::kOk);
    return;
  }
  if (!r.ok) {
    dialogs_.MessageBox(r.caption, r.text, MsgIcon::kWarning, MsgButtons::kOk);
    pages_->setCurrentIndex(0);
    edtAccountName_->setFocus();
    return;
  }
  accept();
}

// True only when done_ reached accept(); Cancel and closing the window answer false.
bool ShowNewAccount(cSettingsFiles& settings, IDialogs& dialogs, QWidget* parent) {
  TfrmAddAccount w(settings, dialogs, parent);
  return w.exec() == QDialog::Accepted;
}

}  // namespace rp::ui
