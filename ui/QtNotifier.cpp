#include "ui/QtNotifier.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <QWidget>

#include "ui/QtText.h"

namespace rp::ui {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long a notice stays on screen.
constexpr int kShowMs = 10000;
// How long the service may take to answer before the tray icon shows the
// notice instead; the program goes on meanwhile.
constexpr int kCallTimeoutMs = 5000;

// The program's tray icon when it is shown and can show a message.
QSystemTrayIcon* ShownTrayIcon() {
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
    return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    for (QSystemTrayIcon* icon : w->findChildren<QSystemTrayIcon*>())
      if (icon->isVisible()) return icon;
  return nullptr;
}

}  // namespace

QtNotifier::QtNotifier(QObject* parent) : QtNotifier(QDBusConnection::sessionBus(), parent) {}

QtNotifier::QtNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {}

bool QtNotifier::Notify(const std::string& title, const std::string& text,
                        std::function<void()> clicked) {
  clicked_ = std::move(clicked);
  title_ = Q(title);
  text_ = Q(text);
  ++generation_;
  // A click on a notice shown before no longer counts.
  click_id_ = 0;
  disconnect(tray_click_);
  if (bus_.isConnected()) {
    Subscribe();
    // An exchange under way sends this notice when it ends.
    if (!busy_) Send();
    return true;
  }
  if (NotifyInTray(title_, text_)) return true;
  clicked_ = nullptr;
  return false;
}

void QtNotifier::Subscribe() {
  if (subscribed_) return;
  subscribed_ = true;
  bus_.connect(kService, kPath, kInterface, "ActionInvoked", this,
               SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, "NotificationClosed", this,
               SLOT(OnNotificationClosed(uint, uint)));
}

void QtNotifier::Send() {
  busy_ = true;
  sent_ = generation_;
  // No service on the bus (nor one the bus can start) answers with an
  // error at once.
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QStringList> caps = *w;
    if (caps.isError()) {
      busy_ = false;
      FallBack();
      return;
    }
    SendNotice(caps.value().contains("body-markup"));
  });
}

void QtNotifier::SendNotice(bool markup) {
  sent_ = generation_;
  // A service that reads the body as markup would take a subject such as
  // "<b>" or "&amp;" for markup: escaped, it shows as written.
  const QString body = markup ? text_.toHtmlEscaped() : text_;
  QVariantMap hints{{"category", QString("email.arrived")}};
  if (!QGuiApplication::desktopFileName().isEmpty())
    hints.insert("desktop-entry", QGuiApplication::desktopFileName());
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  call << QCoreApplication::applicationName() << replace_id_ << QString("mail-unread") << title_
       << body << QStringList{"default", tr("Show")} << hints << kShowMs;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    busy_ = false;
    QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      FallBack();
      return;
    }
    // The id the click will carry, and the notice the next one replaces.
    replace_id_ = reply.value();
    if (sent_ == generation_)
      click_id_ = replace_id_;
    else
      Send();  // a newer notice came meanwhile: it takes this one's place
  });
}

void QtNotifier::FallBack() {
  if (!NotifyInTray(title_, text_)) clicked_ = nullptr;
}

bool QtNotifier::NotifyInTray(const QString& title, const QString& text) {
  QSystemTrayIcon* icon = ShownTrayIcon();
  if (!icon) return false;
  disconnect(tray_click_);
  tray_click_ = connect(icon, &QSystemTrayIcon::messageClicked, this, [this] { RunClicked(); });
  icon->showMessage(title, text, QSystemTrayIcon::Information, kShowMs);
  return true;
}

void QtNotifier::RunClicked() {
  // The action may show another notice, which replaces clicked_.
  if (std::function<void()> clicked = clicked_) clicked();
}

void QtNotifier::OnActionInvoked(uint id, const QString& action) {
  // The service tells every client of every notice's actions.
  if (id == 0 || id != click_id_ || action != "default") return;
  RunClicked();
}

void QtNotifier::OnNotificationClosed(uint id, uint /*reason*/) {
  if (id == 0) return;
  if (id == click_id_) {
    click_id_ = 0;
    clicked_ = nullptr;
  }
  // The next notice is a new one rather than a replacement.
  if (id == replace_id_) replace_id_ = 0;
}

}  // namespace rp::ui
