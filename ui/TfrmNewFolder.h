// TfrmNewFolder: the one-line prompt that asks for the name of a new folder.
#pragma once

#include <string>

#include "ui/TfrmAddItemTemplate.h"

namespace rp::ui {

class TfrmNewFolder : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  explicit TfrmNewFolder(QWidget* parent = nullptr);
  // Shows the prompt modally; on "&OK" puts the entered text (UTF-8) into
  // text and answers true.
  static bool Ask(QWidget* parent, std::string& text);
};

}  // namespace rp::ui
