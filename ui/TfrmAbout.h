// The about window: borderless, centred on the screen, with its own title
// bar (dragging it moves the window), the program's name and version, and
// the buttons "&Close" and "&System info".
#pragma once

#include <QDialog>
#include <functional>

class QLabel;

namespace rp::ui {

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  // system_info runs when "&System info" is pressed.
  TfrmAbout(std::function<void()> system_info, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* lblTitle_ = nullptr;
  QPoint dragFrom_;
  bool dragging_ = false;
};

}  // namespace rp::ui
