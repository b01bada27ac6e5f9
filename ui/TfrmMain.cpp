#include "ui/TfrmMain.h"

#include <QCloseEvent>
#include <QLabel>

#include "shell/unitOptions.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmMain::TfrmMain(cSettingsFiles& settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
  setObjectName("TfrmMain");
  setWindowTitle(Q(Translate("Orwick Raven Post")));
  auto* placeholder = new QLabel(Q(Translate("Mail folder: ")) + Q(settings_.MailFolder), this);
  placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(placeholder);
  resize(1000, 680);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  WriteOption(*settings_.OptionsFile, opt::ClosedCorrectly, true);
  e->accept();
}

}  // namespace rp::ui
