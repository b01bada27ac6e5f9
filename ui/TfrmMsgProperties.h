// The "Message properties window": the addresses, subject, date and account
// of a message and its header lines, read-only.
#pragma once

#include <QDialog>

#include "mainwindow/unitMain.h"

namespace rp::ui {

class TfrmMsgProperties : public QDialog {
  Q_OBJECT
 public:
  TfrmMsgProperties(const cMessageProperties& props, QWidget* parent = nullptr);

  // Shows the window modally at size (0: the designed size) and answers
  // the size it was left at.
  static void Show(const cMessageProperties& props, cWindowSize& size, QWidget* parent);

  static constexpr int kMinWidth = 409;
  static constexpr int kMinHeight = 423;
};

}  // namespace rp::ui
