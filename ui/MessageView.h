// The message view: a QTextBrowser that shows a body as HTML or as plain
// text. It never loads any resource (remote images, style sheets, local
// files): every request answers empty. It runs no scripts (the control has
// none) and follows no link itself: a clicked link is reported through
// linkOpened, and the window hands it to the program's web-address opener.
#pragma once

#include <QTextBrowser>
#include <string>
#include <vector>

namespace rp::ui {

class MessageView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit MessageView(QWidget* parent = nullptr);

  // lines: the body; html selects the mode.
  void showBody(const std::vector<std::string>& lines, bool html);
  // The preview font and text colour (plain text and HTML defaults).
  void setPreviewFont(const QFont& font, const QColor& color);
  void pageDown();

  QVariant loadResource(int type, const QUrl& name) override;
  // How many resources were asked for and refused (for tests).
  int refusedResources() const { return refused_; }

 signals:
  void linkOpened(const QUrl& url);

 protected:
  void wheelEvent(QWheelEvent* e) override;

 private:
  int refused_ = 0;
  QColor color_;
};

}  // namespace rp::ui
