// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C in a terminal)
// into a normal close of the main window, so the open mailbox is written
// back and the settings are saved exactly as when the user chooses Exit.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace rp::ui {

class QuitSignals : public QObject {
  Q_OBJECT
 public:
  // on_quit runs on the event loop when one of the signals arrives.
  explicit QuitSignals(std::function<void()> on_quit, QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  std::function<void()> on_quit_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace rp::ui
