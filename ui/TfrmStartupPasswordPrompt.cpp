/*
 * Sets up the start-up password prompt on TfrmAddItemTemplate. It gives the prompt a translated
 * title and description, a theme password icon that falls back to the style's warning icon, and an
 * edit box that masks what is typed.
 */
#include "ui/TfrmStartupPasswordPrompt.h"

#include <QLineEdit>
#include <QStyle>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmStartupPasswordPrompt::TfrmStartupPasswordPrompt(QWidget* parent)
    : TfrmAddItemTemplate(parent) {
  setObjectName("TfrmStartupPasswordPrompt");
  setWindowTitle(Q(Translate("Startup password")));
  setTitle(Q(Translate("Startup password")));
  setDescription(
      Q(Translate("A password is required in order to start Raven Post. Please enter it "
                  "in the textbox here-below.")));
  setPicture(
      QIcon::fromTheme("dialog-password", style()->standardIcon(QStyle::SP_MessageBoxWarning)));
  edit()->setEchoMode(QLineEdit::Password);
}

}  // namespace rp::ui
