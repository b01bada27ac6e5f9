/*
 * Builds the POP3 password prompt on the add-item template in one of two modes. With refused false
 * it asks for a missing password; with refused true it shows the server's refusal, its reply if
 * any, and adds a Remember check box. Ask and AskAgain each run a stack instance through askText,
 * and AskAgain also reads the check box.
 */
#include "ui/TfrmPOP3Password.h"

#include <QCheckBox>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmPOP3Password::TfrmPOP3Password(QWidget* parent, const std::string& account, bool refused,
                                   const std::string& reply)
    : TfrmAddItemTemplate(parent) {
  setObjectName("frmPOP3Password");
  setWindowTitle(Q(account + Translate(" POP3 password")));
  setTitle(Q(Translate("Enter POP3 password")));
  if (refused) {
    std::string text =
        ReplaceAll(Translate("The server refused the password for ACCOUNT."), "ACCOUNT", account);
    if (!reply.empty()) text += "\n" + Translate("The server said: ") + reply;
    setDescription(Q(text));
    setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  } else {
    setDescription(Q(Translate(
        "You haven't specified a pop3 password for this account, you must enter one now.")));
    setPicture(
        QIcon::fromTheme("dialog-password", style()->standardIcon(QStyle::SP_MessageBoxQuestion)));
  }
  makePasswordBox();
  if (refused) {
    // Unticked: what is typed serves this run only.
    chkRemember_ = new QCheckBox(Q(Translate("&Remember")), this);
    chkRemember_->setObjectName("chkRemember");
    contentLayout()->addWidget(chkRemember_);
  }
}

bool TfrmPOP3Password::remember() const {
  // Always false for the first-time prompt, which has no check box.
  return chkRemember_ && chkRemember_->isChecked();
}

bool TfrmPOP3Password::Ask(QWidget* parent, const std::string& account, std::string& password) {
  TfrmPOP3Password f(parent, account, false);
  return f.askText(password);
}

bool TfrmPOP3Password::AskAgain(QWidget* parent, const std::string& account,
                                const std::string& reply, std::string& password, bool& remember) {
  TfrmPOP3Password f(parent, account, true, reply);
  if (!f.askText(password)) return false;
  // remember is written only after OK; on Cancel the caller's value is left as it was.
  remember = f.remember();
  return true;
}

}  // namespace rp::ui
