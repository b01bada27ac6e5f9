// The platform services that need Qt: the event pump over Qt's event loop,
// sounds through Qt Multimedia, opening files and web addresses through
// the desktop; desktop notifications are in QtNotifier.h.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/Desktop.h"
#include "platform/Env.h"
#include "platform/EventPump.h"

class QSoundEffect;
class QTimer;

namespace rp::ui {

class QtEventPump : public platform::EventPump {
 public:
  void ProcessPendingEvents() override;
  TimerId SingleShot(int ms, std::function<void()> fn) override;
  void Cancel(TimerId id) override;

 private:
  std::map<TimerId, QTimer*> timers_;
  TimerId next_ = 1;
};

class QtSoundPlayer : public platform::SoundPlayer {
 public:
  QtSoundPlayer();
  ~QtSoundPlayer() override;
  void Play(const std::string& path) override;

 private:
  std::unique_ptr<QSoundEffect> effect_;
};

class QtDesktopOpener : public platform::DesktopOpener {
 public:
  bool Open(const std::string& url_or_path) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
  // The program of the desktop entry xdg-mime names for http links, else
  // x-www-browser or sensible-browser.
  bool LaunchBrowser() override;
};

// Opens a local file with the desktop's program for its type and returns
// at once. False when no opener could be started at all. When the opener
// starts but soon reports that no program could open the file, not_opened
// runs later (not at all once context is gone). A program that runs and
// ends much later is not taken as a failure, whatever its exit code.
bool LaunchFile(const QString& path, QObject* context, std::function<void()> not_opened);

// The desktop program's environment (call once, after the QApplication
// exists): the kernel's files, the system clock, real sockets and the four
// above.
platform::Env QtEnv();

}  // namespace rp::ui
