/*
 * Builds the per-account sending window on TSessionWindowFor. It adds a message-counter label and
 * sets the starting "not connected", "no operation", "no account" and zero-of-zero texts;
 * SetMessageNumber replaces the counter with text the caller formats.
 */
#include "ui/TfrmSendMail.h"

#include <QLabel>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmSendMail::TfrmSendMail(ISessionWindowEvents& events, QWidget* parent)
    : TSessionWindowFor(events, "Raven Post - Sending mail", "Sending mail...",
                        "Please wait while Raven Post is sending your e-mail to its recipients.",
                        parent) {
  setObjectName("TfrmSendMail");
  lblNumber_ = new QLabel(this);
  lblNumber_->setObjectName("lblNumber");
  // Below the connection status, above the operation.
  statusLayout()->insertWidget(1, lblNumber_);
  setConnectionStatus(Translate("Not connected."));
  setOperation(Translate("No operation in progress"));
  setAccountName(Translate("No account in use"));
  // The digits sit outside the translated pieces, so only the words are translated.
  SetMessageNumber(Translate("Sending message #") + "0" + Translate(" out of a total of ") + "0.");
}

void TfrmSendMail::SetMessageNumber(const std::string& text) {
  lblNumber_->setText(Q(text));
}

}  // namespace rp::ui
