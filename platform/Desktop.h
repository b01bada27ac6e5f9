// Services of the desktop that the core asks for but cannot provide itself:
// playing a sound file, opening a file, folder or web address, and starting
// a program. The
// desktop program puts Qt-backed ones in its Env; elsewhere they do nothing.
#pragma once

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

// A player that plays nothing and an opener that opens nothing: the desktop
// services of a program without a desktop.
SoundPlayer& SilentSoundPlayer();
DesktopOpener& NoDesktopOpener();

}  // namespace rp::platform
