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
  MsgResult MessageBoxWithDefault(const std::string& caption, const std::string& text, MsgIcon icon,
                                  MsgButtons buttons, MsgResult default_button) override;
  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  // default_button: nullptr leaves the choice to QMessageBox.
  MsgResult Show(const std::string& caption, const std::string& text, MsgIcon icon,
                 MsgButtons buttons, const MsgResult* default_button);

  QWidget* parent_;
};

// The program's shared instance (parented to the active window).
IDialogs& AppDialogs();

}  // namespace rp::ui
