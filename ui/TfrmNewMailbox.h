// TfrmNewMailbox: the one-line prompt that asks for the name of a new mailbox.
#pragma once

#include <string>

#include "ui/TfrmAddItemTemplate.h"

namespace rp::ui {

class TfrmNewMailbox : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  explicit TfrmNewMailbox(QWidget* parent = nullptr);
  // Shows the prompt modally; on "&OK" puts the entered text (UTF-8) into
  // text and answers true.
  static bool Ask(QWidget* parent, std::string& text);
};

}  // namespace rp::ui
