// TfrmNewContactGroup: the one-line prompt for the name of a new contact
// group ("Add contact directory").
#pragma once

#include <string>

#include "ui/TfrmAddItemTemplate.h"

namespace rp::ui {

class TfrmNewContactGroup : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  explicit TfrmNewContactGroup(QWidget* parent = nullptr);
  static bool Ask(QWidget* parent, std::string& text);
};

}  // namespace rp::ui
