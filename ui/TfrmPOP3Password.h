// The POP3 password prompt of the get-mail session: caption the account's
// name followed by " POP3 password", a masked edit box, "&OK" and
// "&Cancel". Asked when an account has no password (used for that session
// only), and again when the server refused the password, then with the
// server's reply and a "&Remember" box that stores what is typed.
#pragma once

#include <string>

#include "ui/TfrmAddItemTemplate.h"

class QCheckBox;

namespace rp::ui {

class TfrmPOP3Password : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  // refused: the server refused the password; reply is its answer.
  TfrmPOP3Password(QWidget* parent, const std::string& account, bool refused,
                   const std::string& reply = "");

  bool remember() const;
  QCheckBox* rememberBox() const { return chkRemember_; }

  // The prompt for an account without a password. False on Cancel.
  static bool Ask(QWidget* parent, const std::string& account, std::string& password);
  // The prompt after the server refused the password. False on Cancel.
  static bool AskAgain(QWidget* parent, const std::string& account, const std::string& reply,
                       std::string& password, bool& remember);

 private:
  QCheckBox* chkRemember_ = nullptr;
};

}  // namespace rp::ui
