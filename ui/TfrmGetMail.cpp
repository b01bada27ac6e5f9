/*
 * Builds the session windows' widgets and passes their buttons and close box on to
 * ISessionWindowEvents. TfrmSessionWindow's constructor lays out the title, the optional
 * description, the account row, the status group, the button row and a hidden error list. After
 * that the session drives the window only through the small setters, and each setter touches one
 * or two widgets. closeWindow sets closing_ so that the next closeEvent is accepted; a close from
 * the title bar is refused and reported as WindowClosed instead. TfrmGetMail appends two
 * plain-text summary lines to the status group through statusLayout() and sets its starting texts.
 */
#include "ui/TfrmGetMail.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

TfrmSessionWindow::TfrmSessionWindow(ISessionWindowEvents& events, const std::string& caption,
                                     const std::string& title, const std::string& description,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), events_(events) {
  setWindowTitle(Q(Translate(caption)));

  auto* lblTitle = new QLabel(Q(Translate(title)), this);
  lblTitle->setObjectName("lblTitle");
  QFont big = lblTitle->font();
  // The title is 1.3 times the label's default point size. A 9 pt desktop font, for example, gives
  // an 11.7 pt bold title.
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  lblTitle->setFont(big);

  QLabel* lblDescription = nullptr;
  // An empty description creates no label at all. lblDescription then stays null and the main
  // layout skips it, so no empty row with its spacing is left behind.
  if (!description.empty()) {
    lblDescription = new QLabel(Q(Translate(description)), this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
  }

  auto* lblAccountCaption = new QLabel(Q(Translate("\xE2\x80\xA2 Current account:")), this);
  lblAccountCaption->setObjectName("lblAccountCaption");
  QFont bold = lblAccountCaption->font();
  bold.setBold(true);
  lblAccountCaption->setFont(bold);
  lblAccount_ = new QLabel(this);
  lblAccount_->setObjectName("lblAccount");

  auto* grpStatus = new QGroupBox(Q(Translate(" Status ")), this);
  grpStatus->setObjectName("grpStatus");
  lblConnection_ = new QLabel(grpStatus);
  lblConnection_->setObjectName("lblConnection");
  lblOperation_ = new QLabel(grpStatus);
  lblOperation_->setObjectName("lblOperation");
  lblOperation_->setMinimumWidth(320);
  // A failure ends with its error here, which may be long.
  lblOperation_->setWordWrap(true);
  pbProgress_ = new QProgressBar(grpStatus);
  pbProgress_->setObjectName("pbProgress");
  pbProgress_->setRange(0, 100);
  pbProgress_->setTextVisible(false);
  lblPercent_ = new QLabel("0%", grpStatus);
  lblPercent_->setObjectName("lblPercent");
  lblPercent_->setMinimumWidth(40);
  lblPercent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(pbProgress_, 1);
  progressRow->addWidget(lblPercent_);
  // The bar and its label keep their room while hidden, so the window does
  // not jump with every message.
  for (QWidget* w : {static_cast<QWidget*>(pbProgress_), static_cast<QWidget*>(lblPercent_)}) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
    w->hide();
  }
  // The layout is kept in status_layout_ so that a subclass can append rows below the progress row
  // through statusLayout(). TfrmGetMail's two summary lines land there.
  status_layout_ = new QVBoxLayout(grpStatus);
  status_layout_->setSpacing(6);
  status_layout_->addWidget(lblConnection_);
  status_layout_->addWidget(lblOperation_);
  status_layout_->addLayout(progressRow);

  btnHide_ = new QPushButton(Q(Translate("&Hide")), this);
  btnHide_->setObjectName("btnHide");
  btnErrors_ = new QPushButton(Q(Translate("&Errors ->")), this);
  btnErrors_->setObjectName("btnErrors");
  // Only enableErrorsButton turns this button on. Until then the user cannot reach the error list.
  btnErrors_->setEnabled(false);
  btnStop_ = new QPushButton(Q(Translate("&Stop")), this);
  btnStop_->setObjectName("btnStop");
  connect(btnStop_, &QPushButton::clicked, this, [this] { events_.StopClicked(); });
  btnClose_ = new QPushButton(Q(Translate("&Close")), this);
  btnClose_->setObjectName("btnClose");
  // Close stays hidden until setFinished(true) swaps it with Stop. It reports WindowClosed, which
  // is the same event a refused title-bar close produces, so the session handles both the same
  // way.
  btnClose_->hide();
  connect(btnClose_, &QPushButton::clicked, this, [this] { events_.WindowClosed(); });
  connect(btnHide_, &QPushButton::clicked, this, [this] { events_.HideClicked(); });
  connect(btnErrors_, &QPushButton::clicked, this, [this] { events_.ErrorsClicked(); });

  lstErrors_ = new QListWidget(this);
  lstErrors_->setObjectName("lstErrors");
  lstErrors_->setMinimumHeight(120);
  // The list stays hidden until showErrorList. Because it has no space in the window until then,
  // adding errors does not resize anything.
  lstErrors_->hide();

  auto* accountRow = new QHBoxLayout;
  accountRow->addWidget(lblAccountCaption);
  accountRow->addWidget(lblAccount_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnErrors_);
  buttons->addWidget(btnStop_);
  buttons->addWidget(btnClose_);
  buttons->addWidget(btnHide_);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(16, 14, 16, 14);
  main->setSpacing(10);
  main->addWidget(lblTitle);
  if (lblDescription) main->addWidget(lblDescription);
  main->addLayout(accountRow);
  main->addWidget(grpStatus);
  main->addLayout(buttons);
  // The error list is added last with stretch 1, so when it is shown it takes the extra height
  // that showErrorList gives the window.
  main->addWidget(lstErrors_, 1);
}

