/*
 * A QTextBrowser that never navigates by itself. A clicked link is re-emitted as linkOpened, and
 * each resource request is counted and answered empty. showBody joins the body lines, replaces the
 * content and scrolls back to the top. While focused, the wheel scrolls by single steps.
 */
#include "ui/MessageView.h"

#include <QScrollBar>
#include <QWheelEvent>

#include "ui/QtText.h"

namespace rp::ui {

MessageView::MessageView(QWidget* parent) : QTextBrowser(parent) {
  setObjectName("htmlView");
  // With openLinks off the browser does not follow a clicked link, so the click arrives only
  // through anchorClicked.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  document()->setDocumentMargin(2);
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { emit linkOpened(url); });
}

void MessageView::showBody(const std::vector<std::string>& lines, bool html) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined with '\n' between them and none at the end: {"a","b"} becomes "a\nb".
    if (i) text += '\n';
    text += lines[i];
  }
  clear();
  if (html)
    setHtml(Q(text));
  else
    setPlainText(Q(text));
  verticalScrollBar()->setValue(0);
}

void MessageView::setPreviewFont(const QFont& font, const QColor& color) {
  setFont(font);
  document()->setDefaultFont(font);
  color_ = color;
  QPalette p = palette();
  p.setColor(QPalette::Text, color);
  setPalette(p);
}

void MessageView::pageDown() {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + bar->pageStep());
}

QVariant MessageView::loadResource(int, const QUrl&) {
  ++refused_;
  return QVariant();
}

void MessageView::wheelEvent(QWheelEvent* e) {
  if (!hasFocus()) {
    QTextBrowser::wheelEvent(e);
    return;
  }
  // One line per notch while the view has the focus.
  const int notches = e->angleDelta().y() / 120;
  if (notches == 0) {
    QTextBrowser::wheelEvent(e);
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() - notches * bar->singleStep());
  e->accept();
}

}  // namespace rp::ui
