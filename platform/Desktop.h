// Services of the desktop that the core asks for but cannot provide itself:
// playing a sound file, opening a file, folder or web address, starting a
// program, and showing a notification. The desktop program puts Qt-backed
// ones in its Env; elsewhere they do nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rp::platform {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing a wave file and returns at once; a later call cuts off a
  // sound still playing. A missing or unreadable file plays nothing.
  virtual void Play(const std::string& path) = 0;
};

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Opens a file, folder or web address with the desktop's chosen program.
  virtual bool Open(const std::string& url_or_path) = 0;
  // Starts program directly (no shell) with args, without waiting for it;
  // false when it could not be started. The user's own browser is started
  // this way.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    (void)program;
    (void)args;
    return false;
  }
  // Starts the desktop's default web browser without an address; false
  // when there is none or it could not be started.
  virtual bool LaunchBrowser() { return false; }
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one desktop notification (a title and a line or two of plain
  // text) in place of the one this notifier showed before, and returns at
  // once. clicked runs on the program's thread when the user clicks it;
  // never for a notification that a later one replaced. False when the
  // desktop has no way to show one.
  virtual bool Notify(const std::string& title, const std::string& text,
                      std::function<void()> clicked) = 0;
};

// A player that plays nothing, an opener that opens nothing and a notifier
// that shows nothing: the desktop services of a program without a desktop.
SoundPlayer& SilentSoundPlayer();
DesktopOpener& NoDesktopOpener();
Notifier& NoNotifier();

}  // namespace rp::platform
