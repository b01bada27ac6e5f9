/*
 * Show builds a modal QMessageBox with the caption, text, icon and button set, runs it and maps
 * the pressed button back to a MsgResult. The box's parent is the widget given to the object or,
 * when there is none, the window active at the time of the call. AppDialogs returns one
 * function-local instance with no parent widget.
 */
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/QtText.h"

namespace rp::ui {

MsgResult QtDialogs::MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                                MsgButtons buttons) {
  return Show(caption, text, icon, buttons, nullptr);
}

MsgResult QtDialogs::MessageBoxWithDefault(const std::string& caption, const std::string& text,
                                           MsgIcon icon, MsgButtons buttons,
                                           MsgResult default_button) {
  return Show(caption, text, icon, buttons, &default_button);
}

MsgResult QtDialogs::Show(const std::string& caption, const std::string& text, MsgIcon icon,
                          MsgButtons buttons, const MsgResult* default_button) {
  QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
  QMessageBox box(parent);
  box.setObjectName("MessageBox");
  box.setWindowTitle(Q(caption));
  box.setText(Q(text));
  switch (icon) {
    case MsgIcon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MsgIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
  }
  QPushButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
  switch (buttons) {
    case MsgButtons::kOk:
      ok = box.addButton(QMessageBox::tr("&OK"), QMessageBox::AcceptRole);
      // With OK as the only button, Escape presses OK.
      box.setEscapeButton(ok);
      break;
    case MsgButtons::kOkCancel:
      ok = box.addButton(QMessageBox::tr("&OK"), QMessageBox::AcceptRole);
      cancel = box.addButton(QMessageBox::tr("&Cancel"), QMessageBox::RejectRole);
      break;
    case MsgButtons::kYesNo:
      yes = box.addButton(QMessageBox::tr("&Yes"), QMessageBox::YesRole);
      no = box.addButton(QMessageBox::tr("&No"), QMessageBox::NoRole);
      // A Yes/No box has no Cancel, so Escape presses No.
      box.setEscapeButton(no);
      break;
    case MsgButtons::kYesNoCancel:
      yes = box.addButton(QMessageBox::tr("&Yes"), QMessageBox::YesRole);
      no = box.addButton(QMessageBox::tr("&No"), QMessageBox::NoRole);
      cancel = box.addButton(QMessageBox::tr("&Cancel"), QMessageBox::RejectRole);
      break;
  }
  if (default_button) {
    QPushButton* def = nullptr;
    switch (*default_button) {
      case MsgResult::kOk:
        def = ok;
        break;
      case MsgResult::kCancel:
        def = cancel;
        break;
      case MsgResult::kYes:
        def = yes;
        break;
      case MsgResult::kNo:
        def = no;
        break;
    }
    // A default the button set lacks, such as kCancel with kYesNo, leaves def null and the choice
    // to QMessageBox.
    if (def) box.setDefaultButton(def);
  }
  box.exec();
  QAbstractButton* pressed = box.clickedButton();
  if (pressed && pressed == ok) return MsgResult::kOk;
  if (pressed && pressed == yes) return MsgResult::kYes;
  if (pressed && pressed == no) return MsgResult::kNo;
  // When no matched button was pressed, a Yes/No box answers kNo and every other set answers
  // kCancel; pressing Cancel also ends here.
  if (buttons == MsgButtons::kYesNo) return MsgResult::kNo;
  return MsgResult::kCancel;
}

IDialogs& AppDialogs() {
  // Built on first use with no parent, so every box is parented to the active window.
  static QtDialogs dialogs;
  return dialogs;
}

}  // namespace rp::ui
