/*
 * Builds the modal question shown when a server certificate fails verification, and formats its
 * fingerprint. The constructor lays out a warning icon, a bold title, a form of selectable labels
 * filled from cCertificatePrompt, the question and Yes/No buttons. Ask creates the dialog on the
 * stack, runs exec and turns the result into a bool.
 */
#include "ui/TfrmCertificatePrompt.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

// Reads the hex string two characters at a time and upper-cases each pair. A colon goes before
// every pair but the first, and a line break replaces it at each 32nd character, so each line
// holds 16 pairs. For "ab12cd" the result is "AB:12:CD". A trailing single character is left out
// because the loop needs i + 1 inside the string.
QString FingerprintText(const std::string& sha256) {
  QString out;
  for (size_t i = 0; i + 1 < sha256.size(); i += 2) {
    if (i > 0) out += (i % 32 == 0) ? "\n" : ":";
    out += QString::fromStdString(sha256.substr(i, 2)).toUpper();
  }
  return out;
}

TfrmCertificatePrompt::TfrmCertificatePrompt(QWidget* parent, const cCertificatePrompt& cert)
    : QDialog(parent) {
  setObjectName("TfrmCertificatePrompt");
  setModal(true);
  setWindowTitle(Q(Translate("Certificate not verified")));

  auto* imgPicture = new QLabel(this);
  imgPicture->setObjectName("imgPicture");
  imgPicture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  imgPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));

  auto* lblTitle =
      new QLabel(Q(Translate("The server's certificate could not be verified.")), this);
  lblTitle->setObjectName("lblTitle");
  QFont bold = lblTitle->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  lblTitle->setFont(bold);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
  form->setHorizontalSpacing(10);
  auto row = [&](const char* caption, const char* name, const QString& value) {
    auto* l = new QLabel(value, this);
    l->setObjectName(name);
    // Plain text, so subject, issuer and the other server-supplied strings are never read as rich
    // text markup.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setWordWrap(true);
    form->addRow(Q(Translate(caption)), l);
    return l;
  };
  const QString unknown = Q(Translate("(unknown)"));
  // Empty fields show the translated "(unknown)" instead of a blank value.
  auto orUnknown = [&](const std::string& s) { return s.empty() ? unknown : Q(s); };
  row("Server:", "lblServer", Q(cert.Server));
  row("Account:", "lblAccount", Q(cert.Account + " (" + cert.Protocol + ")"));
  row("Problem:", "lblReason", orUnknown(cert.Reason));
  row("Subject:", "lblSubject", orUnknown(cert.Subject));
  row("Issuer:", "lblIssuer", orUnknown(cert.Issuer));
  row("Valid from:", "lblNotBefore", orUnknown(cert.NotBefore));
  row("Valid until:", "lblNotAfter", orUnknown(cert.NotAfter));
  QLabel* fingerprint = row("SHA-256:", "lblFingerprint", FingerprintText(cert.Sha256));
  // FingerprintText already breaks the lines itself, so word wrap is off. A fixed-width font keeps
  // the pair columns lined up from line to line.
  fingerprint->setWordWrap(false);
  fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

  auto* lblQuestion = new QLabel(
      Q(Translate(
          "Trust this certificate for this server from now on? Only say Yes when you know the "
          "server presents this certificate (compare the fingerprint with the one its "
          "administrator gives).")),
      this);
  lblQuestion->setObjectName("lblQuestion");
  lblQuestion->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* yes = buttons->addButton(Q(Translate("&Yes")), QDialogButtonBox::YesRole);
  yes->setObjectName("btnYes");
  QPushButton* no = buttons->addButton(Q(Translate("&No")), QDialogButtonBox::NoRole);
  no->setObjectName("btnNo");
  // No is the default and takes focus, so pressing Enter refuses trust rather than granting it.
  no->setDefault(true);
  no->setFocus();
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);

  auto* header = new QVBoxLayout;
  header->setSpacing(10);
  header->addWidget(lblTitle);
  header->addLayout(form);
  header->addWidget(lblQuestion);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(imgPicture);
  top->addLayout(header, 1);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(18, 18, 18, 14);
  main->setSpacing(14);
  main->addLayout(top);
  main->addWidget(buttons);
  setMinimumWidth(560);
}

bool TfrmCertificatePrompt::Ask(QWidget* parent, const cCertificatePrompt& cert) {
  TfrmCertificatePrompt f(parent, cert);
  // Any way of closing other than Yes, including Escape or the window's close button, ends in
  // reject and so returns false.
  return f.exec() == QDialog::Accepted;
}

}  // namespace rp::ui
