// The start-up password window.
#pragma once

#include "ui/TfrmAddItemTemplate.h"

namespace rp::ui {

class TfrmStartupPasswordPrompt : public TfrmAddItemTemplate {
  Q_OBJECT
 public:
  explicit TfrmStartupPasswordPrompt(QWidget* parent = nullptr);
};

}  // namespace rp::ui
