#include "ui/QtPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include "ui/QtText.h"

namespace rp::ui {

void QtEventPump::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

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

platform::Env InstallQtPlatform() {
  static QtEventPump pump;
  static QtSoundPlayer player;
  static QtDesktopOpener opener;
  platform::SetDefaultEventPump(&pump);
  platform::SetDefaultSoundPlayer(&player);
  platform::SetDefaultDesktopOpener(&opener);
  return platform::Env(platform::DefaultFileSystem(), pump, platform::SystemClock(), nullptr, player,
                       opener);
}

}  // namespace rp::ui
