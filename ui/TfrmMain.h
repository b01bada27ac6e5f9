// The main window. It holds the settings for the program's life and runs the
// closing steps when it is closed.
#pragma once

#include <QMainWindow>

#include "shell/unitUtils.h"

namespace rp::ui {

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(cSettingsFiles& settings, QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  cSettingsFiles& settings_;
};

}  // namespace rp::ui
