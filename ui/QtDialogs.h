// IDialogs over Qt message boxes.
#pragma once

#include <QWidget>

#include "shell/unitDialogs.h"

namespace rp::ui {

class QtDialogs : public IDialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  MsgResult MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                       MsgButtons buttons = MsgButtons::kOk) override;
  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  QWidget* parent_;
};

// The program's shared instance (parented to the active window).
IDialogs& AppDialogs();

}  // namespace rp::ui