void TfrmSessionWindow::showWindow() {
  show();
  raise();
}
void TfrmSessionWindow::hideWindow() {
  hide();
}
void TfrmSessionWindow::focusWindow() {
  show();
  raise();
  activateWindow();
}
void TfrmSessionWindow::setAccountName(const std::string& text) {
  lblAccount_->setText(Q(text));
}
void TfrmSessionWindow::setConnectionStatus(const std::string& text) {
  lblConnection_->setText(Q(text));
}
void TfrmSessionWindow::setOperation(const std::string& text) {
  lblOperation_->setText(Q(text));
}
void TfrmSessionWindow::showProgress(bool visible) {
  pbProgress_->setVisible(visible);
  lblPercent_->setVisible(visible);
}
void TfrmSessionWindow::setProgress(int percent) {
  pbProgress_->setValue(percent);
  lblPercent_->setText(QString::number(percent) + "%");
}
void TfrmSessionWindow::addError(const std::string& text) {
  lstErrors_->addItem(Q(text));
}
void TfrmSessionWindow::enableErrorsButton(bool enabled) {
  btnErrors_->setEnabled(enabled);
}
void TfrmSessionWindow::showErrorList() {
  // Without this guard a second call would grow the window a second time, so the enlargement
  // happens at most once.
  if (lstErrors_->isVisible()) return;
  lstErrors_->show();
  // The window grows by the list's size hint only while it is on screen. A hidden window simply
  // lays the list out at its next show.
  if (isVisible()) resize(width(), height() + lstErrors_->sizeHint().height());
}
void TfrmSessionWindow::repaintNow() {
  // repaint() paints at once instead of waiting for the event loop, so labels changed during a
  // long step show immediately. A hidden window has nothing to paint and is skipped.
  if (isVisible()) repaint();
}
void TfrmSessionWindow::closeWindow() {
  // closing_ marks this close as the session's own. Any closeEvent after it is accepted instead of
  // being turned back into WindowClosed.
  closing_ = true;
  hide();
}

void TfrmSessionWindow::setFinished(bool finished) {
  btnStop_->setVisible(!finished);
  btnClose_->setVisible(finished);
  // Close becomes the default button and takes the focus, so Enter dismisses a finished session.
  // Passing false restores Stop and drops the default.
  btnClose_->setDefault(finished);
  if (finished) btnClose_->setFocus();
}

void TfrmSessionWindow::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // The session decides: it ends (and closes the window) or keeps working
  // with the window hidden.
  e->ignore();
  // Only the report is made here. The window stays open until the session calls hideWindow or
  // closeWindow.
  events_.WindowClosed();
}

TfrmGetMail::TfrmGetMail(ISessionWindowEvents& events, QWidget* parent)
    : TSessionWindowFor(events, "Retrieving mail", "Checking for new mail...", "", parent) {
  setObjectName("TfrmGetMail");
  lblSummary1_ = new QLabel(Q(Translate("No message summary to display")), this);
  lblSummary1_->setObjectName("lblSummary1");
  lblSummary2_ = new QLabel(this);
  lblSummary2_->setObjectName("lblSummary2");
  // Plain text shows a subject with markup characters literally. The 320-pixel minimum, the same
  // as lblOperation_'s, gives SetSummary at least that much width to elide into once the window is
  // laid out.
  for (QLabel* l : {lblSummary1_, lblSummary2_}) {
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(320);
    statusLayout()->addWidget(l);
  }
  // These are the starting texts, shown until the session sends its own through the view calls.
  setConnectionStatus(Translate("Not connected."));
  setOperation(Translate("Attempting to connect..."));
  setAccountName(Translate("no account in use"));
}

void TfrmGetMail::SetSummary(const std::string& line1, const std::string& line2) {
  // Long subjects are cut with an ellipsis instead of widening the window.
  const QFontMetrics fm(lblSummary1_->font());
  // Eliding uses the label's width at the time of the call. A subject 500 pixels wide in a
  // 320-pixel label is cut to fit and ends in an ellipsis; text set before the first layout is cut
  // to whatever width the label has then.
  lblSummary1_->setText(fm.elidedText(Q(line1), Qt::ElideRight, lblSummary1_->width()));
  lblSummary2_->setText(fm.elidedText(Q(line2), Qt::ElideRight, lblSummary2_->width()));
}

}  // namespace rp::ui
