/*
 * Builds the about dialog without a system frame, so a highlighted label stands in for the title
 * bar, and the dialog's event filter turns mouse presses and moves on it into moving the window.
 * "&System info" calls the function given to the constructor; "&Close" accepts.
 */
#include "ui/TfrmAbout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "mainwindow/unitMain.h"
#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmAbout::TfrmAbout(std::function<void()> system_info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("TfrmAbout");
  setModal(true);
  setWindowTitle(Q(Translate("About ")) + Q(Translate(kMainCaption)));

  // The window's own title bar.
  lblTitle_ = new QLabel(Q(Translate("About ")) + Q(Translate(kMainCaption)), this);
  lblTitle_->setObjectName("lblTitle");
  lblTitle_->setAutoFillBackground(true);
  lblTitle_->setBackgroundRole(QPalette::Highlight);
  lblTitle_->setForegroundRole(QPalette::HighlightedText);
  lblTitle_->setContentsMargins(8, 4, 8, 4);
  QFont bold = lblTitle_->font();
  bold.setBold(true);
  lblTitle_->setFont(bold);
  lblTitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Routes the label's events through eventFilter below, where dragging is handled.
  lblTitle_->installEventFilter(this);

  auto* lblProgram = new QLabel(Q(Translate(kMainCaption)), this);
  lblProgram->setObjectName("lblProgram");
  QFont big = lblProgram->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.6);
  lblProgram->setFont(big);
  lblProgram->setAlignment(Qt::AlignCenter);
  auto* lblVersion = new QLabel(Q(Translate("Version ")) + RP_VERSION, this);
  lblVersion->setObjectName("lblVersion");
  lblVersion->setAlignment(Qt::AlignCenter);

  auto* btnClose = new QPushButton(Q(Translate("&Close")), this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* btnSystemInfo = new QPushButton(Q(Translate("&System info")), this);
  btnSystemInfo->setObjectName("btnSystemInfo");
  // The function is copied into the lambda; an empty one makes the button do nothing.
  connect(btnSystemInfo, &QPushButton::clicked, this, [system_info] {
    if (system_info) system_info();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSystemInfo);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 16, 16, 12);
  body->addWidget(lblProgram);
  body->addWidget(lblVersion);
  body->addSpacing(16);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  // The one-pixel margin leaves room for the border the style sheet draws.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(lblTitle_);
  layout->addLayout(body);
  setStyleSheet("TfrmAbout { border: 1px solid palette(dark); }");
  resize(360, 180);

  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // For a 1920x1040 available area, its centre (959, 519) less the 360x180 rect's centre (179,
    // 89) puts the top-left at (780, 430).
    QRect r = rect();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblTitle_) {
    auto* me = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
          dragging_ = true;
          // The offset from the window's top-left to the pointer, kept while moving so the window
          // follows the pointer without jumping.
          dragFrom_ = me->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        // Presses with any button are consumed; only the left one starts a drag.
        return true;
      case QEvent::MouseMove:
        if (dragging_) move(me->globalPosition().toPoint() - dragFrom_);
        return true;
      case QEvent::MouseButtonRelease:
        dragging_ = false;
        return true;
      default:
        break;
    }
  }
  // Events of other kinds or for other objects get the base handling.
  return QDialog::eventFilter(watched, event);
}

}  // namespace rp::ui
