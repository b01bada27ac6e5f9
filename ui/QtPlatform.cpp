/*
 * Implements the platform services over Qt. Single-shot timers are kept in a map by id so that
 * Cancel can stop them, and the sound player keeps one effect at a time. The desktop opener opens
 * addresses and starts programs; LaunchBrowser tries the desktop entry of the default http
 * handler, then fallback browsers in order. LaunchFile runs xdg-open and watches it for a prompt
 * failure. QtEnv bundles function-local instances of these services.
 */
#include "ui/QtPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/Process.h"
#include "shell/unitDesktopEntry.h"
#include "ui/QtNotifier.h"
#include "ui/QtText.h"

namespace rp::ui {

void QtEventPump::ProcessPendingEvents() {
  // Handles pending events for at most 20 ms, then returns.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

platform::EventPump::TimerId QtEventPump::SingleShot(int ms, std::function<void()> fn) {
  // Ids count up from 1 and are not reused, so cancelling a timer that already fired finds nothing
  // and returns.
  TimerId id = next_++;
  auto* t = new QTimer;
  t->setSingleShot(true);
  timers_[id] = t;
  QObject::connect(t, &QTimer::timeout, [this, id, t, fn = std::move(fn)] {
    // The entry is erased before fn runs, so Cancel(id) from inside fn does nothing.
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
  // AssumeLocalFile makes input without a scheme count as a local path.
  QUrl url = QUrl::fromUserInput(s, QString(), QUrl::AssumeLocalFile);
  return QDesktopServices::openUrl(url);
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
        // The entry's Exec value is reduced to an argument list whose first item is the program;
        // an empty list starts nothing.
        if (command && !command->empty() &&
            StartProgram(command->front(), {command->begin() + 1, command->end()}))
          return true;
      } catch (const platform::IoError&) {
      }
    }
  }
  // Tried in order; the first one found that starts wins.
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
                     // Only a failed exit within 15 s counts: code 3 after 2 s runs not_opened,
                     // while the same exit after 20 s is ignored.
                     if ((status != QProcess::NormalExit || code != 0) &&
                         started->elapsed() < kPromptFailureMs && *report)
                       (*report)();
                   });
  QObject::connect(process, &QProcess::errorOccurred, context,
                   [process, report](QProcess::ProcessError error) {
                     // Crashes and other errors come through finished; only a failed start is
                     // reported here.
                     if (error != QProcess::FailedToStart) return;
                     process->deleteLater();
                     if (*report) (*report)();
                   });
  process->start();
  // True once the start is requested; a failure to start arrives later through not_opened.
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
