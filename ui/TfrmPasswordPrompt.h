// TfrmPasswordPrompt: the one-line prompt that mailbox password prompt: its caption is set at run
// time to the mailbox's name followed by " - password"; the characters show as "*".
#pragma once

#include <string>

#include "ui/TfrmAddItemTemplate.h"

namespace rp::ui {

class TfrmPasswordPrompt : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  explicit TfrmPasswordPrompt(QWidget* parent = nullptr);
  // Shows the prompt modally; on "&OK" puts the entered text (UTF-8) into
  // text and answers true.
  static bool Ask(QWidget* parent, std::string& text);
  // The same with the window caption set to caption (the mailbox's name
  // followed by " - password"): fits TQDBDataModule::PasswordPrompt.
  static bool Ask(QWidget* parent, const std::string& caption, std::string& text);
};

}  // namespace rp::ui
