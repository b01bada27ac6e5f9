// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus; without one, as a
// message of the program's tray icon when that is shown.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

#include "platform/Desktop.h"

namespace rp::ui {

// Every exchange with the service is asynchronous: Notify returns at once
// and the program never waits for the service, however slow or stuck it
// is. A notice replaces the one shown before; a click on it (the service's
// "default" action, or the tray message) runs its action once.
class QtNotifier : public QObject, public platform::Notifier {
  Q_OBJECT

 public:
  // Talks to the service on the user's session bus.
  explicit QtNotifier(QObject* parent = nullptr);
  // Talks to the service on the given bus.
  explicit QtNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

  // True when the notice is on its way to the service (should that fail,
  // it goes to the tray icon) or was shown in the tray; false when there is
  // neither a bus nor a tray icon.
  bool Notify(const std::string& title, const std::string& text,
              std::function<void()> clicked) override;

 protected:
  // Shows the notice as a message of the program's tray icon, whose click
  // runs the notice's action; false when no tray icon is shown.
  virtual bool NotifyInTray(const QString& title, const QString& text);
  // Runs the current notice's action.
  void RunClicked();

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnNotificationClosed(uint id, uint reason);

 private:
  void Subscribe();
  // Asks the service what it can show, then sends the newest notice.
  void Send();
  void SendNotice(bool markup);
  // The service could not be reached or refused the notice.
  void FallBack();

  QDBusConnection bus_;
  bool subscribed_ = false;
  bool busy_ = false;       // an exchange with the service is under way
  QString title_, text_;    // the newest notice
  quint64 generation_ = 0;  // counts notices
  quint64 sent_ = 0;        // the notice of the exchange under way
  uint replace_id_ = 0;     // the service's id of the notice on screen
  uint click_id_ = 0;       // ... when it is the newest one
  std::function<void()> clicked_;
  QMetaObject::Connection tray_click_;
};

}  // namespace rp::ui
