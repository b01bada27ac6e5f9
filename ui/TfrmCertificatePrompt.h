// The question about a server certificate that did not verify: the server,
// the account and protocol that met it, why it was rejected, its subject,
// issuer and validity, and its SHA-256 fingerprint (shown once), with "&Yes"
// (trust it from now on) and "&No" (the default).
#pragma once

#include <QDialog>

#include "transport/unitSessionHost.h"

namespace rp::ui {

class TfrmCertificatePrompt : public QDialog {
  Q_OBJECT
 public:
  TfrmCertificatePrompt(QWidget* parent, const cCertificatePrompt& cert);

  // Shows the question modally; true when the user trusts the certificate.
  static bool Ask(QWidget* parent, const cCertificatePrompt& cert);
};

// The fingerprint as colon-separated pairs of upper-case digits, in lines
// of 16 pairs.
QString FingerprintText(const std::string& sha256);

}  // namespace rp::ui
