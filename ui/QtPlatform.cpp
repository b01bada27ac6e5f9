#include "ui/QtPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "platform/Process.h"
#include "shell/unitDesktopEntry.h"
#include "ui/QtText.h"

namespace rp::ui {

void QtEventPump::ProcessPendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

platform::EventPump::TimerId QtEventPump::SingleShot(int ms, std::function<void()> fn) {
  TimerId id = next_++;
  auto* t = new QTimer;
  t->setSingleShot(true);
  timers_[id] = t;
  QObject::connect(t, &QTimer::timeout, [this, id, t, fn = std::move(fn)] {
    timers_.erase(id);
    t->deleteLater();
    fn();
  });
  t->start(ms);
  return id;
}

void QtEventPump::Cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

void QtSoundPlayer::Play(const std::string& path) {
  // A new effect cuts off a sound still playing.
  effect_ = std::make_unique<QSoundEffect>();
  QString file = Q(path);
  if (!QFileInfo::exists(file)) return;
  effect_->setSource(QUrl::fromLocalFile(file));
  effect_->play();
}

bool QtDesktopOpener::Open(const std::string& url_or_path) {
  QString s = Q(url_or_path);
  QUrl url = QUrl::fromUserInput(s, QString(), QUrl::AssumeLocalFile);
  return QDesktopServices::openUrl(url);
}

namespace {

constexpr const char* kNotifyService = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
constexpr const char* kNotifyInterface = "org.freedesktop.Notifications";
constexpr int kNotifyTimeoutMs = 10000;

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

bool QtNotifier::Notify(const std::string& title, const std::string& text,
                        std::function<void()> clicked) {
  clicked_ = std::move(clicked);
  ++generation_;
  const QString t = Q(title), body = Q(text);
  if (NotifyOverDBus(t, body)) return true;
  if (NotifyInTray(t, body)) return true;
  clicked_ = nullptr;
  return false;
}

bool QtNotifier::NotifyOverDBus(const QString& title, const QString& text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  // Running, or started by the bus on the first call.
  if (!bus.interface()->isServiceRegistered(kNotifyService).value() &&
      !bus.interface()->activatableServiceNames().value().contains(kNotifyService))
    return false;
  if (!subscribed_)
    subscribed_ = bus.connect(kNotifyService, kNotifyPath, kNotifyInterface, "ActionInvoked", this,
                              SLOT(OnActionInvoked(uint, QString)));
  // Servers that understand markup take the body as markup: the subject
  // is shown as it is.
  QString body = text;
  QDBusMessage caps = QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface,
                                                     "GetCapabilities");
  QDBusMessage caps_reply = bus.call(caps, QDBus::Block, 2000);
  if (caps_reply.type() == QDBusMessage::ReplyMessage && !caps_reply.arguments().isEmpty() &&
      caps_reply.arguments().front().toStringList().contains("body-markup"))
    body = text.toHtmlEscaped();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface, "Notify");
  call << QCoreApplication::applicationName() << last_id_ << QString("mail-unread") << title << body
       << QStringList{"default", tr("Show")} << QVariantMap{} << kNotifyTimeoutMs;
  // The answer (the id the click will carry) arrives later: the program
  // does not wait for the service.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  const quint64 mine = generation_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, mine](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            if (!reply.isError() && mine == generation_) last_id_ = reply.value();
            w->deleteLater();
          });
  return true;
}

bool QtNotifier::NotifyInTray(const QString& title, const QString& text) {
  QSystemTrayIcon* icon = ShownTrayIcon();
  if (!icon) return false;
  disconnect(tray_click_);
  tray_click_ = connect(icon, &QSystemTrayIcon::messageClicked, this, [this] {
    if (clicked_) clicked_();
  });
  icon->showMessage(title, text, QSystemTrayIcon::Information, kNotifyTimeoutMs);
  return true;
}

void QtNotifier::OnActionInvoked(uint id, const QString& action) {
  if (id != last_id_ || last_id_ == 0) return;
  if (action == "default" && clicked_) clicked_();
}

bool QtDesktopOpener::StartProgram(const std::string& program,
                                   const std::vector<std::string>& args) {
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), list);
}

bool QtDesktopOpener::LaunchBrowser() {
  platform::PosixProgramRunner runner(5000);
  const platform::ProgramResult r =
      runner.Run("xdg-mime", {"query", "default", "x-scheme-handler/http"});
  const std::string id = Trim(r.out);
  if (r.exit_code == 0 && !id.empty()) {
    const std::string entry =
        FindDesktopEntry(platform::DefaultFileSystem(), cXdgDirs::FromEnvironment(), id);
    if (!entry.empty()) {
      try {
        const auto exec =
            DesktopEntryValue(platform::ReadFile(platform::DefaultFileSystem(), entry), "Exec");
        const auto command = exec ? ExecCommandAlone(*exec) : std::nullopt;
        if (command && !command->empty() &&
            StartProgram(command->front(), {command->begin() + 1, command->end()}))
          return true;
      } catch (const platform::IoError&) {
      }
    }
  }
  for (const char* fallback : {"x-www-browser", "sensible-browser"}) {
    const std::string path = platform::FindProgram(fallback);
    if (!path.empty() && StartProgram(path, {})) return true;
  }
  return false;
}

bool LaunchFile(const QString& path, QObject* context, std::function<void()> not_opened) {
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  // xdg-open ends with a non-zero code at once when it finds no program for
  // the file's type; QDesktopServices would start it detached and never
  // hear of that.
  auto* process = new QProcess(context);
  process->setProgram(opener);
  process->setArguments({path});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  auto report = std::make_shared<std::function<void()>>(std::move(not_opened));
  QObject::connect(process, &QProcess::finished, context,
                   [process, started, report](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     constexpr qint64 kPromptFailureMs = 15000;
                     if ((status != QProcess::NormalExit || code != 0) &&
                         started->elapsed() < kPromptFailureMs && *report)
                       (*report)();
                   });
  QObject::connect(process, &QProcess::errorOccurred, context,
                   [process, report](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     if (*report) (*report)();
                   });
  process->start();
  return true;
}

platform::Env QtEnv() {
  static QtEventPump pump;
  static QtSoundPlayer player;
  static QtDesktopOpener opener;
  // Owned by the application, so that it leaves before the bus does.
  static QtNotifier* notifier = new QtNotifier(QCoreApplication::instance());
  return platform::Env(platform::DefaultFileSystem(), pump, platform::SystemClock(), nullptr,
                       player, opener, *notifier);
}

}  // namespace rp::ui
