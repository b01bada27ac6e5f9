/*
 * Builds and runs the modal, read-only window that shows one message's properties. The top holds
 * selectable labels for sender, recipients, subject, date and account, the middle a box of header
 * lines, and the bottom a Close button. Show builds the dialog on the stack and applies a
 * remembered size, never smaller than the minimum. It then runs the dialog and writes the size it
 * was left at back into the caller's cWindowSize, so the next call can start from it.
 */
#include "ui/TfrmMsgProperties.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/unitUtils.h"
#include "ui/QtText.h"

namespace rp::ui {

namespace {
// Value labels can be selected with the mouse so their text can be copied. They show plain text,
// so markup inside a header is never rendered, and they wrap so a long address list does not widen
// the dialog.
QLabel* Value(const std::string& text, const char* name, QWidget* parent) {
  auto* l = new QLabel(Q(text), parent);
  l->setObjectName(name);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}
}  // namespace

TfrmMsgProperties::TfrmMsgProperties(const cMessageProperties& props, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TfrmMsgProperties");
  setModal(true);
  setWindowTitle(Q(Translate("Message properties window")));
  setMinimumSize(kMinWidth, kMinHeight);

  auto* form = new QFormLayout;
  form->addRow(Q(Translate("From:")), Value(props.From, "lblFrom", this));
  form->addRow(Q(Translate("To:")), Value(props.SendTo, "lblTo", this));
  form->addRow(Q(Translate("Subject:")), Value(props.Subject, "lblSubject", this));
  form->addRow(Q(Translate("Date:")), Value(props.Date, "lblDate", this));
  form->addRow(Q(Translate("Account:")), Value(props.Account, "lblAccount", this));

  auto* grpHeaders = new QGroupBox(Q(Translate(" Message headers")), this);
  grpHeaders->setObjectName("grpHeaders");
  auto* memHeaders = new QPlainTextEdit(grpHeaders);
  memHeaders->setObjectName("memHeaders");
  memHeaders->setReadOnly(true);
  // Without wrapping each header stays on one line; long headers scroll sideways instead.
  memHeaders->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The header lines are joined with a newline between them and none after the last. An empty list
  // leaves the box empty, and a single header gives no trailing blank line.
  QString text;
  for (const std::string& line : props.Headers) {
    if (!text.isEmpty()) text += '\n';
    text += Q(line);
  }
  memHeaders->setPlainText(text);
  auto* headers = new QVBoxLayout(grpHeaders);
  headers->addWidget(memHeaders);

  auto* btnClose = new QPushButton(Q(Translate("&Close")), this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  // Closing accepts the dialog, but Show does not read the result.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  // Stretch factor 1: the header box takes all the height that the form and the button row do not
  // need.
  layout->addWidget(grpHeaders, 1);
  layout->addLayout(buttons);
  resize(kMinWidth, kMinHeight);
}

void TfrmMsgProperties::Show(const cMessageProperties& props, cWindowSize& size, QWidget* parent) {
  TfrmMsgProperties dlg(props, parent);
  // A remembered width or height of zero or less keeps the designed size. A smaller remembered
  // size is raised to the minimum: 300 x 500 becomes 409 x 500.
  if (size.Width > 0 && size.Height > 0)
    dlg.resize(std::max(size.Width, kMinWidth), std::max(size.Height, kMinHeight));
  dlg.exec();  // Escape rejects: the same as "&Close"
  // The size is read after exec returns, however the window was closed.
  size.Width = dlg.width();
  size.Height = dlg.height();
}

}  // namespace rp::ui
