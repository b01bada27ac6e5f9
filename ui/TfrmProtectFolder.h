// TfrmProtectFolder: the one-line prompt that asks for the password that is to protect the open
// mailbox; the characters show as "*".
#pragma once

#include <string>

#include "ui/TfrmAddItemTemplate.h"

namespace rp::ui {

class TfrmProtectFolder : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  explicit TfrmProtectFolder(QWidget* parent = nullptr);
  // Shows the prompt modally; on "&OK" puts the entered text (UTF-8) into
  // text and answers true.
  static bool Ask(QWidget* parent, std::string& text);
};

}  // namespace rp::ui
