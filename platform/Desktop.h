// Services of the desktop that the core asks for but cannot provide itself:
// playing a sound file and opening a file, folder or web address. The
// desktop program puts Qt-backed ones in its Env; elsewhere they do nothing.
#pragma once

#include <string>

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
};

// A player that plays nothing and an opener that opens nothing: the desktop
// services of a program without a desktop.
SoundPlayer& SilentSoundPlayer();
DesktopOpener& NoDesktopOpener();

}  // namespace rp::platform
